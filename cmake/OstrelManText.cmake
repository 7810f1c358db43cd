# The manual pages as plain text (ostrel.txt, pellik.txt), for systems
# without man. groff renders them on the build machine, without bold,
# underline or overstrikes; without groff the roff sources are shipped.
# Sets OSTREL_MAN_TEXT to the files to install.
find_program(OSTREL_GROFF groff)
set(OSTREL_MAN_TEXT)
foreach(page ostrel pellik)
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.1)
  if(OSTREL_GROFF)
    set(text ${PROJECT_BINARY_DIR}/man/${page}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${OSTREL_GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${source} > ${text}
      DEPENDS ${source} VERBATIM)
    list(APPEND OSTREL_MAN_TEXT ${text})
  else()
    list(APPEND OSTREL_MAN_TEXT ${source})
  endif()
endforeach()
if(OSTREL_GROFF)
  add_custom_target(ostrel_man_text ALL DEPENDS ${OSTREL_MAN_TEXT})
else()
  message(STATUS "groff not found: the manual pages are packaged as roff sources")
endif()
