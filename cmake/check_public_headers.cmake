# Fails when a header listed in src/public_headers.txt is missing or
# includes a header of src/ that is not listed: what the framework installs
# for doors must compile on its own. Run as `cmake -DSOURCE_DIR=<root>
# [-DSTAMP=<file>] -P check_public_headers.cmake`; writes STAMP when all is
# well.
cmake_minimum_required(VERSION 3.20)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

file(STRINGS ${SOURCE_DIR}/src/public_headers.txt public REGEX "^[^#]")
set(faults)
foreach(header IN LISTS public)
  if(NOT EXISTS ${SOURCE_DIR}/src/${header})
    list(APPEND faults "src/public_headers.txt: src/${header} does not exist")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" included "${include}")
    if(NOT included IN_LIST public)
      list(APPEND faults "src/${header}: ${include}: ${included} is not a public header")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Public headers (src/public_headers.txt) that need private ones:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
