# Fails when a header listed in src/public_headers.txt is missing or
# includes a header of src/ that is not listed (<holtrane/core/door.h> names
# core/door.h), or includes one with quotes, which an installed header
# cannot resolve: what the framework installs for doors must compile on its
# own. Run as `cmake -DSOURCE_DIR=<root> [-DSTAMP=<file>] -P
# check_public_headers.cmake`; writes STAMP when all is well.
cmake_minimum_required(VERSION 3.20)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

file(STRINGS ${SOURCE_DIR}/src/public_headers.txt public REGEX "^[^#]")
set(faults)
foreach(header IN LISTS public)
  if(NOT EXISTS ${SOURCE_DIR}/src/${header})
    list(APPEND faults "src/public_headers.txt: src/${header} does not exist")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${header} includes
       REGEX "^[ \t]*#[ \t]*include[ \t]*(\"|<holtrane/)")
  foreach(include IN LISTS includes)
    if(include MATCHES "\"([^\"]*)\"")
      list(APPEND faults "src/${header}: ${include}: write <holtrane/${CMAKE_MATCH_1}>")
    elseif(include MATCHES "<holtrane/([^>]*)>" AND NOT CMAKE_MATCH_1 IN_LIST public)
      list(APPEND faults "src/${header}: ${include}: ${CMAKE_MATCH_1} is not a public header")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Public headers (src/public_headers.txt) that need private ones or "
                      "include with quotes:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
