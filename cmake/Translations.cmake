# The user's texts: English in the source (Chinese where the program's own Chinese texts stand
# as they are), translated by the Qt Linguist catalogs in i18n/. Each catalog is compiled to a
# .qm file embedded under :/i18n/ in the library named here, so every executable that links it
# carries it. `cmake --build build --target update_translations` brings the .ts files up to date
# with the sources; the test translations_complete fails while an English text has no Chinese.
find_package(Qt6 6.4 REQUIRED COMPONENTS LinguistTools)

function(tessmark_catalog target name)
  set(sources)
  set(dirs)
  foreach(dir IN LISTS ARGN)
    list(APPEND dirs ${PROJECT_SOURCE_DIR}/${dir})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp
                                              ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  set(ts ${PROJECT_SOURCE_DIR}/i18n/${name}_zh_CN.ts)
  # Our own folders only: lupdate reading the system's headers (Boost) takes minutes.
  qt_add_translations(${target} TS_FILES ${ts} SOURCES ${sources} INCLUDE_DIRECTORIES ${dirs}
                      RESOURCE_PREFIX /i18n LUPDATE_OPTIONS -no-obsolete -locations none)
  # The sources and the catalog, for the test that runs lupdate on them.
  list(TRANSFORM dirs PREPEND "-I" OUTPUT_VARIABLE includes)
  list(JOIN sources "\n" lines)
  list(JOIN includes "\n" include_lines)
  file(WRITE ${CMAKE_BINARY_DIR}/i18n/${name}.lst "${include_lines}\n${lines}\n")
  set_property(GLOBAL APPEND PROPERTY TESSMARK_CATALOGS ${ts})
endfunction()

tessmark_catalog(tessreport_core tessreport report)
# In the library every program links, so tessmark-sign speaks it too.
tessmark_catalog(tessmark_common tessmark app ui data deploy production common tools/sign)
tessmark_catalog(tessmark_print_service tessmark_print tools/print)
