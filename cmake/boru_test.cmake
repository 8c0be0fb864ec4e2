# boru_add_test(NAME SOURCES src... LIBS lib... [LABELS label...])
# One GoogleTest binary per concern, registered with CTest case by case.
function(boru_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # A test reads its fixtures as "support/NAME.h" from the tests folder that declares it.
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # The Win32 layer it links answers the calls of every library, however deep.
  foreach(win32 win32_posix win32_fake)
    if(win32 IN_LIST T_LIBS)
      set_target_properties(${name} PROPERTIES WIN32_IMPLEMENTATION ${win32})
    endif()
  endforeach()
  set(props "")
  if(T_LABELS)
    set(props PROPERTIES LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${props})
endfunction()

if(WIN32)
  # Listing the cases needs Wine too, so it waits for the test run and its prefix.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
