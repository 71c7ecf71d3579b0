#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the built tree into a scratch prefix and packs it as a .deb, then checks that a desktop
# would find the program, its menu entry, its icon and its AppStream data in both, that both
# programs answer, and that lintian finds nothing above info level in the .deb.
#
#   tst_packaging.sh BUILD_DIR SOURCE_DIR CMAKE CPACK APP_ID VERSION "ICON_SIZES"
set -euo pipefail

if [ $# -ne 7 ]; then
    echo "usage: $0 BUILD_DIR SOURCE_DIR CMAKE CPACK APP_ID VERSION ICON_SIZES" >&2
    exit 2
fi
build=$1 source=$2 cmake=$3 cpack=$4 id=$5 version=$6
read -r -a sizes <<<"${7//;/ }"

for tool in desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps dpkg-parsechangelog dpkg \
    file lintian; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (Debian packages desktop-file-utils appstream dpkg-dev file" \
            "lintian)"
        exit 77
    fi
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() {
    echo "PASS: $*"
}
# equal WHAT GOT WANT
equal() {
    if [ "$2" = "$3" ]; then
        pass "$1 is '$3'"
    else
        fail "$1 is '$2', not '$3'"
    fi
}
# check DESCRIPTION COMMAND...: runs the command, shows its output, and records the outcome.
check() {
    local what=$1 output
    shift
    if output=$("$@" 2>&1); then
        pass "$what"
    else
        fail "$what"
    fi
    [ -z "$output" ] || printf '%s\n' "$output" | sed 's/^/    /'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# What both the install and the .deb must hold besides the program, and nothing more. Under a
# prefix the program goes to bin/, which is on the PATH; the .deb keeps it where Debian keeps
# games.
shared=(
    "share/applications/$id.desktop"
    "share/doc/tavlinor/changelog.gz"
    "share/doc/tavlinor/copyright"
    "share/icons/hicolor/scalable/apps/$id.svg"
    "share/man/man6/tavlinor.6.gz"
    "share/metainfo/$id.metainfo.xml"
)
for size in "${sizes[@]}"; do
    shared+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
files_with() {
    printf '%s\n' "$1" "${shared[@]}" | LC_ALL=C sort
}

# same_files WHAT EXPECTED FOUND
same_files() {
    local label=$1 expected=$2 actual=$3
    if [ "$actual" = "$expected" ]; then
        pass "$label holds exactly the expected files"
    else
        fail "$label holds other files than expected (< expected, > found)"
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | grep '^[<>]' |
            sed 's/^/    /' || true
    fi
}

# answers WHAT PROGRAM: the program runs and tells its version, with no display.
answers() {
    local got
    got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$2" --version 2>&1) || true
    equal "$1 --version" "$got" "tavlinor $version"
}

# starts_from_menu WHAT ROOT PATH: the menu entry's command is a program under ROOT in one of the
# folders of PATH (":"-separated, relative to ROOT).
starts_from_menu() {
    local command folder found=
    command=$(desktop_value Exec "$2/share/applications/$id.desktop")
    IFS=: read -r -a folders <<<"$3"
    for folder in "${folders[@]}"; do
        if [ -x "$2/$folder/$command" ]; then
            found=$folder/$command
            break
        fi
    done
    if [ -n "$found" ]; then
        pass "$1: the menu entry's '$command' is $found, on the PATH"
    else
        fail "$1: the menu entry's '$command' is in none of ${3//:/, }"
    fi
}

# First key=value of the [Desktop Entry] group.
desktop_value() {
    sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$1"'=//p}' "$2" | head -n 1
}

echo "== cmake --install into a scratch prefix"
prefix=$scratch/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    sed 's/^/    /' "$scratch/install.log"
    echo "FAIL: cmake --install $build"
    exit 1
fi
same_files "the install" "$(files_with bin/tavlinor)" \
    "$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)"

if [ -x "$prefix/bin/tavlinor" ] && file -b "$prefix/bin/tavlinor" | grep -q '^ELF .*executable'; then
    pass "bin/tavlinor is an executable program"
else
    fail "bin/tavlinor is not an executable program: $(file -b "$prefix/bin/tavlinor" 2>&1)"
fi
answers "the installed program" "$prefix/bin/tavlinor"
starts_from_menu "the install" "$prefix" bin

desktop=$prefix/share/applications/$id.desktop
if [ -f "$desktop" ]; then
    check "desktop-file-validate accepts the menu entry" desktop-file-validate "$desktop"
    while IFS='|' read -r key want; do
        equal "menu entry ${key//\\/}" "$(desktop_value "$key" "$desktop")" "$want"
    done <<EOF
Type|Application
Name|Tavlinor
Comment|Five in a row over the network
Comment\[ru\]|Сетевые крестики-нолики
Categories|Game;BoardGame;
Exec|tavlinor
Icon|$id
Terminal|false
EOF
fi

# The icon the entry names has to be the one installed, in every size.
svg=$prefix/share/icons/hicolor/scalable/apps/$id.svg
if [ -f "$svg" ]; then
    if file -b "$svg" | grep -q 'SVG'; then
        pass "the scalable icon is an SVG picture"
    else
        fail "the scalable icon is not an SVG picture: $(file -b "$svg")"
    fi
    # Every mark colour of the board tiles shows in the icon.
    for tile in tile1_nought tile2_cross tile4_cross_last; do
        colour=$(sed -n 's/^"o c \(#[0-9A-Fa-f]\{6\}\)",$/\1/p' "$source/resources/tiles/$tile.xpm")
        if [ -n "$colour" ] && grep -qi "fill=\"$colour\"" "$svg"; then
            pass "the icon draws in the colour of $tile ($colour)"
        else
            fail "the icon lacks the mark colour '$colour' of $tile"
        fi
    done
fi
for size in "${sizes[@]}"; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$png" ] || continue
    if file -b "$png" | grep -q "^PNG image data, $size x $size,"; then
        pass "the ${size}x${size} icon is a PNG of that size"
    else
        fail "the ${size}x${size} icon is $(file -b "$png")"
    fi
done

metainfo=$prefix/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
    check "appstreamcli validate accepts the AppStream data" \
        appstreamcli validate --no-net --strict "$metainfo"
    tag() {
        sed -n "s|^ *<$1>\(.*\)</$1> *\$|\1|p" "$metainfo" | head -n 1
    }
    equal "AppStream id" "$(tag id)" "$id"
    equal "AppStream launchable" \
        "$(sed -n 's|^ *<launchable type="desktop-id">\(.*\)</launchable>$|\1|p' "$metainfo")" \
        "$id.desktop"
    equal "the newest AppStream release (the project's version)" \
        "$(sed -n 's|^ *<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)" "$version"
fi

echo "== cpack -G DEB"
if [ ! -f "$build/CPackConfig.cmake" ]; then
    fail "$build/CPackConfig.cmake is missing"
    exit 1
fi
# In the scratch folder, so parallel runs and a cpack in the build folder do not meet.
if ! (cd "$scratch" && "$cpack" -G DEB -B "$scratch/deb" --config "$build/CPackConfig.cmake") \
    >"$scratch/cpack.log" 2>&1; then
    sed 's/^/    /' "$scratch/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$scratch/deb/tavlinor_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
    echo "FAIL: no $(basename "$deb"); cpack made: $(cd "$scratch/deb" && ls -- *.deb 2>/dev/null)"
    exit 1
fi
pass "cpack made $(basename "$deb")"

same_files "the .deb" "$(files_with games/tavlinor)" "$(dpkg-deb -c "$deb" |
    awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
answers "the packaged program" "$root/usr/games/tavlinor"
# The folders Debian puts on a user's PATH, the desktop session's included.
starts_from_menu "the .deb" "$root/usr" "local/bin:bin:local/games:games"

# Debian's documentation: the licence in the machine-readable format, the same terms as LICENSE,
# and a changelog whose newest entry is this version.
copyright=$root/usr/share/doc/tavlinor/copyright
equal "copyright format" "$(head -n 1 "$copyright")" \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
# The text is the body of the stand-alone licence paragraph, the second one naming it.
if diff <(awk '/^License: Expat$/ { n++; next } n == 2' "$copyright" | sed 's/^ //; s/^\.$//') \
    <(sed -n '/^Permission/,$p' "$source/LICENSE") >/dev/null; then
    pass "the copyright file holds the terms of LICENSE"
else
    fail "the copyright file's licence differs from LICENSE"
fi
gzip -dc "$root/usr/share/doc/tavlinor/changelog.gz" >"$scratch/changelog"
equal "the changelog's newest version" "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" \
    "$version"

# Anything above info level fails; lintian warns on its own when run as root.
lintian_output=$(lintian --pedantic -I -E "$deb" 2>&1 | grep -v 'running with root privileges') || true
[ -z "$lintian_output" ] || printf '%s\n' "$lintian_output" | sed 's/^/    /'
if printf '%s\n' "$lintian_output" | grep -Eq '^[EW]: '; then
    fail "lintian reports errors or warnings"
else
    pass "lintian reports nothing above info level"
fi

while IFS='|' read -r field want; do
    equal ".deb $field" "$(dpkg-deb -f "$deb" "$field")" "$want"
done <<EOF
Package|tavlinor
Version|$version
Architecture|$arch
Section|games
Maintainer|Tavlinor developers <tavlinor@example.org>
Recommends|avahi-daemon, libnss-mdns
EOF

equal ".deb summary" "$(dpkg-deb -f "$deb" Description | head -n 1)" \
    "Five in a row over the network"

depends=$(dpkg-deb -f "$deb" Depends)
echo "    Depends: $depends"
# The font the window's layout is measured for, the proportional sans-serif fontconfig gives the
# dialogs and boxes (which without it would fall to Liberation Mono), and the home router's
# libraries, UPnP and NAT-PMP.
for dep in fonts-liberation2 fonts-dejavu-core libminiupnpc17 libnatpmp1; do
    if printf '%s\n' "$depends" | tr ',' '\n' | grep -Eq "^ *$dep( |$)"; then
        pass ".deb depends on $dep"
    else
        fail ".deb does not depend on $dep"
    fi
done
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6; do
    # dpkg-shlibdeps writes each one with the lowest version the binary needs.
    if printf '%s\n' "$depends" | tr ',' '\n' | grep -Eq "^ *$lib \(>= 6\.[0-9]"; then
        pass ".deb depends on $lib"
    else
        fail ".deb does not depend on $lib with a version"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all packaging checks passed"
