#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows package: `cpack -G ZIP` in a Windows build gives
# lolex-<version>-win64.zip, one folder that holds exactly lolex.exe, the
# licence, a README of its own, the changelog, an example and the HTML
# manual; lolex.exe needs no
# DLL beyond Windows' own, and, unpacked, it narrates an example.
# Usage: zip_test.sh CMAKE CPACK BUILD_DIR VERSION OBJDUMP SOURCE_DIR [EMULATOR...]
# with the cmake, cpack and objdump of the build, and the command that runs
# a Windows program here (wine; none on Windows itself).
set -eu
cmake=$1
cpack=$2
build=$3
version=$4
objdump=$5
source=$6
shift 6
name=zip_test
. "$(dirname "$0")/package_lib.sh"

packs "$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/package"
folder=lolex-$version-win64
zip=$scratch/package/$folder.zip
[ -f "$zip" ] || fail "no $folder.zip: $(ls "$scratch/package")"

listed=$(cd "$scratch" && "$cmake" -E tar tf "$zip" | sort | tr '\n' ' ')
expected="$folder/CHANGELOG.txt $folder/LICENSE.txt $folder/README.txt $folder/hello.lol $folder/lolex.exe $folder/lolex.html "
[ "$listed" = "$expected" ] || fail "the zip holds: $listed; expected: $expected"

mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && "$cmake" -E tar xf "$zip")
unpacked=$scratch/unpacked/$folder
for text in LICENSE CHANGELOG; do
    case $text in CHANGELOG) from=$text.md ;; *) from=$text ;; esac
    cmp -s "$source/$from" "$unpacked/$text.txt" || fail "$text.txt is not $from"
done
cmp -s "$source/examples/hello.lol" "$unpacked/hello.lol" || fail "hello.lol is not examples/hello.lol"

# The README is the zip's own: CR LF line ends, the version, and every file
# that it names (but those that a command writes, "> file") is in the zip.
readme=$unpacked/README.txt
[ "$(tr -cd '\n' <"$readme" | wc -c)" -gt 10 ] || fail "README.txt is not a README"
[ "$(tr -cd '\n' <"$readme" | wc -c)" = "$(tr -d '\n' <"$readme" | tr -cd '\r' | wc -c)" ] \
    && [ -z "$(sed -n '/\r$/!p' "$readme")" ] || fail "README.txt has a line end other than CR LF"
head -n 1 "$readme" | grep -q "lolex $version " || fail "README.txt does not name version $version"
named=$(sed 's/> *[^ ]*//g' "$readme" | grep -oE '[A-Za-z0-9_.-]+\.(exe|html|lol|txt|md|png)' | sort -u)
[ -n "$named" ] || fail "README.txt names no file"
for file in $named; do
    [ -f "$unpacked/$file" ] || fail "README.txt names $file, which the zip does not hold"
done
echo "$named" | grep -qx lolex.html || fail "README.txt does not name the manual, lolex.html"
grep -q "<title>LOLEX(1)</title>" "$unpacked/lolex.html" || fail "lolex.html is not the rendered manual"
grep -q "Enter String:" "$unpacked/lolex.html" || fail "lolex.html lacks the manual's text"

# Only Windows' own DLLs; and stripped, so no debugging sections.
dlls=$("$objdump" -p "$unpacked/lolex.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
for dll in $dlls; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
        kernel32.dll|msvcrt.dll|advapi32.dll|user32.dll|ucrtbase.dll|api-ms-win-*) ;;
        *) fail "lolex.exe needs $dll (all: $dlls)" ;;
    esac
done
if "$objdump" -h "$unpacked/lolex.exe" | grep -q '\.debug'; then fail "lolex.exe is not stripped"; fi

out=$("$@" "$unpacked/lolex.exe" < "$source/examples/hello.lol" | od -An -c)
[ "$out" = "$(od -An -c < "$source/examples/hello.out")" ] || fail "the unpacked lolex.exe does not narrate hello.lol"
echo "zip_test: $(basename "$zip") holds $listed; lolex.exe needs $dlls"
