# Installation and the Debian package of the Linux program.
#
# The executable goes to lib/telquorin/, not onto the PATH: bin/telquorin is a launcher that
# starts it through a per-user link (see telquorin.sh), so that the settings file beside the
# path as started lies in the user's own folder.
include(GNUInstallDirs)

# Installing (and so packaging) takes the program as built; it does not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The first Debian revision of each version; the version itself is the project's.
set(TELQUORIN_DEB_RELEASE 1)
set(TELQUORIN_DEB_VERSION ${PROJECT_VERSION}-${TELQUORIN_DEB_RELEASE})

# What the package holds besides the program, made from one source each: the PNG icons rendered
# from the SVG (cmake/program_icon.cmake), the manual page and the Debian changelog with the
# project's version, gzipped as Debian wants them (-n: no time stamp, so the same sources give
# the same bytes).
find_program(TELQUORIN_GZIP gzip REQUIRED)

set(telquorin_pkg_dir ${CMAKE_CURRENT_BINARY_DIR}/package-files)
set(telquorin_pkg_outputs)
foreach(size 16 24 32 48 64 128 256)
  telquorin_icon_png(png ${size})
  list(APPEND telquorin_pkg_outputs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME telquorin.png)
endforeach()

configure_file(packaging/telquorin.1.in ${telquorin_pkg_dir}/telquorin.1 @ONLY)
configure_file(packaging/debian/changelog.in ${telquorin_pkg_dir}/changelog.Debian @ONLY)
foreach(name telquorin.1 changelog.Debian)
  add_custom_command(
    OUTPUT ${telquorin_pkg_dir}/${name}.gz
    COMMAND ${TELQUORIN_GZIP} -9nkf ${name}
    DEPENDS ${telquorin_pkg_dir}/${name}
    WORKING_DIRECTORY ${telquorin_pkg_dir}
    VERBATIM)
  list(APPEND telquorin_pkg_outputs ${telquorin_pkg_dir}/${name}.gz)
endforeach()
add_custom_target(telquorin_package_files ALL DEPENDS ${telquorin_pkg_outputs})
add_dependencies(telquorin_package_files telquorin_icon_pngs)

install(TARGETS telquorin RUNTIME DESTINATION lib/telquorin)
install(PROGRAMS packaging/telquorin.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME telquorin)
install(FILES packaging/telquorin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/telquorin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${telquorin_pkg_dir}/telquorin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/telquorin-autostart.desktop packaging/telquorin.INI.example
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/telquorin/examples)
# The user's read-me, not the repository's, which is about building and testing.
install(FILES packaging/README-linux.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/telquorin RENAME README)
install(FILES packaging/debian/copyright ${telquorin_pkg_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/telquorin)
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME telquorin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telquorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TELQUORIN_DEB_RELEASE})
set(CPACK_PACKAGE_CONTACT "Telquorin developers <dev@telquorin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dialling aid for telephones on an Asterisk PBX")
# Debian shows these lines as they stand: each within 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Telquorin sits in the notification area and watches the clipboard: the
digits of any copied text become the number to call. One click on its dial
button asks the PBX, through its manager port (AMI), to ring your own
telephone and connect it to that number. Up to three own telephones can be
chosen with buttons; an optional event log records each call with the
manager secret masked.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# QtKeychain reaches the desktop's Secret Service through libsecret, which it loads when it runs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsecret-1-0")
# Its file trigger refreshes the desktop database when the desktop entry comes or goes, which is
# what makes tel: and callto: links find the program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils")
# On a Wayland session without XWayland the program runs on Qt's Wayland platform.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CPACK_DEBIAN_PACKAGE_RECOMMENDS}, qt6-wayland")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
