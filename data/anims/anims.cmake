# The demo world's animation file: the text source compiled by animc, loose
# in the run folder's data/anims.
set(_anim_out ${CMAKE_BINARY_DIR}/data-anims/anim.qrd)
add_custom_command(OUTPUT ${_anim_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data-anims
  COMMAND animc ${CMAKE_CURRENT_SOURCE_DIR}/anims/anim.txt ${_anim_out}
  DEPENDS animc ${CMAKE_CURRENT_SOURCE_DIR}/anims/anim.txt
  COMMENT "animc anim.qrd")
draxil_data_file(${_anim_out} LOOSE anims)

# Each mission's animation file: the world's anims, then the mission's own
# (its start and its end), in the run folder's data/c<c>/m<mm>.
# Instant action flies the anims of c1/m99 in every theatre, and the network
# game those of c1/m89 (every map is the island).
foreach(_mission c1/m01 c1/m02 c1/m03 c1/m89 c2/m89 c3/m89 c1/m99 c2/m99 c3/m99)
  set(_dir ${CMAKE_BINARY_DIR}/data-anims/${_mission})
  set(_source ${_mission})
  if(_mission MATCHES "/m(89|99)$")
    string(REGEX REPLACE "^c[0-9]" "c1" _source ${_mission})
  endif()
  add_custom_command(OUTPUT ${_dir}/anim.qrd
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${CMAKE_COMMAND} -E cat ${CMAKE_CURRENT_SOURCE_DIR}/anims/anim.txt
            ${CMAKE_CURRENT_SOURCE_DIR}/${_source}/anim.txt > ${_dir}/anim.txt
    COMMAND animc ${_dir}/anim.txt ${_dir}/anim.qrd
    DEPENDS animc ${CMAKE_CURRENT_SOURCE_DIR}/anims/anim.txt ${CMAKE_CURRENT_SOURCE_DIR}/${_source}/anim.txt
    COMMENT "animc ${_mission}/anim.qrd")
  draxil_data_file(${_dir}/anim.qrd LOOSE ${_mission})
endforeach()
