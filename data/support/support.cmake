# The command scripts: copied into the run folder's support/ folder, where the
# start-up and the missions run them, and tokenised by qinterpc into the script
# cache qbd/interp.qbd that the interpreter prefers while it is current.
file(GLOB_RECURSE _scripts RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/support
     CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.dw)
set(_copies)
set(_names)
foreach(s ${_scripts})
  set(dest ${DRAXIL_RUN_DIR}/support/${s})
  get_filename_component(destDir ${dest} DIRECTORY)
  add_custom_command(OUTPUT ${dest}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${destDir}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/support/${s} ${dest}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/${s}
    COMMENT "support/${s}")
  list(APPEND _copies ${dest})
  string(REPLACE "/" "\\" name "support/${s}")
  list(APPEND _names ${name})
endforeach()
add_custom_command(OUTPUT ${DRAXIL_RUN_DIR}/qbd/interp.qbd
  COMMAND qinterpc qbd/interp.qbd ${_names}
  WORKING_DIRECTORY ${DRAXIL_RUN_DIR}
  DEPENDS qinterpc ${_copies}
  COMMENT "qinterpc qbd/interp.qbd"
  VERBATIM)
add_custom_target(demo_scripts DEPENDS ${_copies} ${DRAXIL_RUN_DIR}/qbd/interp.qbd)
add_dependencies(demo_data demo_scripts)
