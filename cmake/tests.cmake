# The desktop build's test programs, GoogleTest's and discovered by CTest:
#   borer_test(NAME SOURCES file... LIBRARIES lib... [TIMEOUT seconds] [COST n] [ENVIRONMENT VAR=value...])
# TIMEOUT is each test's, 300 s unless given; ENVIRONMENT is set for each test
# (discovery only lists them). COST: CTest running tests side by side starts the
# costly ones first, so a fresh build's long tests do not come last and run
# alone (later runs go by the times CTest kept). A test finds the source tree and the build
# folder by BORER_SOURCE_DIR and BORER_BINARY_DIR.
enable_testing()
include(GoogleTest)
function(borer_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;COST" "SOURCES;LIBRARIES;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  if(NOT arg_COST)
    set(arg_COST 0)
  endif()
  set(environment "")
  if(arg_ENVIRONMENT)
    set(environment ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    BORER_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    BORER_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${arg_TIMEOUT} COST ${arg_COST} ${environment})
endfunction()
