#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the whole suite a second time in build-qt/ without the sound server's client library and
# without GStreamer (TAKTSTUBE_WITH_PULSE=OFF, TAKTSTUBE_WITH_GSTREAMER=OFF), as on a desktop that
# offers nothing but Qt, and runs it there. The sound tests still hear what plays through their
# private PulseAudio server, which Qt's own audio output reaches.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
"$here/tools/setup.sh" >/dev/null

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
if [ ! -f build-qt/build.ninja ]; then
  cmake -S . -B build-qt -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAKTSTUBE_WITH_PULSE=OFF -DTAKTSTUBE_WITH_GSTREAMER=OFF >/dev/null
fi
cmake --build build-qt -j2
cd build-qt
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error "$@"
