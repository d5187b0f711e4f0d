# SPDX-License-Identifier: MIT
# Sourced by the package tests, after they set `name`: a scratch folder that
# is removed at exit, fail(), and quietly(), which runs a command with its
# output kept aside and shown only when it fails.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$name: $*" >&2; exit 1; }
quietly() {
    "$@" >"$scratch/quietly.log" 2>&1 || { cat "$scratch/quietly.log" >&2; fail "failed: $*"; }
}
