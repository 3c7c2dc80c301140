# The movie scripts and the demo movies: the intro (painted frames with the
# menu music as its sound track) and the MPEG clip (with the music's start),
# encoded by moviegen at build time into the run folder's data/fmv.
draxil_qrd(fmv/fmv.qrd.txt ARCHIVE qbd/qrdr.qbd)

set(_fmv_out ${CMAKE_BINARY_DIR}/data-movies)
add_custom_command(OUTPUT ${_fmv_out}/intro.avi
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_fmv_out}
  COMMAND moviegen intro ${_fmv_out}/intro.avi ${_snd_out}/high/intro.wav
  DEPENDS moviegen ${_snd_out}/high/intro.wav
  COMMENT "moviegen intro.avi")
add_custom_command(OUTPUT ${_fmv_out}/clip.mpg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_fmv_out}
  COMMAND moviegen clip ${_fmv_out}/clip.mpg ${_snd_out}/high/intro.wav
  DEPENDS moviegen ${_snd_out}/high/intro.wav
  COMMENT "moviegen clip.mpg")
draxil_data_file(${_fmv_out}/intro.avi LOOSE fmv)
draxil_data_file(${_fmv_out}/clip.mpg LOOSE fmv)
