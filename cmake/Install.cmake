# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` of the desktop program: the single-file executable, its
# desktop entry, icons, AppStream metadata and man page, under the usual
# prefix layout (-DCMAKE_INSTALL_PREFIX=/usr, DESTDIR for staging).
include(GNUInstallDirs)
# Folders made by the install are 0755 whatever the installer's umask, as
# the files' own rules give their modes: a package built under umask 077
# would otherwise install folders nobody else may read.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(SONAVELL_HOMEPAGE "https://sonavell.example.org" CACHE STRING
    "The project's web address; the AppStream screenshots are its docs/ pictures")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

configure_file(${packaging}/${SONAVELL_APP_ID}.metainfo.xml.in
               ${packaging_out}/${SONAVELL_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging}/sonavell.1.in ${packaging_out}/sonavell.1 @ONLY)
# Compressed, as Debian installs man pages; -n keeps the file the same from
# build to build.
add_custom_command(OUTPUT ${packaging_out}/sonavell.1.gz
  COMMAND gzip -9 -n -c ${packaging_out}/sonavell.1 > ${packaging_out}/sonavell.1.gz
  DEPENDS ${packaging_out}/sonavell.1)

# The licence and the changelog, where Debian keeps them: the source
# package's own machine-readable copyright file, and its changelog
# compressed without a time stamp so that the file is the same from build
# to build.
set(sonavell_docdir ${CMAKE_INSTALL_DATADIR}/doc/sonavell)
add_custom_command(OUTPUT ${packaging_out}/changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/debian/changelog > ${packaging_out}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog)

# The PNG icon sizes are rendered from the one SVG source.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(sonavell_icon_sizes 16 24 32 48 64 128 256 512)
set(sonavell_icon_pngs)
foreach(size ${sonavell_icon_sizes})
  set(png ${packaging_out}/icons/${size}/${SONAVELL_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${packaging}/${SONAVELL_APP_ID}.svg
    DEPENDS ${packaging}/${SONAVELL_APP_ID}.svg
    VERBATIM)
  list(APPEND sonavell_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(sonavell_installed_files ALL DEPENDS ${sonavell_icon_pngs} ${packaging_out}/sonavell.1.gz
  ${packaging_out}/changelog.gz)

# install(PROGRAMS) copies the file byte for byte: no RPATH rewriting and no
# stripping, either of which would cut off or move the payload appended to it.
if(TARGET sonavell_program)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/sonavell DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${packaging}/${SONAVELL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/${SONAVELL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging_out}/${SONAVELL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_out}/sonavell.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A debhelper build leaves these to dh_installdocs and dh_installchangelogs.
option(SONAVELL_INSTALL_DOCS "Install the copyright file and the changelog" ON)
if(SONAVELL_INSTALL_DOCS)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${packaging_out}/changelog.gz
          DESTINATION ${sonavell_docdir})
endif()
