#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the source package and checks that it holds the project's files
# under one folder lolex-VERSION/ and nothing else (in a git checkout:
# exactly the files that git tracks, and the MANIFEST that lists them; in an
# unpacked source package: those of its MANIFEST), with rwxr-xr-x folders
# and rw-r--r-- files, rwxr-xr-x for the executables, under a umask of 077,
# and that what it holds builds: it is unpacked in a
# scratch folder, configured without the tests in a build folder inside it,
# built, and the lolex built there narrates an example as its .out file
# says. Then the package is made again as a packager makes it:
# - from the unpacked tree, whose files only their owner may read or run
#   (as under umask 077), in that build folder, with another build folder
#   beside it (`out`, holding a CMakeCache.txt) and a stray file: twice in
#   a row, so that the second run finds the first package in the build
#   folder;
# - from the package unpacked inside another git work tree, where git lists
#   nothing of it;
# and each time it must hold the same files, byte for byte, with the same
# executables. Without its
# MANIFEST, such a tree is no source package: cpack must fail.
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
umask 077
if [ -e "$source/.git" ] && ! needs git; then finish "a git checkout"; fi
if ! lists_its_files "$source"; then
    # An export (git archive, a forge's source download) lists none of its
    # files: cpack must stop and say so, rather than guess.
    if "$cpack" --config "$build/CPackSourceConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 \
       || [ -f "$scratch/package/$top.tar.gz" ]; then
        cat "$scratch/cpack.log" >&2
        fail "in a folder that lists none of its files, cpack made a package"
    fi
    tr '\n' ' ' <"$scratch/cpack.log" | tr -s ' ' \
        | grep -q "neither a git checkout of its own nor an unpacked source package" \
        || { cat "$scratch/cpack.log" >&2; fail "cpack stopped without saying why"; }
    skip_without_file_list "$source" "cpack stops there, as it must, and there is no package to check"
fi

# unpack TARBALL FOLDER: checks its entries and unpacks it into FOLDER;
# FOLDER.files lists its files.
unpack() {
    tar -tzvf "$1" >"$2.entries"
    if grep -v " $top/" "$2.entries"; then fail "entries outside $top/ (above)"; fi
    if grep '^d' "$2.entries" | grep -v '^drwxr-xr-x '; then
        fail "folders in the package are not rwxr-xr-x under umask 077 (above)"
    fi
    if grep -v '^d' "$2.entries" | grep -Ev '^-rw-r--r-- |^-rwxr-xr-x '; then
        fail "files in the package are neither rw-r--r-- nor rwxr-xr-x under umask 077 (above)"
    fi
    awk '/^-rwx/ { print $6 }' "$2.entries" | sed "s|^$top/||" | LC_ALL=C sort >"$2.executables"
    tar -tzf "$1" | sed -n "s|^$top/||p" | grep -v '/$' | grep . | LC_ALL=C sort >"$2.files"
    mkdir "$2"
    tar -xzf "$1" -C "$2"
}

# same TARBALL WHAT: TARBALL holds what the first package holds.
same() {
    unpack "$1" "$scratch/again"
    diff "$scratch/first.files" "$scratch/again.files" >&2 \
        || fail "$2: the package's files differ (< first package only, > this one only)"
    diff "$scratch/first.executables" "$scratch/again.executables" >&2 \
        || fail "$2: other files are executable (< in the first package only, > in this one only)"
    diff -r "$scratch/first/$top" "$scratch/again/$top" >&2 || fail "$2: the files' contents differ"
    rm -rf "$scratch/again" "$scratch/again.files" "$scratch/again.entries" "$scratch/again.executables"
}

packs "$cpack" --config "$build/CPackSourceConfig.cmake" -B "$scratch/package"
tarball=$scratch/package/$top.tar.gz
[ -f "$tarball" ] || fail "no $top.tar.gz: $(ls "$scratch/package")"
unpack "$tarball" "$scratch/first"
files=$scratch/first.files
if grep -E '^(build|corpus)/|(^|/)\.git(/|$)|CMakeCache\.txt|\.tar\.gz$' "$files"; then
    fail "build trees, packages, corpus or git files in the package (above)"
fi
LC_ALL=C sort "$scratch/first/$top/MANIFEST" | diff - "$files" >&2 \
    || fail "MANIFEST is not the list of the package's files (< MANIFEST only, > package only)"
if [ -e "$source/.git" ] && [ "$(cd "$source" && git rev-parse --show-toplevel)" = "$(cd "$source" && pwd -P)" ]; then
    { git -C "$source" -c core.quotePath=false ls-files | while IFS= read -r name; do
          [ -e "$source/$name" ] && printf '%s\n' "$name"
      done; echo MANIFEST; } | LC_ALL=C sort -u >"$scratch/tracked"
    diff "$scratch/tracked" "$files" >&2 \
        || fail "the package's files differ from git ls-files (< tracked only, > packaged only)"
    git -C "$source" -c core.quotePath=false ls-files -s | awk '$1 == "100755" { print $4 }' | LC_ALL=C sort \
        | diff - "$scratch/first.executables" >&2 \
        || fail "the package's executables differ from git's (< git only, > package only)"
else
    LC_ALL=C sort "$source/MANIFEST" | diff - "$files" >&2 \
        || fail "the package's files differ from the source's MANIFEST (< MANIFEST only, > packaged only)"
fi

# Unpacked, built in _b inside it, beside another build folder and a stray file.
mkdir "$scratch/unpacked"
tar -xzf "$tarball" -C "$scratch/unpacked"
tree=$scratch/unpacked/$top
quietly "$cmake" -S "$tree" -B "$tree/_b" -G "$generator" -DBUILD_TESTING=OFF
quietly "$cmake" --build "$tree/_b"
"$tree/_b/lolex" <"$tree/examples/hello.lol" >"$scratch/hello.out" \
    || fail "the lolex built from the package fails"
cmp "$scratch/hello.out" "$tree/examples/hello.out" || fail "the lolex built from the package narrates otherwise"
# Its files as they are after a checkout or an unpacking under umask 077.
chmod -R go= "$tree"
mkdir "$tree/out"
cp "$tree/_b/CMakeCache.txt" "$tree/out/"
echo "not the project's" >"$tree/stray.txt"
for run in first second; do
    (cd "$tree/_b" && quietly "$cpack" --config CPackSourceConfig.cmake)
    same "$tree/_b/$top.tar.gz" "made from the unpacked package, $run run"
done

# Unpacked inside another git work tree.
if needs git; then
    outer=$scratch/outer
    mkdir "$outer"
    git -C "$outer" init -q
    echo "a packaging repository" >"$outer/README"
    git -C "$outer" add README
    git -C "$outer" -c user.name=packager -c user.email=packager@example.org commit -q -m packaging
    tar -xzf "$tarball" -C "$outer"
    nested=$outer/$top
    quietly "$cmake" -S "$nested" -B "$nested/_b" -G "$generator" -DBUILD_TESTING=OFF
    (cd "$nested/_b" && quietly "$cpack" --config CPackSourceConfig.cmake)
    same "$nested/_b/$top.tar.gz" "made inside another git work tree"
    rm "$nested/MANIFEST" "$nested/_b/$top.tar.gz"
    if (cd "$nested/_b" && "$cpack" --config CPackSourceConfig.cmake) >"$scratch/cpack.log" 2>&1 \
       || [ -f "$nested/_b/$top.tar.gz" ]; then
        cat "$scratch/cpack.log" >&2
        fail "without its MANIFEST, inside another git work tree, cpack made a package"
    fi
fi
finish "$top.tar.gz: $(wc -l <"$files") files, builds and narrates, and is made again the same"
