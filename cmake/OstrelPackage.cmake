# Packages made by cpack in the build folder, each with the documents that
# cmake/OstrelInstall.cmake installs: the README, CHANGELOG.md, the license
# and the folder doc/ beside them.
#
#   Windows (the MinGW-w64 cross build): a .zip holding ostrel.exe,
#   pellik.exe, the manual pages as text and the documents, all at its top.
#   Linux: a .tar.gz and a .deb holding the programs, the manual pages, the
#   documents (in share/doc/ostrel) and the CMake package, under /usr in
#   the .deb, whose manual pages are compressed and which has Debian's
#   copyright file (in place of LICENSE) and Debian's changelog, made from
#   CHANGELOG.md (cmake/OstrelDebian.cmake).
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR "The ostrel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Binary files to C arrays with CRCs, and CRC lookup-table units")
# Lines of at most 80 characters, as Debian's description takes them.
set(CPACK_PACKAGE_DESCRIPTION "ostrel writes any file as a C unsigned char array, optionally
padded with a fill byte and ended by the CRC of one of 45 catalogued models;
pellik writes a C lookup table and update function for one of them.")
set(CPACK_PACKAGE_CONTACT "The ostrel developers <ostrel@users.noreply.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/;/build[^/]*/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  # What a Windows user unpacks: the programs beside their documentation,
  # in one archive.
  set(CPACK_COMPONENTS_ALL Runtime Documentation)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
  # The library dependencies of the programs, found by dpkg-shlibdeps
  # (Debian: dpkg-dev) when it is there, else the ones this build needs.
  find_program(OSTREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(OSTREL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
  set(CPACK_DEB_COMPONENT_INSTALL OFF)
  # Compressed manual pages, the copyright file and Debian's changelog
  # from CHANGELOG.md (cmake/OstrelDebian.cmake).
  set(CPACK_OSTREL_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
  set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/OstrelDebian.cmake")
endif()

include(CPack)
