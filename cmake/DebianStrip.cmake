# Run by CPack on its staging folder before it makes the .deb: strips the
# programs as Debian's dh_strip does. CPack's own stripping keeps the
# .comment section (compiler versions), which Debian leaves out.
file(GLOB drv_programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*)
foreach(program ${drv_programs})
  execute_process(
    COMMAND ${CPACK_DRV_STRIP} --remove-section=.comment --remove-section=.note ${program}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not strip ${program}")
  endif()
endforeach()
