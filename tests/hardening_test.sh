#!/bin/sh
# SPDX-License-Identifier: MIT
# The hardening's _FORTIFY_SOURCE: -D_FORTIFY_SOURCE=2 on lolex's sources
# unless the user's flags set a level of their own (a packager's =3, in
# CMAKE_CXX_FLAGS or in the build type's flags) or undo it, which then
# stands. Each case configures a scratch build and reads the compile
# command of src/io.cpp.
# Usage: hardening_test.sh CMAKE SOURCE_DIR GENERATOR
set -eu
cmake=$1
source=$2
generator=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "hardening_test: $*" >&2; exit 1; }

# compile_command NAME [CACHE SETTING...]: the command that compiles io.cpp.
compile_command() {
    tree=$scratch/$1
    shift
    "$cmake" -S "$source" -B "$tree" -G "$generator" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$tree.log" 2>&1 || { cat "$tree.log" >&2; fail "configure failed: $*"; }
    grep '"command".*/lolex.dir/src/io.cpp' "$tree/compile_commands.json" || fail "no compile command for io.cpp"
}

# expect NAME WANTED UNWANTED [CACHE SETTING...]
expect() {
    name=$1 wanted=$2 unwanted=$3
    shift 3
    command=$(compile_command "$name" "$@")
    echo "$command" | grep -q -e "$wanted" || fail "$name: no $wanted in: $command"
    if [ -n "$unwanted" ] && echo "$command" | grep -q -e "$unwanted"; then fail "$name: $unwanted in: $command"; fi
    echo "$command" | grep -q -e "-fstack-protector-strong" || fail "$name: no stack protector in: $command"
}

expect default "-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2" ""
expect packager_level "-D_FORTIFY_SOURCE=3" "-D_FORTIFY_SOURCE=2" "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=3"
expect build_type_level "-D_FORTIFY_SOURCE=1" "-D_FORTIFY_SOURCE=2" \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -D_FORTIFY_SOURCE=1"
expect undone "-U_FORTIFY_SOURCE" "-D_FORTIFY_SOURCE" "-DCMAKE_CXX_FLAGS=-U_FORTIFY_SOURCE"
echo "hardening_test: the user's _FORTIFY_SOURCE stands; without one, level 2"
