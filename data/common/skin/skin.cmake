# The skinned dialogs: their definitions in the reader archive, their
# pictures painted by picgen as BMP files under data/common/skin, and the
# name-entry dialog's movie made by moviegen under data/common/video.
draxil_qrd(common/skin/dlg_in.qrd.txt ARCHIVE qbd/qrdr.qbd)

set(_skin_out ${CMAKE_BINARY_DIR}/data-skin)
file(GLOB _skin_pictures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/common/skin/*.pic)
foreach(script ${_skin_pictures})
  get_filename_component(name ${script} NAME_WE)
  add_custom_command(OUTPUT ${_skin_out}/${name}.bmp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_skin_out}
    COMMAND picgen ${script} ${_skin_out}/${name}.bmp
    DEPENDS picgen ${script}
    COMMENT "picgen ${name}.bmp")
  draxil_data_file(${_skin_out}/${name}.bmp LOOSE common/skin)
endforeach()

add_custom_command(OUTPUT ${_skin_out}/lightningAVI.avi
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_skin_out}
  COMMAND moviegen lightning ${_skin_out}/lightningAVI.avi
  DEPENDS moviegen
  COMMENT "moviegen lightningAVI.avi")
draxil_data_file(${_skin_out}/lightningAVI.avi LOOSE common/video)
