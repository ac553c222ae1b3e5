# Preprocesses every file of src/<FOLDER>/, of any name and in any
# subfolder, as the folder's targets compile (the flags, the folder's root
# among them, and the floors in RULES, written by cmake/floors.cmake) and reads the include tree the
# compiler prints (-H: every file it opens, after one dot per level). Fails
# when a file does not preprocess in the folder's root (an include of a
# folder out of sight does not resolve there), or reaches, by whatever path,
# a file of a folder out of sight (a floor above, a folder beside), a file
# of another folder's own/ subfolder, a file outside the folders of src/,
# or, in a pure folder, a header other than the C++ standard library's.
# Run as `cmake -DRULES=<file> [-DSTAMP=<file>] -P
# check_floor_includes.cmake`; writes STAMP when all is well.
cmake_minimum_required(VERSION 3.20)
include(${RULES})
file(REAL_PATH ${SOURCE_DIR} SOURCE_DIR)

# The C++20 standard library, and the C library as C++ has it (<cstdio>,
# not <stdio.h>): the only headers a pure folder includes from outside src/.
set(STANDARD_HEADERS
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
    charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
    condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib
    cstring ctime cuchar cwchar cwctype deque exception execution filesystem format
    forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
    istream iterator latch limits list locale map memory memory_resource mutex new numbers
    numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
    shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
    string_view syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version)

separate_arguments(command NATIVE_COMMAND "${FLAGS}")
list(PREPEND command ${COMPILER})
list(APPEND command ${STANDARD})
foreach(definition IN LISTS DEFINITIONS)
  list(APPEND command -D${definition})
endforeach()
foreach(directory IN LISTS INCLUDES)
  list(APPEND command -I${directory})
endforeach()
list(APPEND command ${OPTIONS} -E -H -w -x c++ -o /dev/null)

# `out`: what `path` is: "src <folder> src/<folder>/..." for a file of a
# folder of src/, "repo <path>" for another file of the source tree, or
# "os <path>".
function(classify path out)
  file(REAL_PATH ${path} real)
  cmake_path(IS_PREFIX SOURCE_DIR ${real} inside)
  if(NOT inside)
    set(${out} "os;${real}" PARENT_SCOPE)
    return()
  endif()
  file(RELATIVE_PATH name ${SOURCE_DIR} ${real})
  if(name MATCHES "^src/([^/]+)/")
    set(${out} "src;${CMAKE_MATCH_1};${name}" PARENT_SCOPE)
  else()
    set(${out} "repo;${name}" PARENT_SCOPE)
  endif()
endfunction()

# `out`: the fault of `name` (a file of src/<from>/) including `what` (as
# classify gives it), or "".
function(fault_of name from what out)
  list(GET what 0 kind)
  list(GET what -1 included)
  set(fault "")
  if(kind STREQUAL "src")
    list(GET what 1 to)
    if(to STREQUAL from)
      set(fault "")
    elseif(NOT to IN_LIST FOLDERS)
      set(fault "src/${to}/ is on no floor")
    elseif(floor_${to} GREATER floor_${from})
      set(fault "${to} is a floor above ${from}")
    elseif(floor_${to} EQUAL floor_${from})
      set(fault "${to} is beside ${from}, not below it")
    endif()
  elseif(kind STREQUAL "repo")
    set(fault "it is outside the folders of src/")
  elseif(pure_${from})
    get_filename_component(header ${included} NAME)
    if(NOT header IN_LIST STANDARD_HEADERS)
      set(fault "an OS header in the pure folder ${from}")
    endif()
  endif()
  if(fault)
    set(fault "${name}: includes ${included}: ${fault}")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

set(faults)
file(GLOB_RECURSE files LIST_DIRECTORIES false ${SOURCE_DIR}/src/${FOLDER}/*)
list(SORT files)
foreach(file IN LISTS files)
  file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
  execute_process(COMMAND ${command} ${file} RESULT_VARIABLE status ERROR_VARIABLE tree
                  OUTPUT_QUIET)
  string(REPLACE ";" "\\;" tree "${tree}")
  string(REPLACE "\n" ";" lines "${tree}")
  if(NOT status EQUAL 0)
    list(FIND lines "Multiple include guards may be useful for:" trailer)
    list(SUBLIST lines 0 ${trailer} lines)
    list(FILTER lines EXCLUDE REGEX "^\\.+ ")
    list(JOIN lines "\n    " text)
    list(APPEND faults "${name}: does not preprocess with only ${FOLDER}'s own folder and the "
                       "floors below it in sight:\n    ${text}")
    continue()
  endif()
  # stack: per level of the tree, the folder of the file open there, or ""
  # for a file outside src/ (what it includes is its own affair).
  set(stack ${FOLDER})
  set(names ${name})
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(\\.+) (.+)$")
      continue()
    endif()
    string(LENGTH "${CMAKE_MATCH_1}" depth)
    set(path "${CMAKE_MATCH_2}")
    list(SUBLIST stack 0 ${depth} stack)
    list(SUBLIST names 0 ${depth} names)
    math(EXPR parent "${depth} - 1")
    list(GET stack ${parent} from)
    if(from STREQUAL "-")
      list(APPEND stack "-")
      list(APPEND names "-")
      continue()
    endif()
    list(GET names ${parent} includer)
    classify("${path}" what)
    fault_of(${includer} ${from} "${what}" fault)
    if(fault AND NOT fault IN_LIST faults)
      list(APPEND faults "${fault}")
    endif()
    # A folder's own/ headers (the mutable way into its part of the door's
    # state) are its alone: reached from a file of another folder by any
    # path, through a header of the owner's too, they are refused.
    list(GET what -1 included)
    if(included MATCHES "^src/([^/]+)/own/" AND NOT CMAKE_MATCH_1 STREQUAL FOLDER)
      set(fault "${name}: reaches ${included}: it is ${CMAKE_MATCH_1}'s own")
      if(NOT fault IN_LIST faults)
        list(APPEND faults "${fault}")
      endif()
    endif()
    list(GET what 0 kind)
    if(kind STREQUAL "src")
      list(GET what 1 folder)
      list(GET what 2 included)
      list(APPEND stack ${folder})
      list(APPEND names ${included})
    else()
      list(APPEND stack "-")
      list(APPEND names "-")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the floors of src/floors.txt:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
