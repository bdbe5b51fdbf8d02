# tessmark_product_sources(<var>): every file a shipped build is made from, that is every file
# of the source tree outside the tests, benchmarks, documentation, scripts and build folders,
# plus the top-level CMakeLists.txt. The folders are found, not listed, so a new one counts
# without anyone remembering it here. New files enter the build through a changed
# CMakeLists.txt or a CONFIGURE_DEPENDS glob, either of which configures again and so globs
# again here.
function(tessmark_product_sources out)
  set(files ${PROJECT_SOURCE_DIR}/CMakeLists.txt)
  file(GLOB entries LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/*)
  foreach(entry IN LISTS entries)
    get_filename_component(name ${entry} NAME)
    if(NOT IS_DIRECTORY ${entry} OR name MATCHES "^(tests|bench|docs|scripts|build.*|out|\\..*)$"
       OR entry STREQUAL PROJECT_BINARY_DIR OR EXISTS ${entry}/CMakeCache.txt)
      continue()
    endif()
    file(GLOB_RECURSE found ${entry}/*)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
