# Install rules and the Debian package:
#   cmake --build <build> && (cd <build> && cpack -G DEB)
# The package installs under /usr: tessmark-print and tessmark-sign in /usr/bin; the program,
# the report component and the component's installer together in /usr/lib/tessmark (the system
# component folder the program searches, and "next to the program" where publishing looks for
# the installer), with /usr/bin/tessmark a link to the program; manual pages, copyright and
# changelog where Debian keeps them; the desktop entry and the icon.
set(TESSMARK_PRIVATE_DIR lib/tessmark) # not multiarch: the loader looks in /usr/lib/tessmark

if(TARGET tessmark)
  install(TARGETS tessmark RUNTIME DESTINATION ${TESSMARK_PRIVATE_DIR})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
  file(CREATE_LINK ../${TESSMARK_PRIVATE_DIR}/tessmark ${CMAKE_BINARY_DIR}/package/tessmark
       SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/package/tessmark DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tessmark-sign)
  install(TARGETS tessmark-sign RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tessreport_installer)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/tessreport6.8-release.run
          DESTINATION ${TESSMARK_PRIVATE_DIR})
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

# Copyright and changelog. The changelog's newest entry names the version being built, as
# Debian's own tools expect; a version raised without an entry stops the configuration.
set(debian_dir ${CMAKE_SOURCE_DIR}/resources/debian)
file(STRINGS ${debian_dir}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tessmark \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "resources/debian/changelog has no entry for ${PROJECT_VERSION} at the top")
endif()
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tessmark)
install(FILES ${debian_dir}/copyright DESTINATION ${doc_dir})
install(FILES ${CMAKE_SOURCE_DIR}/resources/examples/gs1_carton_label.json
        DESTINATION ${doc_dir}/examples)
if(TARGET tessreport_installer)
  install(FILES ${debian_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME tessmark)
endif()
# Compressed when installed (gzip -n: no name or time inside, so the package is reproducible).
install(CODE "
  execute_process(COMMAND gzip -9n -c \"${debian_dir}/changelog\"
                  OUTPUT_FILE \"${CMAKE_BINARY_DIR}/package/changelog.gz\"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR \"gzip of the changelog failed\")
  endif()
  file(INSTALL \"${CMAKE_BINARY_DIR}/package/changelog.gz\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${doc_dir}\")")

# Manual pages, made by help2man from each command's --help and --version when the package is
# installed, so they say what the commands say; resources/man adds what --help leaves out.
find_program(HELP2MAN_EXECUTABLE help2man)
set(man_commands)
foreach(cmd tessmark tessmark-print tessmark-sign)
  if(TARGET ${cmd})
    list(APPEND man_commands "${cmd}=$<TARGET_FILE:${cmd}>")
  endif()
endforeach()
install(CODE "
  set(help2man \"${HELP2MAN_EXECUTABLE}\")
  if(NOT help2man)
    message(FATAL_ERROR \"help2man is needed for the manual pages (apt-get install help2man)\")
  endif()
  foreach(entry ${man_commands})
    string(REGEX REPLACE \"=.*\" \"\" name \"\${entry}\")
    string(REGEX REPLACE \"^[^=]*=\" \"\" program \"\${entry}\")
    set(page \"${CMAKE_BINARY_DIR}/package/\${name}.1\")
    # No display is needed: the commands answer before they start a window. HOME is \"~\" so
    # that the settings path in --help reads as it does for every user; a UTF-8 locale keeps the
    # Chinese texts.
    execute_process(COMMAND \${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                            --unset=XDG_CONFIG_HOME HOME=~ QT_QPA_PLATFORM=offscreen
                            \"\${help2man}\" --no-info --locale=C.UTF-8 --section=1 --source=Brevant
                            \"--include=${CMAKE_SOURCE_DIR}/resources/man/\${name}.h2m\"
                            --output=\${page} \${program}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"help2man failed for \${name}\")
    endif()
    execute_process(COMMAND gzip -9nf \${page} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"gzip of \${page} failed\")
    endif()
    file(INSTALL \${page}.gz DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
  endforeach()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessmark)
set(CPACK_PACKAGE_VENDOR Brevant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "label template designer for carton labels")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessmark designs the print templates of the labels on finished-product cartons,
keeps them in MySQL/MariaDB and keeps itself up to date from the company file
server. tessmark-print prints labels from the templates without a window.")
set(CPACK_PACKAGE_CONTACT "Brevant Tessmark maintainers <tessmark@brevant.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Shared libraries are found by dpkg-shlibdeps (cmake/DebianDepends.cmake, so that no ldconfig
# call comes with them); what is loaded at run time is named here: the MySQL driver of Qt SQL,
# the X11/Wayland platform plugins, and the faces for the Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianDepends.cmake)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-mysql, qt6-qpa-plugins, fonts-noto-cjk, fonts-arphic-ukai")
# pkexec runs the report-component installer elevated when the per-user install fails.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-server, makeself")
include(CPack)
