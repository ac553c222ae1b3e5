# Builds the source tree of one case of floors_cases.cmake (CASE) in
# WORK_DIR with the generator GENERATOR and the compiler CXX, on
# cmake/floors.cmake of REPO, and fails when a tree that should build does
# not, or one that should fail builds or fails without saying the case's
# fault. The tree: four floors, each folder a header and a source using the
# floors below, and the case's files; the three lower floors' folders are
# included as <holtrane/FOLDER/...>, the top one's as "high/...".
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/floors_cases.cmake)
if(NOT CASE IN_LIST FLOORS_CASES)
  message(FATAL_ERROR "no case ${CASE} in floors_cases.cmake")
endif()

set(tree ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${tree}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(floors_case LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(FLOORS_PREFIX holtrane)
set(FLOORS_PREFIXED low side_a side_b)
include(${REPO}/cmake/floors.cmake)
add_floor(low)
add_floor(side_a)
add_floor(side_b)
add_floor(high)
floors_check()
")
file(WRITE ${tree}/src/floors.txt "0 low pure the bottom floor\n"
                                  "1 side_a pure one of two folders side by side\n"
                                  "1 side_b os the other\n" "2 high os the top floor\n")
file(WRITE ${tree}/src/low/base.h "#pragma once\n#include <string>\nstd::string Base();\n")
file(WRITE ${tree}/src/low/base.cc
     "#include <holtrane/low/base.h>\nstd::string Base() { return \"low\"; }\n")
file(WRITE ${tree}/src/side_a/part.h "#pragma once\n#include <holtrane/low/base.h>\nint SideA();\n")
file(WRITE ${tree}/src/side_a/part.cc "#include <holtrane/side_a/part.h>\n"
                                      "int SideA() { return static_cast<int>(Base().size()); }\n")
file(WRITE ${tree}/src/side_b/part.h "#pragma once\nint SideB();\n")
file(WRITE ${tree}/src/side_b/part.cc "#include <holtrane/side_b/part.h>\n#include <unistd.h>\n"
                                      "int SideB() { return static_cast<int>(getpid()); }\n")
file(WRITE ${tree}/src/high/top.h "#pragma once\nvoid Top();\n")
file(WRITE ${tree}/src/high/top.cc "#include <holtrane/side_a/part.h>\n"
                                   "#include <holtrane/side_b/part.h>\n#include \"high/top.h\"\n"
                                   "void Top() { SideA(); SideB(); }\n")
if(FLOORS_CASE_${CASE}_FILES GREATER 0)
  foreach(file RANGE 1 ${FLOORS_CASE_${CASE}_FILES})
    file(WRITE ${tree}/${FLOORS_CASE_${CASE}_PATH_${file}} "${FLOORS_CASE_${CASE}_CONTENT_${file}}")
  endforeach()
endif()

# Every job of the build runs though one fails, so that the check's own
# message is there even when a compile failed first.
if(GENERATOR STREQUAL "Ninja")
  set(keep_going -k 0)
else()
  set(keep_going -k)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${tree}/build -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${CXX} -DREPO=${REPO}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${tree}/build -- ${keep_going}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
endif()

set(fault "${FLOORS_CASE_${CASE}_FAULT}")
if(fault STREQUAL "" AND NOT status EQUAL 0)
  message(FATAL_ERROR "${CASE}: the tree should build:\n${output}")
elseif(NOT fault STREQUAL "" AND status EQUAL 0)
  message(FATAL_ERROR "${CASE}: the tree built; expected \"${fault}\"")
elseif(NOT fault STREQUAL "")
  string(FIND "${output}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${CASE}: the build failed without \"${fault}\":\n${output}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
