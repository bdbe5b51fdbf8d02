# tessmark_report_installer(<target> PLUGIN <plugin target> OUTPUT <file.run>)
# Builds a makeself archive holding the plugin, the load checker and install.sh. Checksums
# (MD5, CRC, SHA-256) are checked on extraction; no xterm is ever spawned (it runs without a
# terminal); files are stored owned by root so a root extraction does not hand them to the
# build user.
find_program(MAKESELF_EXECUTABLE NAMES makeself makeself.sh)

function(tessmark_report_installer target)
  cmake_parse_arguments(R "" "PLUGIN;OUTPUT" "" ${ARGN})
  if(NOT MAKESELF_EXECUTABLE)
    message(WARNING "makeself not found: ${target} is not built")
    return()
  endif()
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}.stage)
  add_custom_command(OUTPUT ${R_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${R_PLUGIN}> ${stage}/libtessreport.so
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tessreport-check> ${stage}/tessreport-check
    COMMAND ${CMAKE_COMMAND} -E copy ${here}/install.sh ${stage}/install.sh
    COMMAND chmod 0755 ${stage} ${stage}/install.sh ${stage}/tessreport-check
    COMMAND chmod 0644 ${stage}/libtessreport.so
    COMMAND ${MAKESELF_EXECUTABLE} --quiet --nox11 --sha256 --noprogress
            --tar-extra "--owner=0 --group=0 --numeric-owner"
            ${stage} ${R_OUTPUT} "Tessmark report component 6.8" ./install.sh
    DEPENDS ${R_PLUGIN} tessreport-check ${here}/install.sh
    COMMENT "Building report-component installer ${R_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${R_OUTPUT})
endfunction()
