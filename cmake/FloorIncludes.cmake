# Fails when a file of one library includes a header that belongs to a library above it (one that is
# not among the libraries it is built on). Linking a floor whole catches a name it uses and cannot find;
# this catches the names a header alone defines (an inline function, a constant, a class used only
# through its inline members), which link cleanly anywhere.
#
#   cmake -DROOM=<library> -DROOMS=<file of "library<TAB>path" lines> -DALLOWED=<libraries;...>
#         -DSOURCE_DIR=<src folder> -DSTAMP=<file> -P FloorIncludes.cmake
#
# Paths are relative to SOURCE_DIR. An include is read as the compiler finds it, however it is written:
# "name" next to the including file first, then from SOURCE_DIR; <name> from SOURCE_DIR (the include
# path; the including file's folder is not searched); "../" and "./" resolved either way. Headers that
# belong to no library (the system's, Qt's, anything outside SOURCE_DIR) are not judged.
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

# The path below SOURCE_DIR of the file name names from folder (absolute), if it exists there and lies
# inside SOURCE_DIR; else "".
function(hv_found folder name out)
  cmake_path(ABSOLUTE_PATH name BASE_DIRECTORY "${folder}" NORMALIZE OUTPUT_VARIABLE at)
  set(${out} "" PARENT_SCOPE)
  if(NOT EXISTS "${at}" OR IS_DIRECTORY "${at}")
    return()
  endif()
  cmake_path(IS_PREFIX SOURCE_DIR "${at}" NORMALIZE inside)
  if(inside)
    cmake_path(RELATIVE_PATH at BASE_DIRECTORY "${SOURCE_DIR}")
    set(${out} "${at}" PARENT_SCOPE)
  endif()
endfunction()

set(faults)
foreach(path IN LISTS owned)
  if(NOT path MATCHES "\\.(cpp|h)$")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  get_filename_component(folder "${SOURCE_DIR}/${path}" DIRECTORY)
  foreach(include IN LISTS includes)
    set(target "")
    if(include MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      hv_found("${folder}" "${CMAKE_MATCH_1}" target)
      if(target STREQUAL "")
        hv_found("${SOURCE_DIR}" "${CMAKE_MATCH_1}" target)
      endif()
    elseif(include MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      hv_found("${SOURCE_DIR}" "${CMAKE_MATCH_1}" target)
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
