#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and packages it as a .deb, both
# under a umask of 077 as a careful packager's, and checks that both hold
# the program, its compressed manual page and the copyright and changelog
# files, that every folder they make is rwxr-xr-x all the same, that the
# installed program runs, that the install manifest lists what to remove, that the package's dependencies were computed
# (and do not include flex), and that lintian reports no error and no
# warning on it. What needs dpkg-deb, dpkg-shlibdeps or lintian is skipped
# when the tool is missing (package_lib.sh).
# Usage: install_test.sh CMAKE CPACK BUILD_DIR
# with the cmake and cpack that the build tree was configured with.
set -eu
cmake=$1
cpack=$2
build=$3
name=install_test
. "$(dirname "$0")/package_lib.sh"
umask 077

"$cmake" --install "$build" --prefix "$scratch/prefix/usr" >/dev/null
for file in bin/lolex share/man/man1/lolex.1.gz share/doc/lolex/copyright share/doc/lolex/changelog.gz; do
    [ -f "$scratch/prefix/usr/$file" ] || fail "no $file in the installed prefix"
done
[ "$(printf 'HAI\n' | "$scratch/prefix/usr/bin/lolex")" = "$(printf 'Enter String: \nProgram started')" ] \
    || fail "the installed lolex does not narrate"
# The prefix and every folder in it were made by the install.
if find "$scratch/prefix/usr" -type d ! -perm 0755 | grep .; then
    fail "folders made by the install are not rwxr-xr-x under umask 077 (above)"
fi
# The uninstall of docs/building.md: the install manifest lists every file installed.
xargs -d '\n' rm -f <"$build/install_manifest.txt"
if find "$scratch/prefix" ! -type d | grep .; then
    fail "files left after removing those of install_manifest.txt (above)"
fi

packs "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package"
deb=$(ls "$scratch"/package/lolex_*.deb)
if ! needs dpkg-deb; then
    finish "installed; $(basename "$deb") made"
    exit 0
fi
contents=$(dpkg-deb --contents "$deb")
for file in usr/bin/lolex usr/share/man/man1/lolex.1.gz usr/share/doc/lolex/copyright \
            usr/share/doc/lolex/changelog.gz; do
    echo "$contents" | grep -q " \./$file\$" || fail "package lacks /$file"
done
if echo "$contents" | grep '^d' | grep -v '^drwxr-xr-x '; then
    fail "folders in the package are not rwxr-xr-x under umask 077 (above)"
fi

# dpkg-shlibdeps (dpkg-dev) computes Depends; without it CPack quietly makes
# a package that depends on nothing.
depends=$(dpkg-deb -f "$deb" Depends)
if needs dpkg-shlibdeps; then
    echo "$depends" | grep -q 'libc6' || fail "package has no computed Depends: '$depends'"
fi
if echo "$depends" | grep -q flex; then fail "package depends on flex: $depends"; fi

if needs lintian; then
    # Information and pedantic tags are shown; an error or a warning fails,
    # and so does lintian failing to run.
    status=0
    lintian -I -E --pedantic --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || grep -E '^[EW]: ' "$scratch/lintian.log" >/dev/null; then
        cat "$scratch/lintian.log" >&2
        fail "lintian reports errors or warnings (status $status)"
    fi
    cat "$scratch/lintian.log"
fi
finish "installed and packaged: $(basename "$deb"); Depends: $depends"
