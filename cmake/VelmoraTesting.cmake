# velmora_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [QT] [GUI] [TIMEOUT s])
#
# One CTest entry per test program (a Qt application per process is cheap to
# run once, costly to start per test case). QT gives the program a
# QCoreApplication, GUI a QApplication on the offscreen platform; both point
# HOME and the XDG folders at a fresh temporary folder.
function(velmora_add_test name)
  cmake_parse_arguments(T "QT;GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE velmora_test_main_gui)
  elseif(T_QT)
    target_link_libraries(${name} PRIVATE velmora_test_main_qt)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_property(GLOBAL APPEND PROPERTY VELMORA_TEST_PROGRAMS ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Sanitizer builds run every test with leak checks; the suppressions name
  # system libraries only.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELMORA_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
