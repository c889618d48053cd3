# The program's icon is drawn once, in packaging/telquorin.svg. Every bitmap of it is rendered
# from there at build time: the Debian package's PNGs, the Qt program's built-in icon and the
# Windows .ico. Only the SVG is in the repository.
find_program(TELQUORIN_RSVG_CONVERT rsvg-convert)
if(NOT TELQUORIN_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) renders the program's icon; "
                      "./run and ./test install it")
endif()

set(TELQUORIN_ICON_SVG ${CMAKE_CURRENT_SOURCE_DIR}/packaging/telquorin.svg)
set(TELQUORIN_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icon)
# Every size that something below asks for; each is rendered once.
set(telquorin_icon_sizes)
if(TELQUORIN_QT)
  # The Debian package's hicolor sizes, and the Qt program's (22 is the usual panel size).
  list(APPEND telquorin_icon_sizes 16 22 24 32 48 64 128 256)
endif()
if(WIN32)
  list(APPEND telquorin_icon_sizes 16 24 32 48 256)
endif()
list(REMOVE_DUPLICATES telquorin_icon_sizes)

set(telquorin_icon_pngs)
foreach(size IN LISTS telquorin_icon_sizes)
  set(png ${TELQUORIN_ICON_DIR}/telquorin-${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TELQUORIN_ICON_DIR}
    COMMAND ${TELQUORIN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${TELQUORIN_ICON_SVG}
    DEPENDS ${TELQUORIN_ICON_SVG}
    VERBATIM)
  list(APPEND telquorin_icon_pngs ${png})
endforeach()
# The one target that renders them. With Makefiles every target that uses an output gets its
# own copy of the rule, and two copies running at once would write the same file: so each user
# depends on this target too, and finds the PNGs made when its turn comes.
add_custom_target(telquorin_icon_pngs DEPENDS ${telquorin_icon_pngs})

# telquorin_icon_png(VAR SIZE): the path of the icon rendered at SIZE x SIZE pixels.
function(telquorin_icon_png var size)
  if(NOT size IN_LIST telquorin_icon_sizes)
    message(FATAL_ERROR "no rendering of the icon at ${size} pixels: add it to telquorin_icon_sizes")
  endif()
  set(${var} ${TELQUORIN_ICON_DIR}/telquorin-${size}.png PARENT_SCOPE)
endfunction()

if(WIN32)
  # The Windows icon: BMP entries up to 48 pixels, which every Windows reads, and the 256-pixel
  # one PNG-compressed, as Vista and later expect it (a BMP of that size would be 256 KiB).
  find_program(TELQUORIN_ICOTOOL icotool)
  if(NOT TELQUORIN_ICOTOOL)
    message(FATAL_ERROR "icotool (Debian package icoutils) makes the program's Windows icon; "
                        "./test installs it")
  endif()
  set(TELQUORIN_ICO ${TELQUORIN_ICON_DIR}/telquorin.ico)
  set(bmp_pngs)
  foreach(size 16 24 32 48)
    telquorin_icon_png(png ${size})
    list(APPEND bmp_pngs ${png})
  endforeach()
  telquorin_icon_png(png_256 256)
  add_custom_command(
    OUTPUT ${TELQUORIN_ICO}
    COMMAND ${TELQUORIN_ICOTOOL} -c -o ${TELQUORIN_ICO} ${bmp_pngs} -r ${png_256}
    DEPENDS ${bmp_pngs} ${png_256}
    VERBATIM)
  add_custom_target(telquorin_ico DEPENDS ${TELQUORIN_ICO})
  add_dependencies(telquorin_ico telquorin_icon_pngs)
endif()

if(TELQUORIN_QT)
  # The Qt program's icon as PNGs built into the program (a Qt resource), so that it needs no
  # SVG library or icon-engine plugin at run time.
  set(TELQUORIN_QT_ICON_SIZES 16 22 24 32 48 64)
  set(qrc_files "")
  foreach(size IN LISTS TELQUORIN_QT_ICON_SIZES)
    telquorin_icon_png(png ${size})
    string(APPEND qrc_files "    <file alias=\"telquorin-${size}.png\">${png}</file>\n")
  endforeach()
  set(TELQUORIN_QT_ICON_QRC ${TELQUORIN_ICON_DIR}/program_icon.qrc)
  file(CONFIGURE OUTPUT ${TELQUORIN_QT_ICON_QRC} CONTENT
       "<RCC>\n  <qresource prefix=\"/icon\">\n${qrc_files}  </qresource>\n</RCC>\n")
endif()
