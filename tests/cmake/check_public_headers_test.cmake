# Runs cmake/check_public_headers.cmake (CHECKER) over small source trees
# made in WORK_DIR, one for each case of the table below, and fails when a
# tree it should refuse passes or one it should pass is refused, or when a
# refusal does not name the fault. Every tree lists lib/api.h,
# lib/types.h and portable/cxx20.h as public, and the umbrella holtrane.h,
# which holds UMBRELLA; lib/detail.h and os/edge.h are private. Every
# header but lib/api.h includes portable/cxx20.h; lib/api.h holds GUARD.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/checker_verdict.cmake)

set(failures 0)
set(case_number 0)

# One case: lib/api.h holding the one include `include`, with `listed`
# (lines of src/public_headers.txt) public; refused with `fault` in the
# message, or passed when `fault` is "".
function(check_case listed include fault)
  math(EXPR number "${case_number} + 1")
  set(case_number ${number} PARENT_SCOPE)
  set(tree ${WORK_DIR}/case_${number})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/src/public_headers.txt "# the public headers\n${listed}")
  foreach(header lib/types.h lib/detail.h os/edge.h)
    file(WRITE ${tree}/src/${header} "#pragma once\n#include <holtrane/portable/cxx20.h>\n")
  endforeach()
  file(WRITE ${tree}/src/portable/cxx20.h "#pragma once\n")
  file(WRITE ${tree}/src/lib/api.h "#pragma once\n${GUARD}  #  include ${include}\n")
  file(WRITE ${tree}/src/holtrane.h "#pragma once\n#include <holtrane/portable/cxx20.h>\n${UMBRELLA}")
  checker_problem(${tree} "${fault}" problem)
  if(problem)
    message("lib/api.h including ${include}: ${problem}")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  endif()
endfunction()

set(PUBLIC "holtrane.h\nlib/api.h\nlib/types.h\nportable/cxx20.h\n")
set(GUARD "#include <holtrane/portable/cxx20.h>\n")
set(ALL "#include <holtrane/holtrane_version.h>\n#include <holtrane/lib/api.h>\n")
set(UMBRELLA "${ALL}#include <holtrane/lib/types.h>\n")
check_case("${PUBLIC}" "<holtrane/lib/types.h>" "")
check_case("${PUBLIC}" "<vector>" "")
check_case("${PUBLIC}" "<unistd.h>" "")
check_case("${PUBLIC}" "<holtrane/lib/detail.h>"
           "src/lib/api.h:   #  include <holtrane/lib/detail.h>: lib/detail.h is not a public header")
check_case("${PUBLIC}" "<holtrane/os/edge.h>" "os/edge.h is not a public header")
check_case("${PUBLIC}" "\"lib/types.h\""
           "src/lib/api.h:   #  include \"lib/types.h\": write <holtrane/lib/types.h>")
check_case("${PUBLIC}lib/gone.h\n" "<holtrane/lib/types.h>"
           "src/public_headers.txt: src/lib/gone.h does not exist")
check_case("lib/api.h\nlib/types.h\nportable/cxx20.h\n" "<holtrane/lib/types.h>"
           "src/public_headers.txt: the umbrella holtrane.h is not listed")
set(GUARD "")
check_case("${PUBLIC}" "<holtrane/lib/types.h>"
           "src/lib/api.h: does not include <holtrane/portable/cxx20.h>")
set(GUARD "#include <holtrane/portable/cxx20.h>\n")
set(UMBRELLA "${ALL}")
check_case("${PUBLIC}" "<holtrane/lib/types.h>"
           "src/holtrane.h: does not include <holtrane/lib/types.h>")

file(REMOVE_RECURSE ${WORK_DIR})
if(NOT failures EQUAL 0)
  message(FATAL_ERROR "${failures} of ${case_number} cases went wrong")
endif()
