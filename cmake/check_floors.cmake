# Fails when a file under src/ includes against the floors of src/floors.txt:
# a header of a floor above its own, of another folder on its floor, of a
# folder on no floor, or (in a pure folder) a header that is not the C++
# standard library's. Run as `cmake -DSOURCE_DIR=<root> [-DSTAMP=<file>] -P
# check_floors.cmake`; writes STAMP when all is well.
cmake_minimum_required(VERSION 3.20)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The C++20 standard library, and the C library as C++ has it (<cstdio>,
# not <stdio.h>). Anything else in angle brackets is the OS's or another
# library's.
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

# floor_<folder>: the folder's floor; the pure folders in PURE.
set(FOLDERS)
set(PURE)
file(STRINGS ${SOURCE_DIR}/src/floors.txt floor_lines REGEX "^[0-9]")
foreach(line IN LISTS floor_lines)
  if(NOT line MATCHES "^([0-9]+)[ \t]+([a-z_0-9]+)[ \t]+(pure|os)[ \t]")
    message(FATAL_ERROR "src/floors.txt: not \"FLOOR FOLDER pure|os WHAT\": ${line}")
  endif()
  list(APPEND FOLDERS ${CMAKE_MATCH_2})
  set(floor_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
  if(CMAKE_MATCH_3 STREQUAL "pure")
    list(APPEND PURE ${CMAKE_MATCH_2})
  endif()
endforeach()

set(faults)
file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*/*.h ${SOURCE_DIR}/src/*/*.cc)
list(SORT files)
foreach(file IN LISTS files)
  string(REGEX REPLACE "^src/([^/]+)/.*" "\\1" folder "${file}")
  if(NOT folder IN_LIST FOLDERS)
    list(APPEND faults "${file}: src/${folder}/ is on no floor of src/floors.txt")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(include IN LISTS includes)
    if(include MATCHES "\"([^\"/]+)/[^\"]*\"")
      set(to ${CMAKE_MATCH_1})
      if(to STREQUAL folder)
        continue()
      elseif(NOT to IN_LIST FOLDERS)
        list(APPEND faults "${file}: ${include}: src/${to}/ is on no floor")
      elseif(floor_${to} GREATER floor_${folder})
        list(APPEND faults "${file}: ${include}: ${to} is a floor above ${folder}")
      elseif(floor_${to} EQUAL floor_${folder})
        list(APPEND faults "${file}: ${include}: ${to} is beside ${folder}, not below it")
      endif()
    elseif(include MATCHES "<([^>]+)>")
      if(folder IN_LIST PURE AND NOT CMAKE_MATCH_1 IN_LIST STANDARD_HEADERS)
        list(APPEND faults "${file}: ${include}: an OS header in the pure folder ${folder}")
      endif()
    else()
      list(APPEND faults "${file}: ${include}: include a header of src/ as \"folder/name.h\"")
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
