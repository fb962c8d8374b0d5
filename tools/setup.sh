#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs everything Taktstube needs on Debian 12 and builds it. Safe to run again:
# every step is skipped when its result is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-svg-dev libgl-dev qt6-multimedia-dev qt6-pdf-dev qt6-translations-l10n
  libsqlite3-dev libicu-dev libsndfile1-dev libpulse-dev libaubio-dev
  fonts-noto-core fonts-dejavu-core fonts-noto-color-emoji fonts-droid-fallback
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav libgstreamer1.0-dev
  libsoundtouch-dev
  pulseaudio pulseaudio-utils
  xvfb xauth
  desktop-file-utils appstream dpkg-dev file debhelper lintian
)
GREAT_VIBES_PACKAGE="@expo-google-fonts/great-vibes@0.4.1"

missing=()
for package in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
# npm fetches the banner font; machines that bring their own Node.js keep it.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The banner's script font comes from a pinned npm package, with its licence beside it.
if [ ! -f assets/GreatVibes-Regular.ttf ]; then
  workdir=$(mktemp -d)
  trap 'rm -rf "$workdir"' EXIT
  (cd "$workdir" && npm pack --silent "$GREAT_VIBES_PACKAGE" >/dev/null && tar xzf ./*.tgz)
  cp "$workdir/package/400Regular/GreatVibes_400Regular.ttf" assets/GreatVibes-Regular.ttf.part
  cp "$workdir/package/LICENSE_FONT" assets/GreatVibes-LICENSE.txt
  mv assets/GreatVibes-Regular.ttf.part assets/GreatVibes-Regular.ttf
fi

# Lets ccache reuse objects compiled in another checkout of the same sources.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build
