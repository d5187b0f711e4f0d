# SPDX-License-Identifier: MIT
# Sourced by the script tests, after they set `name`: a scratch folder that
# is removed at exit, fail(), quietly(), which runs a command with its
# output kept aside and shown only when it fails, packs(), which runs cpack
# so and fails when it warns, skip(), lists_its_files(),
# and the handling of
# optional tools: `needs TOOL` tells whether TOOL is installed, and when it
# is not, notes it so that finish() reports the test as skipped (status 77,
# CTest's SKIP_RETURN_CODE) naming it, or fails at once when
# LOLEX_REQUIRE_ALL_TOOLS is set (as CI sets it).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$name: $*" >&2; exit 1; }
quietly() {
    "$@" >"$scratch/quietly.log" 2>&1 || { cat "$scratch/quietly.log" >&2; fail "failed: $*"; }
}
# packs CPACK ARGS...: runs cpack quietly; a warning fails too, since a
# packager would see it on every run.
packs() {
    quietly "$@"
    if grep -q 'CMake.*Warning' "$scratch/quietly.log"; then
        cat "$scratch/quietly.log" >&2
        fail "cpack warned: $*"
    fi
}
skipped=""
needs() {
    command -v "$1" >/dev/null 2>&1 && return 0
    [ -z "${LOLEX_REQUIRE_ALL_TOOLS:-}" ] \
        || fail "$1 is not installed (tools/bootstrap installs it) and LOLEX_REQUIRE_ALL_TOOLS is set"
    skipped="$skipped $1"
    return 1
}
# Whether the folder $1 says which files are the project's: a git checkout
# of its own, or an unpacked source package, which lists them in its
# MANIFEST (cmake/source_files.cmake). An export made by git archive, such
# as a forge's source download, has neither.
lists_its_files() { [ -e "$1/.git" ] || [ -e "$1/MANIFEST" ]; }
# skip_without_file_list FOLDER WHAT: skips a test that needs to know the
# project's files, which FOLDER does not list; WHAT says what that stops.
skip_without_file_list() {
    skip "$1 is neither a git checkout nor an unpacked source package (a git archive export?): $2"
}
# skip REASON: ends the test as skipped (status 77), saying why.
skip() {
    echo "$name: skipped: $*"
    exit 77
}
finish() {
    echo "$name: $*"
    if [ -n "$skipped" ]; then
        echo "$name: skipped what needs, not installed:$skipped"
        exit 77
    fi
}
