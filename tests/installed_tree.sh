#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks the tree as a desktop, a software centre
# and a user see it: the menu entry and the metadata pass their validators, the entry's icon is
# there in every size of the program's icon file, the licences are there, and the installed
# program starts.
#
#   installed_tree.sh <build folder> <source folder> <version> <application id>
set -euo pipefail
build=$1 source=$2 version=$3 id=$4

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$desktop" ] || fail "no menu entry $desktop"
[ -f "$metainfo" ] || fail "no metadata $metainfo"

# The validator passes hints (such as several main categories) but we take no warning.
report=$(desktop-file-validate "$desktop") || fail "desktop-file-validate: $report"
if grep -E '(error|warning):' <<<"$report"; then
  fail "desktop-file-validate complains"
fi
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"

# The entry, its icon and its metadata must name each other.
grep -qx "Icon=$id" "$desktop" || fail "Icon= does not name $id"
grep -qx "Exec=taktstube" "$desktop" || fail "Exec= does not start taktstube"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not launch $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata lacks release $version"

# Every size the icon file holds becomes a theme icon of exactly that size.
byte() { od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' '; }
ico=$source/assets/taktstube.ico
count=$(($(byte "$ico" 4) + 256 * $(byte "$ico" 5)))
[ "$count" -gt 0 ] || fail "the icon file holds no picture"
for ((index = 0; index < count; ++index)); do
  size=$(byte "$ico" $((6 + 16 * index)))
  [ "$size" -eq 0 ] && size=256
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "no icon of size $size: $png"
  read -r width height < <(od -An -tu4 --endian=big -j 16 -N 8 "$png")
  [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] ||
    fail "$png is ${width}x${height}, not ${size}x${size}"
done

docs=$prefix/share/doc/taktstube
grep -q "SIL Open Font License" "$docs/GreatVibes-LICENSE.txt" || fail "no font licence in $docs"
grep -q "^License: OFL-1.1" "$docs/copyright" || fail "no font licence in $docs/copyright"

# The installed program, with its settings and data kept inside the prefix.
program=$prefix/bin/taktstube
[ -x "$program" ] || fail "no program $program"
export XDG_CONFIG_HOME=$prefix/config XDG_DATA_HOME=$prefix/data QT_QPA_PLATFORM=offscreen
[ "$("$program" --version)" = "Taktstube $version" ] || fail "--version prints something else"
"$program" --help | grep -q -- "--version" || fail "--help does not list --version"
"$program" --smoke-test --database "$prefix/probe/taktstube.db" || fail "the smoke test failed"
[ -s "$prefix/probe/taktstube.db" ] || fail "the smoke test left no database"
echo "installed tree in order"
