#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the whole suite a second time with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs it. Any sanitizer report fails the run; only leaks inside system
# libraries are suppressed (tools/lsan.supp).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
"$here/tools/setup.sh" >/dev/null

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# -O1 keeps the instrumented suite quick; -g1 gives function names and lines at less cost.
flags="-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
cmake --build build-asan -j2

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
# The tests that listen to a real sound server measure timing to the millisecond, which the
# instrumentation slows down; they run in the plain suite, which tools/test.sh runs first.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error \
  --exclude-regex '^(metronome_sound|player_sound|recording_sound)$' "$@"
