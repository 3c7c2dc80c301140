# Bitmap font images, drawn by fontgen from the installed TrueType fonts into
# PNG pictures and packed with the front-end pictures into rimage.qbd (the
# list FONTS of fonts.qrd names them). Included by data/images/CMakeLists.txt,
# which gets FONT_MANIFEST and FONT_PICTURES.
#
# One font a line: NAME FACE CHARACTER-HEIGHT WEIGHT RED GREEN BLUE.
set(FONT_IMAGES
  "font_small Arial 10 400 255 255 255"
  "font_hud Arial 12 700 120 255 120"
  "font_mono Courier_New 12 400 255 230 140"
)
set(fontDir ${CMAKE_BINARY_DIR}/font-pictures)
set(fontManifest "# Bitmap font images (generated): NAME FILE FORMAT\n")
set(FONT_PICTURES)
foreach(line ${FONT_IMAGES})
  separate_arguments(args UNIX_COMMAND "${line}")
  list(GET args 0 name)
  list(GET args 1 face)
  string(REPLACE "_" " " face "${face}")
  list(SUBLIST args 2 5 size)
  add_custom_command(OUTPUT ${fontDir}/${name}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fontDir}
    COMMAND fontgen ${fontDir}/${name}.png "${face}" ${size}
    DEPENDS fontgen ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "fontgen ${name}.png")
  list(APPEND FONT_PICTURES ${fontDir}/${name}.png)
  string(APPEND fontManifest "${name} ${name}.png rgb565\n")
endforeach()
file(MAKE_DIRECTORY ${fontDir})
file(CONFIGURE OUTPUT ${fontDir}/fonts.txt CONTENT "${fontManifest}")
set(FONT_MANIFEST ${fontDir}/fonts.txt)
