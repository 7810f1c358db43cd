# _ostrel_add_program(NAME LIBRARY source...): one of our programs. Its
# library LIBRARY (settings, stages, run sequence), which the tests and fuzz
# targets link too, plus main.cpp of the calling folder.
include_guard(GLOBAL)

function(_ostrel_add_program name library)
  add_library(${library} STATIC ${ARGN})
  target_include_directories(${library} PUBLIC ${OSTREL_SOURCE_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${library} PUBLIC ostrel_run ostrel_output ostrel_cmdline ostrel_gentext ostrel_console
    ostrel_crc ostrel_platform)
  target_link_libraries(${library} PRIVATE ostrel_warnings)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${library})
  target_link_libraries(${name} PRIVATE ostrel_warnings)
  if(OSTREL_SANITIZE OR OSTREL_FUZZ)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_options.cpp)
  endif()
endfunction()
