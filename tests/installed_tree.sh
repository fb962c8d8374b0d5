#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks the tree as a desktop, a software centre
# and a user see it: the menu entry and the metadata pass their validators, the entry's icon is
# there in every size of the program's icon file, the licences are there, and the installed
# program starts. Where debhelper and lintian are installed, the same install step also becomes
# the Debian package as debian/ describes it, and lintian checks that.
#
#   installed_tree.sh <build folder> <source folder> <version> <application id> <metadata id>
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2") version=$3 id=$4 metainfo_id=$5

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$metainfo_id.metainfo.xml
[ -f "$desktop" ] || fail "no menu entry $desktop"
[ -f "$metainfo" ] || fail "no metadata $metainfo"

# Not even a hint (such as one about several main categories) is taken.
report=$(desktop-file-validate "$desktop") || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
report=$(appstreamcli validate --no-net --pedantic "$metainfo") || fail "appstreamcli: $report"
if grep -E '^[EWIP]:' <<<"$report"; then
  fail "appstreamcli validate --pedantic complains"
fi
grep -q "<id>$metainfo_id</id>" "$metainfo" || fail "the metadata is not $metainfo_id"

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
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" ||
  fail "the metadata names another licence"
# The source package's copyright file is the one the install step writes, word for word.
cmp -s "$docs/copyright" "$source/debian/copyright" ||
  fail "debian/copyright differs from the installed copyright (packaging/copyright.in)"

# The installed program, with its settings and data kept inside the prefix.
program=$prefix/bin/taktstube
[ -x "$program" ] || fail "no program $program"
export XDG_CONFIG_HOME=$prefix/config XDG_DATA_HOME=$prefix/data QT_QPA_PLATFORM=offscreen
[ "$("$program" --version)" = "Taktstube $version" ] || fail "--version prints something else"
"$program" --help | grep -q -- "--version" || fail "--help does not list --version"
"$program" --smoke-test --database "$prefix/probe/taktstube.db" || fail "the smoke test failed"
[ -s "$prefix/probe/taktstube.db" ] || fail "the smoke test left no database"

# A build instrumented by the sanitizers is no package anyone installs.
if readelf -d "$program" | grep -q 'libasan'; then
  echo "installed tree in order (no package check for an instrumented build)"
  exit 0
fi
if command -v lintian >/dev/null && command -v dh_gencontrol >/dev/null; then
  # debhelper's binary steps on a copy of debian/, with this build's install step where a
  # package build would compile and install.
  package=$prefix/package
  mkdir -p "$package"
  cp -r "$source/debian" "$package/debian"
  set +e
  (
    set -e
    cd "$package"
    export DEB_BUILD_OPTIONS="noautodbgsym nocheck"
    # dh's own sequence from dh_prep on, as debian/rules would run it.
    dh binary --no-act | sed -n 's/^ *//; /^dh_prep/,$p' | while read -r step; do
      case $step in
        dh_auto_install*) DESTDIR=$package/debian/taktstube cmake --install "$build" --prefix /usr ;;
        dh_builddeb*) dh_builddeb --destdir="$package" ;;
        dh_testroot | dh_auto_*) ;;
        *) $step ;;
      esac
    done
  ) >"$prefix/package.log" 2>&1
  built=$?
  set -e
  [ "$built" -eq 0 ] || fail "debhelper could not build the package: $(cat "$prefix/package.log")"
  deb=$(echo "$package"/taktstube_*.deb)
  [ -f "$deb" ] || fail "no package in $package"
  # This build is not linked with dpkg-buildflags as dpkg-buildpackage links the package, so
  # the lack of immediate binding is expected here and nowhere else.
  report=$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic \
    --suppress-tags hardening-no-bindnow "$deb") ||
    fail "lintian: $report"
  [ -z "$report" ] || fail "lintian: $report"
fi
echo "installed tree in order"
