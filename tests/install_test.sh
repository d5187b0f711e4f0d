#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and packages it as a .deb, and
# checks that both hold the program and its manual page, that the installed
# program runs, and that the package does not depend on flex.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/lolex" ] || fail "no bin/lolex"
[ -f "$scratch/prefix/share/man/man1/lolex.1" ] || fail "no share/man/man1/lolex.1"
[ "$(printf 'HAI\n' | "$scratch/prefix/bin/lolex")" = "$(printf 'Enter String: \nProgram started')" ] \
    || fail "the installed lolex does not narrate"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb=$(ls "$scratch"/package/lolex_*.deb)
contents=$(dpkg-deb --contents "$deb")
echo "$contents" | grep -q ' ./usr/bin/lolex$' || fail "package lacks /usr/bin/lolex"
echo "$contents" | grep -q ' ./usr/share/man/man1/lolex.1$' || fail "package lacks the manual page"
if dpkg-deb -f "$deb" Depends | grep -q flex; then fail "package depends on flex"; fi
echo "install_test: installed and packaged: $(basename "$deb")"
