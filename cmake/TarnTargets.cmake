# Small helpers shared by every target of the project.

# Warnings on for a target; errors too when TARN_WARNINGS_AS_ERRORS is set (CI sets it).
function(tarn_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TARN_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One GoogleTest program per test folder, discovered by CTest.
function(tarn_add_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} TarnTestSupport GTest::gtest_main)
  tarn_set_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
endfunction()
