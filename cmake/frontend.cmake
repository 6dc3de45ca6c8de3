# The window front end: borer_front (FRONT_SRC, the SDL window WINDOW_SRC, and
# Dear ImGui's SDL2 and OpenGL3 backends compiled from the Debian package's
# examples folder) and its tests, front_tests.
find_package(OpenGL REQUIRED)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

# The backends ship as sources beside the package's documentation.
find_path(IMGUI_BACKENDS_DIR imgui_impl_sdl.cpp
  PATHS /usr/share/doc/libimgui-dev/examples/backends
  NO_DEFAULT_PATH)
if(NOT IMGUI_BACKENDS_DIR)
  message(FATAL_ERROR "Dear ImGui's backend sources (imgui_impl_sdl.cpp, imgui_impl_opengl3.cpp) were not found; "
                      "install libimgui-dev or configure with -DBORER_FRONTEND=OFF")
endif()
# Their headers sit in the include folder's backends/ subfolder.
find_path(IMGUI_BACKEND_HEADERS imgui_impl_sdl.h PATH_SUFFIXES imgui/backends REQUIRED)

add_library(borer_imgui_backends STATIC
  ${IMGUI_BACKENDS_DIR}/imgui_impl_sdl.cpp
  ${IMGUI_BACKENDS_DIR}/imgui_impl_opengl3.cpp)
target_include_directories(borer_imgui_backends PUBLIC ${IMGUI_BACKEND_HEADERS})
target_link_libraries(borer_imgui_backends PUBLIC PkgConfig::IMGUI PkgConfig::SDL2 OpenGL::GL ${CMAKE_DL_LIBS})
# Third-party code: its warnings are not ours to fix.
target_compile_options(borer_imgui_backends PRIVATE -w)

add_library(borer_front STATIC ${FRONT_SRC} ${WINDOW_SRC})
# It is compiled against the program's headers but does not link the program's
# libraries: in the module they are the program's own (borer exports them).
# Whoever links borer_front into a program of its own links borer_app too.
target_include_directories(borer_front PUBLIC $<TARGET_PROPERTY:borer_app,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(borer_front PUBLIC $<TARGET_PROPERTY:borer_app,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(borer_front PUBLIC borer_imgui_backends PkgConfig::STB PkgConfig::SDL2 OpenGL::GL)
set_target_properties(borer_front borer_imgui_backends PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The window module `borer play` opens (app/cli/WindowModule.h), beside the program
# in the build tree. Only its entry point is exported.
add_library(borer_window MODULE app/front/WindowModuleEntry.cpp)
target_link_libraries(borer_window PRIVATE borer_front)
set_target_properties(borer_window PROPERTIES
  PREFIX "" OUTPUT_NAME borer-window
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The app's icon as PNG files, for packages and the page's manifest.
include(${CMAKE_SOURCE_DIR}/cmake/icon.cmake)

# --- tests: offscreen rendering, no display needed ----------------------------
borer_test(front_tests
  SOURCES
    tests/app/front/ConsentFrontTest.cpp
    tests/app/front/FramePacerTest.cpp
    tests/app/front/GameFrontTest.cpp
    tests/app/front/IconTest.cpp
    tests/app/front/ScreenShapeTest.cpp
    tests/app/front/PlayTest.cpp
    tests/app/front/MomentsTest.cpp
    tests/app/front/QualityStepTest.cpp
    tests/app/front/RendererTest.cpp
    tests/app/front/TouchTest.cpp
    tests/app/front/UiTest.cpp
  LIBRARIES borer_front borer_app PkgConfig::HTTPLIB
  # The tests choose SDL's offscreen driver themselves; discovery only lists them.
  ENVIRONMENT SDL_VIDEODRIVER=offscreen)
target_compile_definitions(front_tests PRIVATE BORER_ICON_EXE="$<TARGET_FILE:borer_icon>")
add_dependencies(front_tests borer_icon)
