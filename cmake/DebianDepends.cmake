# Run by cpack after it has staged the package's files (CPACK_PRE_BUILD_SCRIPTS): adds the shared
# libraries the package's programs and plugin need, as dpkg-shlibdeps names them, to its
# Depends. CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS does the same but then also adds ldconfig
# calls for any library below /usr/lib, our private plugin folder included, which Debian asks
# packages not to do.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${stage}/*")
set(elf_files)
foreach(f IN LISTS staged)
  if(NOT IS_SYMLINK "${f}")
    file(READ "${f}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      list(APPEND elf_files "${f}")
    endif()
  endif()
endforeach()
if(NOT elf_files)
  message(FATAL_ERROR "DebianDepends: no programs staged in ${stage}")
endif()

# dpkg-shlibdeps wants a debian/control in its working folder; it is kept out of the staging.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps -O ${elf_files}
                WORKING_DIRECTORY "${work}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT out MATCHES "shlibs:Depends=(.*)")
  message(FATAL_ERROR "DebianDepends: dpkg-shlibdeps failed (${status}): ${err}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
