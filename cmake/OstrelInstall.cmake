# Install rules: the two tools, their manual pages and a CMake package that
# gives other projects the tools as imported executables (ostrel::ostrel,
# ostrel::pellik) and the functions of OstrelFunctions.cmake.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OSTREL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/ostrel"
  CACHE STRING "Where the CMake package is installed, relative to the prefix")

install(TARGETS ostrel pellik EXPORT ostrelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/ostrel.1 man/pellik.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(EXPORT ostrelTargets NAMESPACE ostrel::
  DESTINATION ${OSTREL_INSTALL_CMAKEDIR})
# The tools run on the build machine: a consumer of any architecture may
# use them, so the version check does not compare pointer sizes.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ostrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  cmake/ostrelConfig.cmake
  cmake/OstrelFunctions.cmake
  cmake/OstrelGenerate.cmake
  ${PROJECT_BINARY_DIR}/ostrelConfigVersion.cmake
  DESTINATION ${OSTREL_INSTALL_CMAKEDIR})
