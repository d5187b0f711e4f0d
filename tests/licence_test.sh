#!/bin/sh
# SPDX-License-Identifier: MIT
# LICENSE is there, and every source file, script and manual page names it
# in an SPDX line among its first two (a #! line may come first).
# Usage: licence_test.sh SOURCE_DIR
set -eu
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files)
else
    files=$(find . -path ./build -prune -o -type f -print | sed 's|^\./||')
fi
status=0
[ -f LICENSE ] || { echo "licence_test: no LICENSE" >&2; status=1; }
for file in $files; do
    case $file in
        *.cpp | *.hpp | *.l | *.cmake | *CMakeLists.txt | *.sh | *.py | *.1 | *.dict | tools/* | .ci/* \
        | *.js | *.html | *.css) ;;
        *) continue ;;
    esac
    [ -f "$file" ] || continue
    head -n 2 "$file" | grep -q 'SPDX-License-Identifier: MIT' \
        || { echo "licence_test: no SPDX line at the head of $file" >&2; status=1; }
done
exit $status
