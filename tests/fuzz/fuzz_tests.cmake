# CTest cases for the fuzzers built in ${KORVANE_FUZZ_DIR}: a short run of
# each from its seeds, and a replay of the seeds and the saved regressions.
set(KORVANE_FUZZ_SECONDS 20 CACHE STRING "seconds of each fuzzer's short CTest run")
foreach(name ${KORVANE_FUZZERS})
  add_test(NAME fuzz.${name}.short
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-fuzzer ${KORVANE_FUZZ_DIR} ${name}
              ${KORVANE_FUZZ_SECONDS})
  set(replay ${KORVANE_FUZZ_DIR}/seeds/${name})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/regressions/${name})
    list(APPEND replay ${CMAKE_CURRENT_LIST_DIR}/regressions/${name})
  endif()
  add_test(NAME fuzz.${name}.replay
      COMMAND ${KORVANE_FUZZ_DIR}/bin/fuzz-${name} -runs=0 ${replay})
endforeach()

# run-fuzzer and run-long themselves: their argument checks and their runs,
# on stand-in fuzzers.
add_test(NAME fuzz.run-scripts COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-scripts-test)
