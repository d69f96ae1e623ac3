#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Sonavell builds, tests and runs with, when any is
# missing. Costs one dpkg-query when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-translations-l10n libsdl2-dev libkissfft-dev libsndfile1-dev libpulse-dev libpipewire-0.3-dev libspeexdsp-dev zlib1g-dev libx11-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei
  xvfb xauth x11-utils xdotool xclip pulseaudio pulseaudio-utils sox
  pipewire pipewire-pulse wireplumber dbus weston qt6-wayland
  at-spi2-core python3-pyatspi
  clang libclang-rt-14-dev
  librsvg2-bin dpkg-dev desktop-file-utils appstream lintian file
  dwz llvm debhelper debootstrap reuse licensecheck ccache
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Sonavell needs these packages. Run, then try again:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
