# Installation and the Debian package of the Linux program.
#
# The executable goes to lib/telquorin/, not onto the PATH: bin/telquorin is a launcher that
# starts it through a per-user link (see telquorin.sh), so that the settings file beside the
# path as started lies in the user's own folder.
include(GNUInstallDirs)

# Installing (and so packaging) takes the program as built; it does not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS telquorin RUNTIME DESTINATION lib/telquorin)
install(PROGRAMS packaging/telquorin.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME telquorin)
install(FILES packaging/telquorin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/telquorin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/telquorin-autostart.desktop packaging/telquorin.INI.example
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/telquorin/examples)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/telquorin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telquorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Telquorin developers <dev@telquorin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dialling aid for telephones on an Asterisk PBX")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Watches the clipboard for telephone numbers and dials them through the PBX's manager\n port with one click; lives in the notification area.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
