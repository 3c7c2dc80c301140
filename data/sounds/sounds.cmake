# The demo sounds: the sound script, WAV files synthesised by sndgen (loose on
# the sound path and, at low detail, in the bank qbd/soundsL.qbd) and the
# music tracks of the virtual CD in the run folder's music/ folder.
draxil_qrd(sounds/sounds.qrd.txt LOOSE common/qrdr ARCHIVE qbd/qrdr.qbd)

set(_snd_out ${CMAKE_BINARY_DIR}/data-sounds)
function(_draxil_sound name kind)
  foreach(detail high low)
    if(detail STREQUAL high)
      set(args 22050 16)
    else()
      set(args 11025 8)
    endif()
    set(out ${_snd_out}/${detail}/${name}.wav)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_snd_out}/${detail}
      COMMAND sndgen ${out} ${kind} ${args}
      DEPENDS sndgen
      COMMENT "sndgen ${detail}/${name}.wav")
  endforeach()
  draxil_data_file(${_snd_out}/high/${name}.wav LOOSE sounds)
  draxil_data_file(${_snd_out}/low/${name}.wav ARCHIVE qbd/soundsL.qbd)
endfunction()

foreach(s rollover:rollover select:select click:click beep:beep chime:chime intro:music1 engine:engine
          wind:wind cannon:cannon explosion:explosion shell:shell chaff:chaff gear:gear alarm:alarm radio:radio
          launch:launch)
  string(REPLACE ":" ";" pair ${s})
  _draxil_sound(${pair})
endforeach()

set(_tracks)
foreach(t 1 2 3)
  set(out ${DRAXIL_RUN_DIR}/music/track0${t}.wav)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DRAXIL_RUN_DIR}/music
    COMMAND sndgen ${out} music${t} 22050 16
    DEPENDS sndgen
    COMMENT "sndgen music/track0${t}.wav")
  list(APPEND _tracks ${out})
endforeach()
add_custom_target(demo_music DEPENDS ${_tracks})
add_dependencies(demo_data demo_music)
