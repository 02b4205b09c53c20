# The include check of the floors (FloorIncludes.cmake) run on a small planted tree: a library "low"
# below a library "high". Each case is one file of low, checked alone; the check must fail on every
# include that reaches a header of high, however it is written, and pass the others.
#
#   cmake -DCHECK=<FloorIncludes.cmake> -P FloorIncludesTest.cmake
set(tmp "$ENV{TMPDIR}")
if(tmp STREQUAL "")
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 12 tag)
set(root "${tmp}/hv-floor-includes-${tag}")
set(src "${root}/src")

# high/High.h and x/Shadow.h belong to high; low/x/Shadow.h, which the same "x/Shadow.h" names from
# beside a file of low, to low.
file(WRITE "${src}/high/High.h" "#pragma once\ninline int high() { return 1; }\n")
file(WRITE "${src}/x/Shadow.h" "#pragma once\n")
file(WRITE "${src}/low/Low.h" "#pragma once\n")
file(WRITE "${src}/low/x/Shadow.h" "#pragma once\n")
set(headers "high\thigh/High.h\nhigh\tx/Shadow.h\nlow\tlow/Low.h\nlow\tlow/x/Shadow.h\n")

# name | the file's include lines ("|" between lines) | whether the check must fail
set(cases
    "quoted_from_src|#include \"high/High.h\"|fail"
    "angled_from_src|#include <high/High.h>|fail"
    "angled_spaced|  #  include<high/High.h>  // comment|fail"
    "quoted_parent|#include \"../high/High.h\"|fail"
    "angled_parent|#include <low/../high/High.h>|fail"
    "quoted_dot_parent|#include \"./../high/./High.h\"|fail"
    "angled_not_beside|#include <x/Shadow.h>|fail"
    "quoted_beside_first|#include \"x/Shadow.h\"|pass"
    "own_and_system|#include \"Low.h\"|#include <low/Low.h>|#include \"../low/Low.h\"|#include <QString>|#include <vector>|pass"
    "missing|#include \"nowhere/None.h\"|#include <../../outside.h>|pass"
    "commented|// #include <high/High.h>|pass")

set(failures)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(POP_FRONT parts name)
  list(POP_BACK parts expected)
  list(JOIN parts "\n" text)
  file(WRITE "${src}/low/${name}.cpp" "${text}\n")
  file(WRITE "${root}/rooms-${name}.txt" "${headers}low\tlow/${name}.cpp\n")
  set(stamp "${root}/${name}.stamp")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOM=low "-DROOMS=${root}/rooms-${name}.txt" -DALLOWED=
                          "-DSOURCE_DIR=${src}" "-DSTAMP=${stamp}" -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "fail")
    if(result EQUAL 0 OR EXISTS "${stamp}")
      list(APPEND failures "${name}: passed, but its include reaches a header of high")
    elseif(NOT out MATCHES "src/low/${name}.cpp includes src/[^ ]+, which belongs to high")
      list(APPEND failures "${name}: failed without naming the file and the header:\n${out}")
    endif()
  elseif(NOT result EQUAL 0 OR NOT EXISTS "${stamp}")
    list(APPEND failures "${name}: failed, but no include reaches a header of high:\n${out}")
  endif()
endforeach()

file(REMOVE_RECURSE "${root}")
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
