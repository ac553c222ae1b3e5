# Reads the symbols of every folder's objects (RULES, written by
# cmake/floors.cmake: NM, and per folder of FOLDERS its OBJECTS_<folder> and
# the folders SIGHT_<folder> it may use) and fails when an object uses a
# symbol that no folder in its sight defines and a folder out of sight
# does: such a routine is reached by a declaration written by hand, and
# the folder would not link on its own against the floors below it.
# Symbols no folder defines are the libraries' (the C++ library, ncurses).
# Run as `cmake -DRULES=<file> [-DSTAMP=<file>] -P check_floor_links.cmake`;
# writes STAMP when all is well.
cmake_minimum_required(VERSION 3.20)
include(${RULES})

# defined_<symbol>: the folders that define it; uses: "folder object symbol"
# for every symbol an object takes from elsewhere.
set(uses)
foreach(folder IN LISTS FOLDERS)
  if(NOT OBJECTS_${folder})
    continue()
  endif()
  execute_process(COMMAND ${NM} -A -P -g ${OBJECTS_${folder}} RESULT_VARIABLE status
                  OUTPUT_VARIABLE table ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on the objects of src/${folder}/:\n${error}")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(.*): ([^ ]+) ([A-Za-z])( |$)")
      continue()
    endif()
    set(object "${CMAKE_MATCH_1}")
    set(symbol "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_3 MATCHES "^[Uvw]$")
      list(APPEND uses "${folder} ${object} ${symbol}")
    elseif(NOT folder IN_LIST "defined_${symbol}")
      list(APPEND "defined_${symbol}" ${folder})
    endif()
  endforeach()
endforeach()

set(faults)
foreach(use IN LISTS uses)
  string(REPLACE " " ";" use "${use}")
  list(GET use 0 folder)
  list(GET use 1 object)
  list(GET use 2 symbol)
  if(NOT DEFINED "defined_${symbol}")
    continue()
  endif()
  set(in_sight FALSE)
  foreach(definer IN LISTS "defined_${symbol}")
    if(definer IN_LIST SIGHT_${folder})
      set(in_sight TRUE)
    endif()
  endforeach()
  if(in_sight)
    continue()
  endif()
  set(name ${symbol})
  if(CXXFILT)
    execute_process(COMMAND ${CXXFILT} ${symbol} OUTPUT_VARIABLE name
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  string(REGEX REPLACE "^.*\\.dir/(\\./)?(.*)\\.o$" "\\2" source "${object}")
  list(JOIN "defined_${symbol}" " and " definers)
  list(APPEND faults "${source} uses ${name}, which only ${definers} defines: out of the sight "
                     "of ${folder} (its own folder and the floors below it)")
endforeach()

if(faults)
  list(REMOVE_DUPLICATES faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Symbols used against the floors of src/floors.txt:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
