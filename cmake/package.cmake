# make package: a Debian package of the three programs (CPack, DEB).
# The programs go to bin/, a seed app home to share/ringwatch/sys (an
# installed console copies it into the user's data folder on its first
# start), the desktop entry, the icon and the man pages to their places.
include(GNUInstallDirs)

install(TARGETS ringwatch ringwatch-cli ringwatch-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET ringwatch-webpage)
  # Found beside ../lib/ringwatch from the program's folder.
  install(TARGETS ringwatch-webpage LIBRARY DESTINATION lib/ringwatch)
endif()
install(FILES ${RW_SYS_OUTPUTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/ringwatch/sys)
install(FILES ${CMAKE_SOURCE_DIR}/resources/package/ringwatch.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/package/ringwatch.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(page ringwatch ringwatch-cli ringwatch-sim)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/package/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ringwatch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ringwatch developers <ringwatch@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Console for industrial Ethernet rings of switches and serial device servers")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds serial device servers and managed switches by UDP broadcast, draws their rings,\n configures them and keeps their link, ring-port, power and I/O alarms.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the database drivers
# (iconv's GBK module comes with libc6).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql, postgresql")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
