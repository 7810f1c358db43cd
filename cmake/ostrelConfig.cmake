# Package file of the installed ostrel tools: find_package(ostrel) gives the
# imported executables ostrel::ostrel and ostrel::pellik and the functions
# ostrel_add_array(), ostrel_add_crc_table() and ostrel_add_image().
include("${CMAKE_CURRENT_LIST_DIR}/ostrelTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/OstrelFunctions.cmake")
