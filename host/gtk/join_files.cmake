# Joins the page and the bridge script from their parts, at build time, into
# the two texts the executable carries (see embed_files.cmake). The window
# gets one self-contained page and one bridge script, as if each had been
# written as a single file; nothing is fetched from the parts at run time.
#
# Every part is a plain classic script (no import/export), so the Node tests
# load the very same files with node:vm, in the same order:
#
#  - The page (KIND=page, SOURCE=page/index.html): the markup names its
#    parts the way a browser would load them from the folder. Each
#    <link rel="stylesheet" href="X"> whose X is a file beside index.html
#    becomes <style>X's text</style>; a link to anything else (app.css, the
#    shared sheet the host serves beside the page) stays. A run of
#    <script src="X"></script> lines becomes one <script> block with the
#    texts in order. The page's scripts share the page's top-level scope,
#    as separate <script> elements would; each says 'use strict' itself so
#    that it is strict when loaded alone too (in the joined block only the
#    first one is the directive, and the whole block is strict).
#  - The bridge (KIND=bridge, SOURCE=host/assets/bridge/parts.txt): the
#    parts named in parts.txt (one a line, # starts a comment) are the body
#    of one function, so they share its scope and nothing leaks into the
#    page: "(function () {\n" part "\n" part ... "})();\n".
#
# A .js or .css file in the parts' folder that the join leaves out fails the
# build, so a part cannot be forgotten. A part made by the build (the page's
# dictionary, po/po_sources.py) is named like any other and found in
# GENERATED_DIR when the parts' folder does not hold it.
#
# Usage: cmake -DKIND=page|bridge -DSOURCE=<file> -DOUTPUT=<file> [-DGENERATED_DIR=<dir>] -P join_files.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(dir "${SOURCE}" DIRECTORY)
set(joined_names "")

function(read_part name out)
  set(from "${dir}")
  if(NOT EXISTS "${dir}/${name}" AND GENERATED_DIR AND EXISTS "${GENERATED_DIR}/${name}")
    set(from "${GENERATED_DIR}")
  endif()
  if(NOT EXISTS "${from}/${name}")
    message(FATAL_ERROR "${SOURCE} names ${name}, which is not in ${dir}")
  endif()
  file(READ "${from}/${name}" text)
  set(${out} "${text}" PARENT_SCOPE)
  set(joined_names ${joined_names} ${name} PARENT_SCOPE)
endfunction()

if(KIND STREQUAL "page")
  file(READ "${SOURCE}" rest)
  set(out "")
  set(in_script FALSE)
  while(TRUE)
    string(REGEX MATCH "<script src=\"[^\"]+\"></script>\n|<link rel=\"stylesheet\" href=\"[^\"]+\">\n" tag "${rest}")
    if(tag STREQUAL "")
      break()
    endif()
    string(FIND "${rest}" "${tag}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(LENGTH "${tag}" tag_length)
    math(EXPR after "${at} + ${tag_length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(REGEX REPLACE "^.*(src|href)=\"([^\"]+)\".*$" "\\2" name "${tag}")
    if(in_script AND NOT before STREQUAL "")
      string(APPEND out "</script>\n")
      set(in_script FALSE)
    endif()
    string(APPEND out "${before}")
    if(tag MATCHES "^<script")
      read_part("${name}" text)
      if(NOT in_script)
        string(APPEND out "<script>\n")
        set(in_script TRUE)
      endif()
      string(APPEND out "${text}")
    elseif(EXISTS "${dir}/${name}")
      read_part("${name}" text)
      string(APPEND out "<style>\n${text}</style>\n")
    else()
      string(APPEND out "${tag}")
    endif()
  endwhile()
  if(in_script)
    string(APPEND out "</script>\n")
  endif()
  string(APPEND out "${rest}")
  file(GLOB parts RELATIVE "${dir}" "${dir}/*.js" "${dir}/*.css")
elseif(KIND STREQUAL "bridge")
  file(STRINGS "${SOURCE}" lines)
  set(out "(function () {\n")
  set(first TRUE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" name)
    if(name STREQUAL "" OR name MATCHES "^#")
      continue()
    endif()
    read_part("${name}" text)
    if(NOT first)
      string(APPEND out "\n")
    endif()
    set(first FALSE)
    string(APPEND out "${text}")
  endforeach()
  string(APPEND out "})();\n")
  file(GLOB parts RELATIVE "${dir}" "${dir}/*.js")
else()
  message(FATAL_ERROR "KIND must be page or bridge, not '${KIND}'")
endif()

foreach(part IN LISTS parts)
  if(NOT part IN_LIST joined_names)
    message(FATAL_ERROR "${dir}/${part} is not joined: name it in ${SOURCE}")
  endif()
endforeach()

file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
