#!/usr/bin/env bash
# A fresh `cmake --install` into a temporary prefix: exactly the expected files, a desktop entry
# and metainfo that the freedesktop validators accept, icons of the sizes their folders name, the
# sample world as in the sources, and a program that runs from there.
# Usage: installed_tree.sh <build dir> <source dir> <version>
set -u
build="$(realpath "$1")"
source_dir="$(realpath "$2")"
version="$3"
source "$(dirname "$0")/lib.sh"
command -v desktop-file-validate >/dev/null || skip "no desktop-file-validate (desktop-file-utils)"
command -v appstreamcli >/dev/null || skip "no appstreamcli (appstream)"

prefix="$scratch/prefix with space"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; exit 1; }

id=org.skarnel.Skarnel
expected="bin/skarnel
share/applications/$id.desktop
share/doc/skarnel/LICENSE
share/doc/skarnel/changelog.gz
share/doc/skarnel/copyright
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/22x22/apps/$id.png
share/icons/hicolor/24x24/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/skarnel.1.gz
share/metainfo/$id.metainfo.xml
share/skarnel/sample/bigmap.jpg
share/skarnel/sample/mwmain.gdb"
actual="$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "installed files differ:
$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual"))"

desktop="$prefix/share/applications/$id.desktop"
desktop-file-validate "$desktop" >"$scratch/dfv.log" 2>&1 || fail "desktop-file-validate: $(cat "$scratch/dfv.log")"
grep -E '(error|warning):' "$scratch/dfv.log" && fail "desktop-file-validate warns"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$scratch/as.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$scratch/as.log")"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo has no release $version"
grep -qx "Icon=$id" "$desktop" || fail "desktop entry names another icon"
# Its command runs the installed program on the installed sample world.
grep -qx "Exec=\"$prefix/bin/skarnel\" \"$prefix/share/skarnel/sample\"" "$desktop" ||
    fail "desktop entry's command: $(grep '^Exec=' "$desktop")"

for png in "$prefix"/share/icons/hicolor/*x*/apps/"$id".png; do
    size="$(basename "$(dirname "$(dirname "$png")")")"
    file -b "$png" | grep -q "PNG image data, ${size/x/ x }, 8-bit/color RGBA" || fail "$png: $(file -b "$png")"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "icon is not SVG"
for file in bigmap.jpg mwmain.gdb; do
    cmp -s "$source_dir/sample/$file" "$prefix/share/skarnel/sample/$file" || fail "sample $file differs"
done
cmp -s "$source_dir/LICENSE" "$prefix/share/doc/skarnel/LICENSE" || fail "LICENSE differs"
zcat "$prefix/share/man/man1/skarnel.1.gz" | grep -q "^\.TH SKARNEL 1 .*skarnel $version" || fail "manual page of another version"
zcat "$prefix/share/doc/skarnel/changelog.gz" | head -n 1 | grep -q "^skarnel ($version)" || fail "changelog lacks $version"
grep -q "MIT License" "$prefix/share/doc/skarnel/LICENSE" || fail "LICENSE is not MIT"
[ "$(env -u DISPLAY "$prefix/bin/skarnel" --version)" = "skarnel $version" ] || fail "installed program's version"
finish
