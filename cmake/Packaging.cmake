# Install rules and the Debian package:
#   cmake --build <build> && (cd <build> && cpack -G DEB)
# The package installs under /usr: the program and tools in /usr/bin, the report component in
# /usr/lib/tessmark (the system component folder the program searches), the desktop entry in
# the applications menu and the icon in the hicolor theme.

# The program and the signing tool; tessmark-print and the report plugin carry their own rules.
if(TARGET tessmark)
  install(TARGETS tessmark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tessmark-sign)
  install(TARGETS tessmark-sign RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(TESSMARK_DESKTOP_EXEC tessmark)
configure_file(${CMAKE_SOURCE_DIR}/resources/tessmark.desktop.in
               ${CMAKE_BINARY_DIR}/resources/tessmark.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/resources/tessmark.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/tessmark.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/tessmark-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tessmark.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessmark)
set(CPACK_PACKAGE_VENDOR Brevant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tessmark: label template designer for carton labels")
set(CPACK_PACKAGE_DESCRIPTION
    "Designs the print templates of the labels on finished-product cartons, keeps them in \
MySQL/MariaDB and keeps itself up to date from the company file server.")
set(CPACK_PACKAGE_CONTACT "Brevant Tessmark maintainers <tessmark@brevant.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Shared libraries are found by dpkg-shlibdeps; what is loaded at run time is named here: the
# MySQL driver of Qt SQL, the X11/Wayland platform plugins, and the faces for the Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-mysql, qt6-qpa-plugins, libqt6svg6, fonts-noto-cjk, fonts-arphic-ukai")
# pkexec runs the report-component installer elevated when the per-user install fails.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-server, makeself")
include(CPack)
