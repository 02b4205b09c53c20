# Fails when a file of one library includes a header that belongs to a library above it (one that is
# not among the libraries it is built on). Linking a floor whole catches a name it uses and cannot find;
# this catches the names a header alone defines (an inline function, a constant, a class used only
# through its inline members), which link cleanly anywhere.
#
#   cmake -DROOM=<library> -DROOMS=<file of "library<TAB>path" lines> -DALLOWED=<libraries;...>
#         -DSOURCE_DIR=<src folder> -DSTAMP=<file> -P FloorIncludes.cmake
#
# Paths are relative to SOURCE_DIR; an include is read as the build reads it: next to the including file
# first, then from SOURCE_DIR. Headers that belong to no library (the system's, Qt's) are not judged.
file(STRINGS "${ROOMS}" lines)
set(owned)
foreach(line IN LISTS lines)
  string(FIND "${line}" "\t" tab)
  string(SUBSTRING "${line}" 0 ${tab} lib)
  math(EXPR from "${tab} + 1")
  string(SUBSTRING "${line}" ${from} -1 path)
  set("owner_${path}" "${lib}")
  if(lib STREQUAL ROOM)
    list(APPEND owned "${path}")
  endif()
endforeach()

set(faults)
foreach(path IN LISTS owned)
  if(NOT path MATCHES "\\.(cpp|h)$")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(folder "${path}" DIRECTORY)
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" name "${include}")
    set(target "")
    if(folder AND EXISTS "${SOURCE_DIR}/${folder}/${name}")
      set(target "${folder}/${name}")
    elseif(EXISTS "${SOURCE_DIR}/${name}")
      set(target "${name}")
    endif()
    if(target STREQUAL "" OR NOT DEFINED "owner_${target}")
      continue()
    endif()
    set(lib "${owner_${target}}")
    if(lib STREQUAL ROOM)
      continue()
    endif()
    list(FIND ALLOWED "${lib}" at)
    if(at EQUAL -1)
      list(APPEND faults "  src/${path} includes src/${target}, which belongs to ${lib}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${ROOM} includes headers of a library above it:\n${text}")
endif()
file(WRITE "${STAMP}" "")
