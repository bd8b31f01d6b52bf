# What keeps the build fast enough for CI on a two-core machine (see
# docs/build-speed.md for the figures and the rules new code keeps to).

# lld links the test programs and the shared library in a fraction of ld.bfd's
# time (the sanitizer build's test programs are large). VELMORA_LINKER=default
# keeps the compiler's own choice.
set(VELMORA_LINKER "lld" CACHE STRING "Linker for -fuse-ld= (lld, gold, or default)")
function(velmora_use_fast_linker)
  if(VELMORA_LINKER STREQUAL "default" OR VELMORA_LINKER STREQUAL "")
    return()
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=${VELMORA_LINKER} VELMORA_HAVE_LINKER_${VELMORA_LINKER})
  if(VELMORA_HAVE_LINKER_${VELMORA_LINKER})
    add_link_options(-fuse-ld=${VELMORA_LINKER})
  else()
    message(STATUS "Linker ${VELMORA_LINKER} not usable; linking with the compiler's default")
  endif()
endfunction()

# Precompiled headers: Qt, QCoro and the standard headers that nearly every
# source includes are parsed once per kind of target, not once per source.
# Four small object libraries build them (logic, screens, and each with
# GoogleTest for the tests); every other target of the client reuses the one
# that fits what it links, so a new library or test needs no line of its own.
# A logic library never sees a Widgets header through its precompiled one.
# VELMORA_PCH=OFF builds without them (to check that every source still
# includes what it uses).
option(VELMORA_PCH "Precompiled headers for Qt, QCoro and the standard library" ON)

set(_velmora_pch_core
  <algorithm> <cstdint> <functional> <memory> <optional> <stdexcept> <utility> <vector>
  <QByteArray> <QDateTime> <QDebug> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QJsonValue> <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl>
  <QCoro/QCoroTask>)
set(_velmora_pch_ui <QColor> <QEvent> <QLabel> <QPainter> <QVBoxLayout> <QWidget>)
set(_velmora_pch_test <gtest/gtest.h>)

function(_velmora_pch_target name)
  cmake_parse_arguments(P "" "" "HEADERS;LIBS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/velmora_pch/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Builds the precompiled header that other targets reuse.\n")
  endif()
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# Every target created by add_library/add_executable under `dir`.
function(_velmora_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _velmora_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Call after every target is defined.
function(velmora_use_precompiled_headers)
  if(NOT VELMORA_PCH)
    return()
  endif()
  set(core_libs Qt6::Core QCoro6::Core)
  set(ui_libs ${core_libs} Qt6::Gui Qt6::Widgets)
  _velmora_pch_target(velmora_pch_core HEADERS ${_velmora_pch_core} LIBS ${core_libs})
  _velmora_pch_target(velmora_pch_ui HEADERS ${_velmora_pch_core} ${_velmora_pch_ui} LIBS ${ui_libs})
  if(TARGET GTest::gtest)
    _velmora_pch_target(velmora_pch_core_test HEADERS ${_velmora_pch_core} ${_velmora_pch_test}
      LIBS ${core_libs} GTest::gtest)
    _velmora_pch_target(velmora_pch_ui_test HEADERS ${_velmora_pch_core} ${_velmora_pch_ui} ${_velmora_pch_test}
      LIBS ${ui_libs} GTest::gtest)
  endif()

  _velmora_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(target MATCHES "^velmora_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    if(NOT sources MATCHES "\\.cpp")
      continue()
    endif()
    _velmora_closure(${target} closure)
    list(APPEND closure ${target})
    if(NOT "Qt6::Core" IN_LIST closure)
      continue()
    endif()
    set(kind core)
    if("Qt6::Widgets" IN_LIST closure)
      set(kind ui)
    endif()
    if(TARGET velmora_pch_core_test AND ("GTest::gtest" IN_LIST closure OR "GTest::gtest_main" IN_LIST closure))
      set(kind ${kind}_test)
    endif()
    set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM velmora_pch_${kind})
    add_dependencies(${target} velmora_pch_${kind})
  endforeach()
endfunction()
