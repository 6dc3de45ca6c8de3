# Installing, and the Debian package (`make deb`). Two layouts of the same
# files, as two install components:
# - the default one (`make install`, `cmake --install`): the program in bin/,
#   its assets in share/borer, the window module in lib/borer;
# - `debian`, installed only when named, the one the package holds, laid out as
#   Debian's own games are: the program in games/, its assets in
#   share/games/borer (the program looks there, beside share/borer), the window
#   module in lib/games/borer.
# Both carry a menu entry with the icon borer_icon draws, a manual page in
# section 6, the copyright file and the changelog where Debian keeps them.
# The package is made from the build it is run in (RelWithDebInfo: -O2 -g, as
# Debian builds), its binaries stripped; its run-time needs are declared: what
# the libraries it links say (dpkg-shlibdeps), the font the window loads from
# the system and an OpenGL library, and libcurl, which the program opens on its
# first request (platform/internal/CurlLibrary.h) so no link names it; gnuplot for the
# lab's charts is recommended.
include(GNUInstallDirs)

# The manual page and the changelog, compressed as Debian wants them (gzip -9n:
# no name or time stamp, so the same input gives the same bytes).
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/borer.6 ${PACKAGING_OUT}/borer.6 @ONLY)
configure_file(packaging/changelog.in ${PACKAGING_OUT}/changelog @ONLY)
set(PACKAGING_FILES ${PACKAGING_OUT}/borer.6.gz ${PACKAGING_OUT}/changelog.gz)
foreach(file borer.6 changelog)
  add_custom_command(OUTPUT ${PACKAGING_OUT}/${file}.gz
    COMMAND gzip -9nc ${PACKAGING_OUT}/${file} > ${PACKAGING_OUT}/${file}.gz
    DEPENDS ${PACKAGING_OUT}/${file} VERBATIM)
endforeach()

# The menu entry's icon in the usual sizes, drawn by our own tool.
set(BORER_ICON_SIZES 32 48 64 128 256)
if(TARGET borer_icon)
  foreach(size ${BORER_ICON_SIZES})
    set(icon ${PACKAGING_OUT}/icons/${size}x${size}/borer.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_OUT}/icons/${size}x${size}
      COMMAND borer_icon ${size} ${icon}
      DEPENDS borer_icon VERBATIM)
    list(APPEND PACKAGING_FILES ${icon})
  endforeach()
endif()
add_custom_target(borer_package_files ALL DEPENDS ${PACKAGING_FILES})

# One layout: its COMPONENT, then where the program, the window module and the
# assets go (the rest goes where both layouts keep it); EXCLUDE_FROM_ALL for one
# installed only when named.
function(borer_install_layout component bindir moduledir assetsdir)
  set(only ${ARGN})
  install(TARGETS borer RUNTIME DESTINATION ${bindir} COMPONENT ${component} ${only})
  # The window module, where the program looks for it (app/cli/WindowModule.h): a
  # private library, not on the loader's path, read-only as libraries are.
  if(TARGET borer_window)
    install(TARGETS borer_window LIBRARY DESTINATION ${moduledir} COMPONENT ${component} ${only}
      PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  install(DIRECTORY assets/ DESTINATION ${assetsdir} COMPONENT ${component} ${only})
  install(FILES ${PACKAGING_OUT}/borer.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT ${component} ${only})
  install(FILES packaging/copyright ${PACKAGING_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT ${component} ${only})
  if(TARGET borer_icon)
    foreach(size ${BORER_ICON_SIZES})
      install(FILES ${PACKAGING_OUT}/icons/${size}x${size}/borer.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT ${component} ${only})
    endforeach()
    install(FILES packaging/borer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
      COMPONENT ${component} ${only})
  endif()
endfunction()
borer_install_layout(program ${CMAKE_INSTALL_BINDIR} lib/borer ${CMAKE_INSTALL_DATADIR}/borer)
borer_install_layout(debian games lib/games/borer ${CMAKE_INSTALL_DATADIR}/games/borer EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME borer)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Borer developers <borer@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "idle game: a tunnel-boring machine digs an endless tunnel")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A tunnel-boring machine digs an endless tunnel, layer after layer. Every\n"
  "dug layer pays money, and money buys three machine upgrades: speed, refine\n"
  "and extraction. Progress is saved the moment it changes. The program also\n"
  "simulates the game headless (borer sim) and runs balance sweeps over\n"
  "settings and buying strategies (borer sweep, plot, report).")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1, libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox, libgl1-mesa-dri, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The package holds the Debian layout alone, as one package named borer.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
