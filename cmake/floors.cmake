# The floors of src/ (src/floors.txt, bottom up) as facts the compiler and
# the linker check, in every build. A folder may use its own files and those
# of the folders on lower floors, nothing of a folder beside it or above it;
# a pure folder no OS header either. From src/floors.txt:
#
# - every folder has an include root of its own, <build>/floors/<folder>/,
#   holding links to its own folder and to the folders below it and nothing
#   else, and its targets compile with that root in place of src/: an
#   include of a higher floor's header does not resolve, however it is
#   spelled (floor_sources). The folders named in FLOORS_PREFIXED (set
#   before this file is included) sit in the root under FLOORS_PREFIX/, as
#   they are installed: <holtrane/core/door.h>; the others at its top;
# - every file of every folder, of any name and in any subfolder, is
#   preprocessed in that root and the compiler's include tree (-H) is read:
#   a file that reaches a file of a floor not below it (through "../" as
#   well), a file outside src/, or in a pure folder a header that is not the
#   C++ standard library's fails the build (cmake/check_floor_includes.cmake);
# - once a folder's objects are built, their symbols are read: a symbol one
#   folder uses and only a folder not below it defines fails the build, so a
#   declaration of a higher floor's routine written by hand does not link
#   (cmake/check_floor_links.cmake).
#
# Configuring fails on a folder of src/ that is on no floor. After the
# folders' targets are made, floors_check() adds the two checks, which
# every build runs.
include_guard(GLOBAL)

set(FLOORS_DIR ${PROJECT_BINARY_DIR}/floors)
if(FLOORS_PREFIXED AND NOT FLOORS_PREFIX)
  message(FATAL_ERROR "FLOORS_PREFIXED names folders but FLOORS_PREFIX is not set")
endif()
set(FLOORS_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/src/floors.txt)

# FLOORS_FOLDERS, bottom up; FLOOR_<folder>, its floor; FLOOR_PURE_<folder>.
set(FLOORS_FOLDERS)
file(STRINGS ${PROJECT_SOURCE_DIR}/src/floors.txt floor_lines REGEX "^[0-9]")
foreach(line IN LISTS floor_lines)
  if(NOT line MATCHES "^([0-9]+)[ \t]+([a-z_0-9]+)[ \t]+(pure|os)[ \t]")
    message(FATAL_ERROR "src/floors.txt: not \"FLOOR FOLDER pure|os WHAT\": ${line}")
  endif()
  list(APPEND FLOORS_FOLDERS ${CMAKE_MATCH_2})
  set(FLOOR_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
  if(CMAKE_MATCH_3 STREQUAL "pure")
    set(FLOOR_PURE_${CMAKE_MATCH_2} TRUE)
  else()
    set(FLOOR_PURE_${CMAKE_MATCH_2} FALSE)
  endif()
endforeach()

file(GLOB floors_entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src
     ${PROJECT_SOURCE_DIR}/src/*)
foreach(entry IN LISTS floors_entries)
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${entry} AND NOT entry IN_LIST FLOORS_FOLDERS)
    message(FATAL_ERROR "src/${entry}/ is on no floor of src/floors.txt")
  endif()
endforeach()

# `out`: the folders `folder` may use, itself and those of the floors below.
function(floors_in_sight folder out)
  set(sight ${folder})
  foreach(other IN LISTS FLOORS_FOLDERS)
    if(FLOOR_${other} LESS FLOOR_${folder})
      list(APPEND sight ${other})
    endif()
  endforeach()
  set(${out} ${sight} PARENT_SCOPE)
endfunction()

# <build>/floors/<name>/ as links to the folders named and nothing else,
# those of FLOORS_PREFIXED under FLOORS_PREFIX/. Only links this function
# made go, never what they point at.
function(floors_root name)
  set(root ${FLOORS_DIR}/${name})
  set(wanted)
  foreach(folder IN LISTS ARGN)
    if(folder IN_LIST FLOORS_PREFIXED)
      list(APPEND wanted ${FLOORS_PREFIX}/${folder})
    else()
      list(APPEND wanted ${folder})
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${root})
  file(GLOB present LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  if(FLOORS_PREFIX AND IS_DIRECTORY ${root}/${FLOORS_PREFIX}
     AND NOT IS_SYMLINK ${root}/${FLOORS_PREFIX})
    file(GLOB prefixed LIST_DIRECTORIES true RELATIVE ${root} ${root}/${FLOORS_PREFIX}/*)
    list(APPEND present ${prefixed})
  endif()
  foreach(entry IN LISTS present)
    if(IS_SYMLINK ${root}/${entry} AND NOT entry IN_LIST wanted)
      file(REMOVE ${root}/${entry})
    endif()
  endforeach()
  foreach(entry IN LISTS wanted)
    set(link ${root}/${entry})
    get_filename_component(folder ${entry} NAME)
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} target)
      if(target STREQUAL "${PROJECT_SOURCE_DIR}/src/${folder}")
        continue()
      endif()
      file(REMOVE ${link})
    endif()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${link} SYMBOLIC)
  endforeach()
endfunction()

foreach(folder IN LISTS FLOORS_FOLDERS)
  floors_in_sight(${folder} sight)
  floors_root(${folder} ${sight})
endforeach()

# `target` compiles files of src/<folder>/ and sees the headers of src/
# through the folder's root only; the checks of floors_check() cover it.
function(floor_sources target folder)
  if(NOT DEFINED FLOOR_${folder})
    message(FATAL_ERROR "floor_sources(${target} ${folder}): ${folder} is on no floor")
  endif()
  target_include_directories(${target} BEFORE PRIVATE ${FLOORS_DIR}/${folder})
  set_property(GLOBAL APPEND PROPERTY FLOOR_TARGETS_${folder} ${target})
endfunction()

# holtrane_<folder>: an object library of the folder's .cc files (in
# subfolders too), linked to the libraries after the folder for their
# usage requirements, and added to HOLTRANE_LIBRARIES. A folder of headers
# alone is an INTERFACE library. The objects are position-independent in a
# static build too, so that the library links into a PIE program (the
# default of the distributions' compilers) or a shared object without
# text relocations.
function(add_floor folder)
  set(target holtrane_${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cc)
  if(sources)
    add_library(${target} OBJECT ${sources})
    target_link_libraries(${target} PUBLIC ${ARGN})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    floor_sources(${target} ${folder})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARGN})
  endif()
  set(HOLTRANE_LIBRARIES ${HOLTRANE_LIBRARIES} ${target} PARENT_SCOPE)
endfunction()

# The two checks: the include check over every folder of src/ (the target
# floor_includes), the link check over the objects of every target of
# floor_sources (floor_links). Called once, after the last such target.
function(floors_check)
  find_program(FLOORS_CXXFILT NAMES c++filt llvm-cxxfilt)
  set(stamps)
  set(link_rules "set(NM [==[${CMAKE_NM}]==])\nset(CXXFILT [==[${FLOORS_CXXFILT}]==])\n")
  set(all_objects)
  set(all_targets)
  # floor_<folder> and pure_<folder> of every folder, for the include check.
  set(floors_table "")
  foreach(folder IN LISTS FLOORS_FOLDERS)
    string(APPEND floors_table "set(floor_${folder} ${FLOOR_${folder}})\n"
                               "set(pure_${folder} ${FLOOR_PURE_${folder}})\n")
  endforeach()
  foreach(folder IN LISTS FLOORS_FOLDERS)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder})
      continue()
    endif()
    get_property(targets GLOBAL PROPERTY FLOOR_TARGETS_${folder})
    floors_in_sight(${folder} sight)

    # The include check: every file of the folder, preprocessed with the
    # flags of the folder's first target, or for a folder no target
    # compiles (headers alone) with the directory's flags and its root.
    if(targets)
      list(GET targets 0 target)
      set(tp "$<TARGET_PROPERTY:${target},")
      set(includes "${tp}INCLUDE_DIRECTORIES>")
      set(definitions "${tp}COMPILE_DEFINITIONS>")
      set(options "${tp}COMPILE_OPTIONS>")
    else()
      set(includes ${FLOORS_DIR}/${folder})
      get_directory_property(definitions DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_DEFINITIONS)
      get_directory_property(options DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
    endif()
    set(rules ${FLOORS_DIR}/${folder}.includes.cmake)
    file(GENERATE OUTPUT ${rules} CONTENT
"set(SOURCE_DIR [==[${PROJECT_SOURCE_DIR}]==])
set(FOLDER ${folder})
set(FOLDERS ${FLOORS_FOLDERS})
${floors_table}set(COMPILER [==[${CMAKE_CXX_COMPILER}]==])
set(FLAGS [==[${CMAKE_CXX_FLAGS}]==])
set(STANDARD [==[${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION}]==])
set(INCLUDES [==[${includes}]==])
set(DEFINITIONS [==[${definitions}]==])
set(OPTIONS [==[${options}]==])
")
    set(in_sight)
    foreach(other IN LISTS sight)
      file(GLOB_RECURSE other_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${other}/*)
      list(APPEND in_sight ${other_files})
    endforeach()
    set(stamp ${FLOORS_DIR}/${folder}.includes.checked)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -DSTAMP=${stamp}
              -P ${FLOORS_CMAKE_DIR}/check_floor_includes.cmake
      DEPENDS ${rules} ${FLOORS_CMAKE_DIR}/check_floor_includes.cmake ${in_sight}
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      COMMENT "Checking what src/${folder}/ includes against the floors"
      VERBATIM)
    list(APPEND stamps ${stamp})

    # The link check's part: the folder's objects and its sight.
    if(NOT targets)
      continue()
    endif()
    set(objects)
    foreach(target IN LISTS targets)
      list(APPEND objects "$<TARGET_OBJECTS:${target}>")
    endforeach()
    list(APPEND all_targets ${targets})
    string(APPEND link_rules "list(APPEND FOLDERS ${folder})\n"
                             "set(SIGHT_${folder} ${sight})\n"
                             "set(OBJECTS_${folder} [==[${objects}]==])\n")
    list(APPEND all_objects ${objects})
  endforeach()

  set(rules ${FLOORS_DIR}/links.cmake)
  file(GENERATE OUTPUT ${rules} CONTENT "${link_rules}")
  set(stamp ${FLOORS_DIR}/links.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -DSTAMP=${stamp}
            -P ${FLOORS_CMAKE_DIR}/check_floor_links.cmake
    DEPENDS ${rules} ${FLOORS_CMAKE_DIR}/check_floor_links.cmake ${all_objects}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Checking the symbols each folder uses against the floors"
    VERBATIM)
  add_custom_target(floor_includes ALL DEPENDS ${stamps})
  add_custom_target(floor_links ALL DEPENDS ${stamp})
  # A Makefile builds another target's objects only through that target.
  add_dependencies(floor_links ${all_targets})
endfunction()
