# Shared by the checker tests: checker_problem(tree fault out) runs CHECKER
# over the source tree `tree` and sets `out` to what went wrong, "" when the
# verdict is the expected one: passed when `fault` is "", else refused with
# `fault` in the message.
function(checker_problem tree fault out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECKER}
                  RESULT_VARIABLE status ERROR_VARIABLE message OUTPUT_QUIET)
  set(problem "")
  if(fault STREQUAL "" AND NOT status EQUAL 0)
    set(problem "refused:\n${message}")
  elseif(NOT fault STREQUAL "" AND status EQUAL 0)
    set(problem "passed; expected \"${fault}\"")
  elseif(NOT fault STREQUAL "")
    string(FIND "${message}" "${fault}" at)
    if(at EQUAL -1)
      set(problem "refused without \"${fault}\":\n${message}")
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()
