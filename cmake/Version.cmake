# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop id (desktop entry, icon, AppStream id, the window's app id)
# and the project version as a header for the code that shows it: target
# sonavell_version, an include of "sonavell/version.h".
set(SONAVELL_APP_ID org.sonavell.Sonavell)
set(sonavell_generated ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${sonavell_generated}/sonavell/version.h @ONLY)
add_library(sonavell_version INTERFACE)
target_include_directories(sonavell_version INTERFACE ${sonavell_generated})
