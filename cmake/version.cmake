# `borer --version`'s text in any build of the program: app/cli/CommandLine.cpp
# compiled with the version given and with the commit's header, which
# cmake/commit.cmake rewrites at every build of `target` when the commit changed.
#   include(.../cmake/version.cmake)
#   borer_version_text(TARGET VERSION)
# BORER_VERSION: the project's version, the desktop build's project() and the
# browser build's text alike (the fuzz build names itself "fuzz").
set(BORER_VERSION 0.1.0)
function(borer_version_text target version)
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH root)
  set(generated ${CMAKE_BINARY_DIR}/generated)
  add_custom_target(${target}_commit
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DOUTPUT=${generated}/borer_commit.h -P ${root}/cmake/commit.cmake
    BYPRODUCTS ${generated}/borer_commit.h)
  add_dependencies(${target} ${target}_commit)
  set_source_files_properties(${root}/app/cli/CommandLine.cpp PROPERTIES
    INCLUDE_DIRECTORIES ${generated}
    COMPILE_DEFINITIONS BORER_VERSION="${version}")
endfunction()
