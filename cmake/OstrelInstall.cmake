# Install rules: the two tools, their manual pages, the documents (README,
# CHANGELOG.md, license, doc/) and a CMake package that gives other
# projects the tools as imported executables (ostrel::ostrel,
# ostrel::pellik) and the functions of OstrelFunctions.cmake.
#
# Components: Runtime (the programs), Documentation (manual pages, README,
# CHANGELOG.md, license and the folder doc/) and Development (the CMake
# package), so that a package can pick what its system expects
# (cmake/OstrelPackage.cmake).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OSTREL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/ostrel"
  CACHE STRING "Where the CMake package is installed, relative to the prefix")

# On Windows the programs stand at the top, beside their documentation.
if(WIN32)
  set(OSTREL_INSTALL_PROGRAMDIR .)
else()
  set(OSTREL_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS ostrel pellik EXPORT ostrelTargets
  RUNTIME DESTINATION ${OSTREL_INSTALL_PROGRAMDIR} COMPONENT Runtime)

# The documents: the README, the changelog and the license, with the folder
# doc/ (its Markdown files, whichever there are when installing) beside
# them, so that the README's links doc/x.md hold where it is installed.
if(WIN32)
  # Windows has no man: the pages go beside the programs as plain text,
  # rendered by groff on the build machine, and the documents too.
  include(cmake/OstrelManText.cmake)
  set(OSTREL_INSTALL_DOCDIR .)
  install(FILES ${OSTREL_MAN_TEXT} DESTINATION . COMPONENT Documentation)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT Documentation)
else()
  set(OSTREL_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  install(FILES man/ostrel.1 man/pellik.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Documentation)
  install(FILES LICENSE DESTINATION ${OSTREL_INSTALL_DOCDIR} COMPONENT Documentation)
endif()
install(FILES README.md CHANGELOG.md DESTINATION ${OSTREL_INSTALL_DOCDIR} COMPONENT Documentation)
install(DIRECTORY doc/ DESTINATION ${OSTREL_INSTALL_DOCDIR}/doc COMPONENT Documentation
  FILES_MATCHING PATTERN "*.md")

install(EXPORT ostrelTargets NAMESPACE ostrel::
  DESTINATION ${OSTREL_INSTALL_CMAKEDIR} COMPONENT Development)
# The tools run on the build machine: a consumer of any architecture may
# use them, so the version check does not compare pointer sizes.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ostrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  cmake/ostrelConfig.cmake
  cmake/OstrelFunctions.cmake
  cmake/OstrelCatalogue.cmake
  cmake/OstrelGenerate.cmake
  ${PROJECT_BINARY_DIR}/ostrelConfigVersion.cmake
  DESTINATION ${OSTREL_INSTALL_CMAKEDIR} COMPONENT Development)
