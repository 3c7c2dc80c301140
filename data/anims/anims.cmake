# The demo world's animation file: the text source compiled by animc, loose
# in the run folder's data/anims.
set(_anim_out ${CMAKE_BINARY_DIR}/data-anims/anim.qrd)
add_custom_command(OUTPUT ${_anim_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data-anims
  COMMAND animc ${CMAKE_CURRENT_SOURCE_DIR}/anims/anim.txt ${_anim_out}
  DEPENDS animc ${CMAKE_CURRENT_SOURCE_DIR}/anims/anim.txt
  COMMENT "animc anim.qrd")
draxil_data_file(${_anim_out} LOOSE anims)
