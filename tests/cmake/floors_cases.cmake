# The cases of the floors' test (floors_test.cmake), one source tree each:
# a small tree that builds (floors_test.cmake's) plus the files of the case,
# and what the build must say when it fails, "" when it must build. The
# tree's floors, bottom up: low (pure), side_a (pure) and side_b (os) beside
# each other, high (os). Each of the first five is a way an include check
# that reads #include lines is slipped past.
set(FLOORS_CASES)

# floors_case(name fault [path content]...): read as given, semicolons too.
function(floors_case name fault)
  list(APPEND FLOORS_CASES ${name})
  set(FLOORS_CASES ${FLOORS_CASES} PARENT_SCOPE)
  set(FLOORS_CASE_${name}_FAULT "${fault}" PARENT_SCOPE)
  math(EXPR files "(${ARGC} - 2) / 2")
  set(FLOORS_CASE_${name}_FILES ${files} PARENT_SCOPE)
  foreach(file RANGE 1 ${files})
    math(EXPR path "${file} * 2")
    math(EXPR content "${path} + 1")
    set(FLOORS_CASE_${name}_PATH_${file} "${ARGV${path}}" PARENT_SCOPE)
    set(FLOORS_CASE_${name}_CONTENT_${file} "${ARGV${content}}" PARENT_SCOPE)
  endforeach()
endfunction()

floors_case(subfolder_header "src/low/detail/reach.h: does not preprocess with only low's own"
  src/low/detail/reach.h "#pragma once\n#include \"high/top.h\"\n"
  src/low/use.cc "#include \"low/detail/reach.h\"\nvoid Use() { Top(); }\n")
floors_case(hpp_file "src/low/reach.hpp: does not preprocess"
  src/low/reach.hpp "#pragma once\n#include \"high/top.h\"\n"
  src/low/use.cc "#include \"low/reach.hpp\"\nvoid Use() { Top(); }\n")
floors_case(declared_by_hand "src/low/use.cc uses Top(), which only high defines"
  src/low/use.cc "void Top();\nvoid Use() { Top(); }\n")
floors_case(comment_in_directive "src/low/use.cc: does not preprocess"
  src/low/use.cc "#/**/include \"high/top.h\"\nvoid Use() { Top(); }\n")
floors_case(continued_line "src/low/use.cc: does not preprocess"
  src/low/use.cc "#include \\\n  \"high/top.h\"\nvoid Use() { Top(); }\n")

floors_case(builds "")
floors_case(prefixed_above "src/low/use.cc: does not preprocess"
  src/low/use.cc "#include <holtrane/side_a/part.h>\nint Use() { return SideA(); }\n")
floors_case(prefixed_beside "src/side_a/use.cc: does not preprocess"
  src/side_a/use.cc "#include <holtrane/side_b/part.h>\nint Use() { return SideB(); }\n")
floors_case(unprefixed_spelling "src/high/use.cc: does not preprocess"
  src/high/use.cc "#include \"low/base.h\"\nint Use() { return Base().empty() ? 0 : 1; }\n")
floors_case(relative_path "src/low/use.cc: includes src/high/top.h: high is a floor above low"
  src/low/use.cc "#include \"../high/top.h\"\nvoid Use() { Top(); }\n")
floors_case(beside "src/side_a/use.cc: includes src/side_b/part.h: side_b is beside side_a"
  src/side_a/use.cc "#include \"../side_b/part.h\"\nint Use() { return SideB(); }\n")
floors_case(declared_beside "src/side_a/use.cc uses SideB(), which only side_b defines"
  src/side_a/use.cc "int SideB();\nint Use() { return SideB(); }\n")
floors_case(os_header_in_pure "unistd.h: an OS header in the pure folder low"
  src/low/use.cc "#define HEADER <unistd.h>\n#include HEADER\nint Use() { return getpid(); }\n")
floors_case(c_header_in_pure "stdio.h: an OS header in the pure folder side_a"
  src/side_a/use.cc "#include <stdio.h>\n")
floors_case(outside_src "src/low/use.cc: includes outside.h: it is outside the folders of src/"
  outside.h "#pragma once\n"
  src/low/use.cc "#include \"../../outside.h\"\n")
floors_case(folder_on_no_floor "src/stray/ is on no floor of src/floors.txt"
  src/stray/thing.cc "int Thing() { return 1; }\n")

# A folder's own/ headers are its alone: its own files include them, no
# other folder's, neither directly nor through a header of the owner.
floors_case(own_header_at_home ""
  src/low/own/write.h "#pragma once\ninline int& Written() { static int w = 0; return w; }\n"
  src/low/use.cc "#include <holtrane/low/own/write.h>\nint Use() { return ++Written(); }\n")
floors_case(own_header_above "src/high/use.cc: reaches src/low/own/write.h: it is low's own"
  src/low/own/write.h "#pragma once\ninline int& Written() { static int w = 0; return w; }\n"
  src/high/use.cc "#include <holtrane/low/own/write.h>\nint Use() { return ++Written(); }\n")
floors_case(own_header_through_public
  "src/high/use.cc: reaches src/low/own/write.h: it is low's own"
  src/low/own/write.h "#pragma once\ninline int& Written() { static int w = 0; return w; }\n"
  src/low/open.h "#pragma once\n#include <holtrane/low/own/write.h>\n"
  src/high/use.cc "#include <holtrane/low/open.h>\nint Use() { return ++Written(); }\n")
