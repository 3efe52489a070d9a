# Fails when a test's name carries GoogleTest's dump of a parameter, only a
# case's index, or a space.  Every parameterised case is named by its
# suite's name generator, so that a name copied from a failure log still
# matches after a rebuild.
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build> -P test_names.cmake
execute_process(COMMAND "${CTEST}" -N WORKING_DIRECTORY "${BUILD_DIR}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N in ${BUILD_DIR} failed (${status})")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" tests "${listing}")
list(LENGTH tests count)
set(bad)
foreach(line IN LISTS tests)
  string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${line}")
  if(name MATCHES "GetParam|TypeParam|#|/[0-9]+$| ")
    list(APPEND bad "${name}")
  endif()
endforeach()
if(bad)
  list(LENGTH bad bad_count)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "${bad_count} of ${count} test names are not a case's own name:\n  ${text}")
endif()
message(STATUS "${count} test names, each a case's own name")
