# Fails when a header listed in src/public_headers.txt is missing or
# includes a header of src/ that is not listed (<holtrane/core/door.h> names
# core/door.h), or includes one with quotes, which an installed header
# cannot resolve: what the framework installs for doors must compile on its
# own. Each includes portable/cxx20.h, which stops a door compiled under
# an older C++ with a clear error. The umbrella, holtrane.h, must include
# every other listed header
# (and may include the generated holtrane_version.h, which is not in
# src/), so that <holtrane/holtrane.h> gives a door all of them. Run as
# `cmake -DSOURCE_DIR=<root> [-DSTAMP=<file>] -P
# check_public_headers.cmake`; writes STAMP when all is well.
cmake_minimum_required(VERSION 3.20)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

file(STRINGS ${SOURCE_DIR}/src/public_headers.txt public REGEX "^[^#]")
set(umbrella holtrane.h)
set(generated holtrane_version.h)
set(guard portable/cxx20.h)
set(faults)
foreach(header IN LISTS public)
  if(NOT EXISTS ${SOURCE_DIR}/src/${header})
    list(APPEND faults "src/public_headers.txt: src/${header} does not exist")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${header} includes
       REGEX "^[ \t]*#[ \t]*include[ \t]*(\"|<holtrane/)")
  if(NOT header STREQUAL guard AND NOT includes MATCHES "<holtrane/${guard}>")
    list(APPEND faults "src/${header}: does not include <holtrane/${guard}>")
  endif()
  foreach(include IN LISTS includes)
    if(include MATCHES "\"([^\"]*)\"")
      list(APPEND faults "src/${header}: ${include}: write <holtrane/${CMAKE_MATCH_1}>")
    elseif(include MATCHES "<holtrane/([^>]*)>" AND NOT CMAKE_MATCH_1 IN_LIST public
           AND NOT CMAKE_MATCH_1 IN_LIST generated)
      list(APPEND faults "src/${header}: ${include}: ${CMAKE_MATCH_1} is not a public header")
    endif()
  endforeach()
endforeach()

if(NOT umbrella IN_LIST public)
  list(APPEND faults "src/public_headers.txt: the umbrella ${umbrella} is not listed")
elseif(EXISTS ${SOURCE_DIR}/src/${umbrella})
  file(STRINGS ${SOURCE_DIR}/src/${umbrella} includes
       REGEX "^[ \t]*#[ \t]*include[ \t]*<holtrane/")
  string(REGEX REPLACE "[^;]*<holtrane/([^>;]*)>[^;]*" "\\1" included "${includes}")
  foreach(header IN LISTS public)
    if(NOT header STREQUAL umbrella AND NOT header IN_LIST included)
      list(APPEND faults "src/${umbrella}: does not include <holtrane/${header}>")
    endif()
  endforeach()
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Public headers (src/public_headers.txt) that need private ones or "
                      "include with quotes:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
