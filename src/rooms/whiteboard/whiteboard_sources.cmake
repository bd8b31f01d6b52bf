# The whiteboard's objects, geometry and painter: Qt Gui and the ordered JSON
# writer of core/net, nothing else. Listed once for velmora_rooms and for the
# fuzz build, which compiles them without the rest of the core.
set(VELMORA_WHITEBOARD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_arrow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_circle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_freehand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_point.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_rectangle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_stroke.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_text_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whiteboard_two_point_object.cpp
)
