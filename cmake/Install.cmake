# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` of the desktop program: the single-file executable, its
# desktop entry, icons, AppStream metadata and man page, under the usual
# prefix layout (-DCMAKE_INSTALL_PREFIX=/usr, DESTDIR for staging).
include(GNUInstallDirs)

set(SONAVELL_HOMEPAGE "https://sonavell.example.org" CACHE STRING
    "The project's web address; the AppStream screenshots are its docs/ pictures")
set(SONAVELL_CONTACT "Sonavell <sonavell@example.org>" CACHE STRING
    "Who answers for the package: its maintainer, the changelog's signer")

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

# The licence and the changelog, where Debian keeps them: the changelog's
# entry for this version dated by the release, compressed without a time
# stamp so that the file is the same from build to build.
execute_process(COMMAND date -u -R -d ${SONAVELL_RELEASE_DATE}
  OUTPUT_VARIABLE SONAVELL_RELEASE_DATE_RFC2822 RESULT_VARIABLE date_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND date -u +%s -d ${SONAVELL_RELEASE_DATE}
  OUTPUT_VARIABLE sonavell_release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT date_result EQUAL 0)
  message(FATAL_ERROR "SONAVELL_RELEASE_DATE is not a date: ${SONAVELL_RELEASE_DATE}")
endif()
set(sonavell_docdir ${CMAKE_INSTALL_DATADIR}/doc/sonavell)
configure_file(${packaging}/copyright.in ${packaging_out}/copyright @ONLY)
configure_file(${packaging}/changelog.in ${packaging_out}/changelog @ONLY)
add_custom_command(OUTPUT ${packaging_out}/changelog.gz
  COMMAND gzip -9 -n -c ${packaging_out}/changelog > ${packaging_out}/changelog.gz
  DEPENDS ${packaging_out}/changelog)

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
install(FILES ${packaging_out}/copyright ${packaging_out}/changelog.gz DESTINATION ${sonavell_docdir})
