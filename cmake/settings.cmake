# What every build of the repository compiles with, written once: the desktop
# build (CMakeLists.txt), the fuzz build (fuzz/), the browser build (web/) and
# the host's icon tool the browser build runs (web/icon/). Each build includes
# it right after its project(), before its first target, and says what is its
# own:
#   include(<repository>/cmake/settings.cmake)
#   borer_build_settings([DEFAULT_BUILD_TYPE type] [COMPILE_OPTIONS option...])
# The settings are the build folder's, not a target's: every target of the
# build, third-party code compiled here too, gets them (the imgui backends and
# stb's writer then silence their warnings with -w).
#
# BORER_ROOT: the repository, for the builds configured from a subfolder.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH BORER_ROOT)

# C++20 as the standard writes it, without the compiler's extensions.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
# compile_commands.json in every build folder, for editors and for comparing
# what two configurations compile.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(BORER_WERROR "Treat warnings as errors (the CI's builds set it)" OFF)

# The sanitizers of the sanitized build (BORER_SANITIZE) and of the fuzz
# targets, and how both report: a stack trace that walks, and the first
# undefined behaviour ends the run as a memory error does. A report names
# functions, files and lines, which is all the debug information it reads:
# line tables only (-g1) compile these builds about a fifth faster than full
# debug information.
set(BORER_SANITIZERS address,undefined)
set(BORER_SANITIZE_FLAGS -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)

# borer_build_settings([DEFAULT_BUILD_TYPE type] [COMPILE_OPTIONS option...]):
# the build type when the command line names none (RelWithDebInfo unless
# given); our warnings, then the build's own COMPILE_OPTIONS (its compiler's
# silenced warnings, say), and every warning an error with BORER_WERROR.
function(borer_build_settings)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DEFAULT_BUILD_TYPE" "COMPILE_OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "borer_build_settings: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_DEFAULT_BUILD_TYPE)
    set(arg_DEFAULT_BUILD_TYPE RelWithDebInfo)
  endif()
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE ${arg_DEFAULT_BUILD_TYPE} PARENT_SCOPE)
  endif()
  add_compile_options(-Wall -Wextra -Wpedantic ${arg_COMPILE_OPTIONS})
  if(BORER_WERROR)
    add_compile_options(-Werror)
  endif()
endfunction()
