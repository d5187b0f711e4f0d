#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and packages it as a .deb, and
# checks that both hold the program, its compressed manual page and the
# copyright and changelog files, that the installed program runs, that the
# package's dependencies were computed (and do not include flex), and that
# lintian reports no error and no warning on it.
# Usage: install_test.sh CMAKE CPACK BUILD_DIR
# with the cmake and cpack that the build tree was configured with.
set -eu
cmake=$1
cpack=$2
build=$3
name=install_test
. "$(dirname "$0")/package_lib.sh"

"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/lolex share/man/man1/lolex.1.gz share/doc/lolex/copyright share/doc/lolex/changelog.gz; do
    [ -f "$scratch/prefix/$file" ] || fail "no $file in the installed prefix"
done
[ "$(printf 'HAI\n' | "$scratch/prefix/bin/lolex")" = "$(printf 'Enter String: \nProgram started')" ] \
    || fail "the installed lolex does not narrate"

quietly "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package"
deb=$(ls "$scratch"/package/lolex_*.deb)
contents=$(dpkg-deb --contents "$deb")
for file in usr/bin/lolex usr/share/man/man1/lolex.1.gz usr/share/doc/lolex/copyright \
            usr/share/doc/lolex/changelog.gz; do
    echo "$contents" | grep -q " \./$file\$" || fail "package lacks /$file"
done

# dpkg-shlibdeps (dpkg-dev) computes Depends; without it CPack quietly makes
# a package that depends on nothing.
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libc6' || fail "package has no computed Depends (is dpkg-shlibdeps installed?): '$depends'"
if echo "$depends" | grep -q flex; then fail "package depends on flex: $depends"; fi

command -v lintian >/dev/null || fail "lintian is not installed (tools/bootstrap installs it)"
# Information and pedantic tags are shown; an error or a warning fails, and
# so does lintian failing to run.
status=0
lintian -I -E --pedantic --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || grep -E '^[EW]: ' "$scratch/lintian.log" >/dev/null; then
    cat "$scratch/lintian.log" >&2
    fail "lintian reports errors or warnings (status $status)"
fi
cat "$scratch/lintian.log"
echo "install_test: installed and packaged: $(basename "$deb"); Depends: $depends"
