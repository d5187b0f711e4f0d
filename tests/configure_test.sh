#!/bin/sh
# SPDX-License-Identifier: MIT
# Configuring without flex stops and names the package that has it. Two
# cases, each a scratch configure that must fail with the message: no flex
# to be found (CMake told to search none of the system's folders, with the
# compiler and the build program given, as on a machine without flex), and
# a FLEX_EXECUTABLE that does not exist.
# Usage: configure_test.sh CMAKE SOURCE_DIR GENERATOR MAKE_PROGRAM CXX_COMPILER
set -eu
cmake=$1
source=$2
generator=$3
make_program=$4
compiler=$5
name=configure_test
. "$(dirname "$0")/package_lib.sh"

# expect_no_flex NAME [CACHE SETTING...]
expect_no_flex() {
    case=$1
    shift
    if "$cmake" -S "$source" -B "$scratch/$case" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
        -DCMAKE_CXX_COMPILER="$compiler" -DBUILD_TESTING=OFF "$@" >"$scratch/$case.log" 2>&1; then
        cat "$scratch/$case.log" >&2
        fail "$case: configuring succeeded"
    fi
    grep -q "apt-get install flex" "$scratch/$case.log" \
        || { cat "$scratch/$case.log" >&2; fail "$case: the message does not name the package flex"; }
}

expect_no_flex not_installed -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF \
    -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
expect_no_flex missing_file -DFLEX_EXECUTABLE="$scratch/no-such-flex"
finish "without flex, configuring says: apt-get install flex"
