# borer_icon, the host tool that draws the app's icon into PNG files on the
# CPU (app/front/AppIcon.h): `borer_icon SIZE OUT.png`. It needs Dear ImGui
# and stb (Debian's libimgui-dev, libstb-dev) and no GPU or display.
# Included by the desktop build and by web/icon/ (the browser build runs the
# host's tool to make its manifest's icons). BORER_ROOT: the repository
# (cmake/settings.cmake).
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
add_executable(borer_icon
  ${BORER_ROOT}/app/front/IconMain.cpp
  ${BORER_ROOT}/app/front/AppIcon.cpp
  ${BORER_ROOT}/app/front/CpuRaster.cpp
  ${BORER_ROOT}/app/front/Icons.cpp)
target_include_directories(borer_icon PRIVATE ${BORER_ROOT})
target_link_libraries(borer_icon PRIVATE PkgConfig::IMGUI PkgConfig::STB)
