# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in a build makes sonavell_<version>_<arch>.deb
# holding what `cmake --install` puts under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonavell)
set(CPACK_PACKAGE_VENDOR Sonavell)
set(CPACK_PACKAGE_CONTACT ${SONAVELL_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small desktop sound recorder")
set(CPACK_PACKAGE_DESCRIPTION
"Sonavell records sound from a capture device, a microphone or the
monitor of the computer's own output, at 8000 to 48000 Hz in 8-bit,
16-bit or 32-bit float samples, in two channels. It shows the elapsed
time, the sizes of the take and a live waveform or bar spectrum while it
records, can pause, monitor the input live and play the take back, and
saves it as a WAV file. Its texts are Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build strips the program before the runtime is appended; stripping it
# here would cut the payload off.
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SONAVELL_HOMEPAGE})
# The libraries the program needs are computed by one dpkg-shlibdeps run
# over the launcher and the window runtime inside its payload (see the
# project config file below), which no tool could find in the packed file.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# What the runtime loads without linking it, so no tool can compute it: Qt's
# platform plugins (xcb), and the font that stands in for the texts' typeface.
set(sonavell_loaded_at_run_time "qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# The control files as dpkg-deb would make them (0644, owned by root), and
# the folders 0755 whatever the builder's umask, so that every build makes
# the same archive.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Read by cpack when it packs: the computed library dependencies, and the
# time stamp of every file in the package.
if(TARGET sonavell_runtime)
  set(sonavell_cpack_config ${PROJECT_BINARY_DIR}/packaging/CPackProjectConfig.cmake)
  file(GENERATE OUTPUT ${sonavell_cpack_config} CONTENT
"set(sonavell_launcher_executable \"$<TARGET_FILE:sonavell_unpacked>\")
set(sonavell_runtime_library \"$<TARGET_FILE:sonavell_runtime>\")
set(sonavell_loaded_at_run_time \"${sonavell_loaded_at_run_time}\")
set(sonavell_source_dir \"${PROJECT_SOURCE_DIR}\")
set(sonavell_release_epoch \"${sonavell_release_epoch}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/RuntimeDepends.cmake\")
include(\"${PROJECT_SOURCE_DIR}/cmake/PackageDate.cmake\")
")
  set(CPACK_PROJECT_CONFIG_FILE ${sonavell_cpack_config})
endif()
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageArchive.cmake)

include(CPack)
