# OstrelDebian.cmake: what a Debian package holds beyond the install tree,
# run by cpack (CPACK_PRE_BUILD_SCRIPTS) in the staged tree before each
# package is made, and doing something for the .deb only:
# - the manual pages compressed (gzip -9n: no name or time inside, so the
#   same pages give the same bytes);
# - usr/share/doc/ostrel/copyright, in Debian's machine-readable form, from
#   LICENSE, which it replaces there;
# - usr/share/doc/ostrel/changelog.gz from packaging/changelog.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/ostrel")
set(source "${CPACK_OSTREL_SOURCE_DIR}")

# Runs gzip -9n on the file, which it replaces with file.gz.
function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "gzip could not compress ${file} (${status})")
  endif()
endfunction()

file(GLOB pages "${root}/share/man/man1/*.1")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()

# The license as the copyright file's License paragraph: each line behind
# one blank, an empty line as " .".
file(READ "${source}/LICENSE" license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" found "${license}")
set(OSTREL_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "\n${license}")
string(REPLACE "\n" "\n " OSTREL_LICENSE "${license}")
string(SUBSTRING "${OSTREL_LICENSE}" 1 -1 OSTREL_LICENSE)
set(OSTREL_CONTACT "${CPACK_PACKAGE_CONTACT}")
configure_file("${source}/packaging/copyright.in" "${doc}/copyright" @ONLY)
file(REMOVE "${doc}/LICENSE")

configure_file("${source}/packaging/changelog" "${doc}/changelog" COPYONLY)
compress("${doc}/changelog")
