#!/bin/sh
# SPDX-License-Identifier: MIT
# LICENSE is there, and every source file, script and manual page names it
# in an SPDX line among its first two (a #! line may come first). The files
# are the project's own (cmake/source_files.cmake: what git tracks, or what
# an unpacked source package's MANIFEST lists), never those of a build tree
# inside the source folder, whatever its name.
# Usage: licence_test.sh CMAKE SOURCE_DIR
set -eu
cmake=$1
source=$2
name=licence_test
. "$(dirname "$0")/package_lib.sh"
if [ -e "$source/.git" ] && ! needs git; then finish "a git checkout"; fi
lists_its_files "$source" \
    || skip_without_file_list "$source" "which files are the project's is not known"
quietly "$cmake" -DSOURCE="$source" -DOUT="$scratch/files" -P "$source/cmake/source_files.cmake"
cd "$source"
status=0
[ -f LICENSE ] || { echo "licence_test: no LICENSE" >&2; status=1; }
checked=0
while IFS= read -r file; do
    case $file in
        *.cpp | *.hpp | *.l | *.cmake | *CMakeLists.txt | *.sh | *.py | *.1 | *.dict | tools/* | .ci/* \
        | *.js | *.html | *.css) ;;
        *) continue ;;
    esac
    [ -f "$file" ] || continue
    checked=$((checked + 1))
    head -n 2 "$file" | grep -q 'SPDX-License-Identifier: MIT' \
        || { echo "licence_test: no SPDX line at the head of $file" >&2; status=1; }
done <"$scratch/files"
[ "$checked" -gt 0 ] || fail "no source file listed"
[ "$status" -eq 0 ] || exit 1
echo "licence_test: $checked files name the licence"
