# OstrelHostTools.cmake: the tools for a cross build that brought these
# sources in with add_subdirectory(). The generated files are made on the
# build machine, so the tools must be built for it, not for the target: the
# build machine's own compilers build them as an external project (or
# OSTREL_HOST_TOOLS_DIR names prebuilt ones), and they are imported as
# ostrel::ostrel and ostrel::pellik, the names every other way gives them.
include_guard(GLOBAL)
include(ExternalProject)

set(OSTREL_HOST_TOOLS_DIR "" CACHE PATH
  "Folder of prebuilt ostrel and pellik for the build machine (empty: build them)")
set(OSTREL_HOST_C_COMPILER cc CACHE STRING "The build machine's C compiler for the tools")
set(OSTREL_HOST_CXX_COMPILER c++ CACHE STRING "The build machine's C++ compiler for the tools")

set(_ostrel_host_suffix "")
if(CMAKE_HOST_WIN32)
  set(_ostrel_host_suffix ".exe")
endif()

if(OSTREL_HOST_TOOLS_DIR)
  set(_ostrel_host_bin "${OSTREL_HOST_TOOLS_DIR}")
  foreach(tool ostrel pellik)
    if(NOT EXISTS "${_ostrel_host_bin}/${tool}${_ostrel_host_suffix}")
      message(FATAL_ERROR "OSTREL_HOST_TOOLS_DIR ${OSTREL_HOST_TOOLS_DIR} holds no ${tool}")
    endif()
  endforeach()
else()
  set(_ostrel_host_build "${PROJECT_BINARY_DIR}/host-tools")
  set(_ostrel_host_bin "${_ostrel_host_build}/bin")
  get_property(_ostrel_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(_ostrel_multi_config)
    string(APPEND _ostrel_host_bin "/Release")
  endif()
  # Only the two programs are built, in Release, without the tests. The
  # build step runs when a file it is built from changed (the sources, the
  # build files: every file of these folders, new ones found when the
  # project is configured again), so a build with nothing to do runs
  # nothing. Under Make it is a recursive make, which shares the jobserver.
  file(GLOB_RECURSE _ostrel_host_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/*"
    "${PROJECT_SOURCE_DIR}/cmake/*.cmake")
  list(APPEND _ostrel_host_sources "${PROJECT_SOURCE_DIR}/CMakeLists.txt")
  if(CMAKE_GENERATOR MATCHES "^(Unix|MinGW|MSYS) Makefiles$")
    set(_ostrel_host_build_command "$(MAKE)" ostrel pellik)
  else()
    set(_ostrel_host_build_command
      "${CMAKE_COMMAND}" --build <BINARY_DIR> --config Release --target ostrel pellik)
  endif()
  ExternalProject_Add(ostrel_host_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${_ostrel_host_build}"
    PREFIX "${PROJECT_BINARY_DIR}/host-tools-steps"
    CMAKE_ARGS
      "-DCMAKE_C_COMPILER=${OSTREL_HOST_C_COMPILER}"
      "-DCMAKE_CXX_COMPILER=${OSTREL_HOST_CXX_COMPILER}"
      -DCMAKE_BUILD_TYPE=Release
      -DBUILD_TESTING=OFF
      -DOSTREL_WERROR=OFF
      -DOSTREL_INSTALL=OFF
    BUILD_COMMAND ${_ostrel_host_build_command}
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS
      "${_ostrel_host_bin}/ostrel${_ostrel_host_suffix}"
      "${_ostrel_host_bin}/pellik${_ostrel_host_suffix}"
    EXCLUDE_FROM_ALL ON)
  ExternalProject_Add_StepDependencies(ostrel_host_tools build ${_ostrel_host_sources})
endif()

foreach(tool ostrel pellik)
  add_executable(ostrel::${tool} IMPORTED GLOBAL)
  set_target_properties(ostrel::${tool} PROPERTIES
    IMPORTED_LOCATION "${_ostrel_host_bin}/${tool}${_ostrel_host_suffix}")
  if(TARGET ostrel_host_tools)
    add_dependencies(ostrel::${tool} ostrel_host_tools)
  endif()
endforeach()
