# Runs `orn api` into the build tree and compares the result with the checked-in reference: the
# test fails when a binding changed and docs/lua-api.md was not regenerated.
execute_process(COMMAND ${ORN} api --out ${OUT} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "orn api failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${REFERENCE} ${OUT} RESULT_VARIABLE different)
if(different)
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${REFERENCE} ${OUT})
  endif()
  message(FATAL_ERROR "${REFERENCE} is not what the bindings generate: run `orn api --out docs/lua-api.md`")
endif()
