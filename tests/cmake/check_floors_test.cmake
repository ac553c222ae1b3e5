# Runs cmake/check_floors.cmake (CHECKER) over small source trees made in
# WORK_DIR, one for each case of the table below, and fails when a tree it
# should refuse passes or one it should pass is refused, or when a refusal
# does not name the fault. The floors of every tree, bottom up: low (pure),
# side_a (pure) and side_b beside each other, high.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/checker_verdict.cmake)

set(FLOORS
    "0 low pure the bottom floor\n"
    "1 side_a pure one of two folders side by side\n"
    "1 side_b os the other\n"
    "2 high os the top floor\n")

set(failures 0)
set(case_number 0)

# One case: `file` (under src/) holding the one include `include`, refused
# with `fault` in the message, or passed when `fault` is "".
function(check_case file include fault)
  math(EXPR number "${case_number} + 1")
  set(case_number ${number} PARENT_SCOPE)
  set(tree ${WORK_DIR}/case_${number})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/src/floors.txt ${FLOORS})
  file(WRITE ${tree}/src/low/base.h "#pragma once\n#include <string>\n")
  file(WRITE ${tree}/src/${file} "#include ${include}\n")
  checker_problem(${tree} "${fault}" problem)
  if(problem)
    message("src/${file} including ${include}: ${problem}")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  endif()
endfunction()

check_case(high/top.cc "\"low/base.h\"" "")
check_case(high/top.cc "\"side_a/part.h\"" "")
check_case(side_a/part.cc "\"low/base.h\"" "")
check_case(low/other.cc "\"low/base.h\"" "")
check_case(low/other.cc "<vector>" "")
check_case(low/other.cc "<cstdio>" "")
check_case(side_b/part.cc "<unistd.h>" "")
check_case(high/top.cc "<sys/stat.h>" "")
check_case(low/other.cc "\"high/top.h\""
           "src/low/other.cc: #include \"high/top.h\": high is a floor above low")
check_case(low/other.cc "\"side_a/part.h\"" "side_a is a floor above low")
check_case(side_a/part.cc "\"side_b/part.h\"" "side_b is beside side_a, not below it")
check_case(low/other.cc "<unistd.h>" "#include <unistd.h>: an OS header in the pure folder low")
check_case(side_a/part.cc "<sys/socket.h>" "an OS header in the pure folder side_a")
check_case(low/other.cc "<stdio.h>" "an OS header in the pure folder low")
check_case(low/other.cc "<ncursesw/curses.h>" "an OS header in the pure folder low")
check_case(high/top.cc "\"nowhere/thing.h\"" "src/nowhere/ is on no floor")
check_case(stray/thing.cc "<string>" "src/stray/thing.cc: src/stray/ is on no floor")
check_case(high/top.cc "\"base.h\"" "include a header of src/ as \"folder/name.h\"")

file(REMOVE_RECURSE ${WORK_DIR})
if(NOT failures EQUAL 0)
  message(FATAL_ERROR "${failures} of ${case_number} cases went wrong")
endif()
