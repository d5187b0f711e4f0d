#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the source package and checks that it holds the project's files
# under one folder lolex-VERSION/ and nothing else (in a git checkout:
# exactly the files that git tracks), and that what it holds builds: it is
# unpacked in a scratch folder, configured without the tests, built, and
# the lolex built there narrates an example as its .out file says.
# Usage: source_package_test.sh CMAKE CPACK BUILD_DIR SOURCE_DIR VERSION GENERATOR
set -eu
cmake=$1
cpack=$2
build=$3
source=$4
version=$5
generator=$6
name=source_package_test
. "$(dirname "$0")/package_lib.sh"
top=lolex-$version

quietly "$cpack" --config "$build/CPackSourceConfig.cmake" -B "$scratch/package"
tarball=$scratch/package/$top.tar.gz
[ -f "$tarball" ] || fail "no $top.tar.gz: $(ls "$scratch/package")"

tar -tzf "$tarball" >"$scratch/entries"
if grep -v "^$top/" "$scratch/entries"; then fail "entries outside $top/ (above)"; fi
sed -n "s|^$top/||p" "$scratch/entries" | grep -v '/$' | grep . | LC_ALL=C sort >"$scratch/files"
if grep -E '^(build|corpus)/|(^|/)\.git(/|$)' "$scratch/files"; then
    fail "build trees, corpus or git files in the package (above)"
fi
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source" -c core.quotePath=false ls-files | while IFS= read -r name; do
        [ -e "$source/$name" ] && printf '%s\n' "$name"
    done | LC_ALL=C sort >"$scratch/tracked"
    diff "$scratch/tracked" "$scratch/files" >&2 \
        || fail "the package's files differ from git ls-files (< tracked only, > packaged only)"
fi

mkdir "$scratch/unpacked"
tar -xzf "$tarball" -C "$scratch/unpacked"
tree=$scratch/unpacked/$top
quietly "$cmake" -S "$tree" -B "$tree/build" -G "$generator" -DBUILD_TESTING=OFF
quietly "$cmake" --build "$tree/build"
"$tree/build/lolex" <"$tree/examples/hello.lol" >"$scratch/hello.out" \
    || fail "the lolex built from the package fails"
cmp "$scratch/hello.out" "$tree/examples/hello.out" || fail "the lolex built from the package narrates otherwise"
echo "source_package_test: $top.tar.gz: $(wc -l <"$scratch/files") files, builds and narrates"
