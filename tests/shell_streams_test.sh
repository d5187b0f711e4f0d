#!/bin/sh
# SPDX-License-Identifier: MIT
# lolex.exe under wine with its standard streams set up by a POSIX shell, as
# a user of wine on Linux runs it. Output into the input's own file
# (`<f >>f`, `<f 1<>f`, `<f >f`) is refused before anything is written, and
# the file keeps what it held; another file, the null device on both sides,
# and a terminal, which wine makes a console, are narrated as usual. A
# file-size limit stops a lolex that does not refuse (8 MiB: room for the
# files that wine itself writes), and a time limit one that hangs (ten
# minutes: wine may take a minute to start on a busy machine).
# Usage: shell_streams_test.sh LOLEX_EXE EMULATOR...
set -eu
lolex=$1
shift
name=shell_streams_test
. "$(dirname "$0")/package_lib.sh"

# The emulator and lolex.exe as one command for eval, each word quoted.
command=""
for word in "$@" "$lolex"; do
    command="$command '$(printf '%s' "$word" | sed "s/'/'\\\\''/g")'"
done
hang=600
"$@"   # the wine prefix and its server, made before the limits apply
cd "$scratch"
refused='fatal error - input file is output file\r\n'
failures=0

# expect REDIRECTIONS STATUS ERR F G: lolex with REDIRECTIONS, f and g
# holding "HAI" and a line feed before, ends with STATUS and ERR on
# standard error, and leaves f and g holding F and G (ERR, F and G are
# printf formats).
expect() {
    printf 'HAI\n' >f
    printf 'HAI\n' >g
    status=0
    (ulimit -f 16384; eval "exec timeout $hang $command $1 2>err") || status=$?
    printf "$3" >err.want
    printf "$4" >f.want
    printf "$5" >g.want
    if [ "$status" != "$2" ] || ! cmp -s err err.want || ! cmp -s f f.want || ! cmp -s g g.want; then
        printf '%s\n' "$name: lolex.exe $1: status $status (not $2); standard error, f and g hold" \
            "$(od -An -c err | head -n 3)" "$(wc -c <f) bytes: $(od -An -c f | head -n 3)" \
            "$(od -An -c g | head -n 3)" "and should hold" "$(od -An -c err.want)" \
            "$(od -An -c f.want)" "$(od -An -c g.want)" >&2
        failures=$((failures + 1))
    fi
}

expect '<f >>f' 2 "$refused" 'HAI\n' 'HAI\n'
expect '<f 1<>f' 2 "$refused" 'HAI\n' 'HAI\n'
expect '<f >f' 2 "$refused" '' 'HAI\n'
expect '<f >g' 0 '' 'HAI\n' 'Enter String: \nProgram started\n'
expect '</dev/null >/dev/null' 0 '' 'HAI\n' 'HAI\n'
expect '<f >/dev/null' 0 '' 'HAI\n' 'HAI\n'

# A terminal on both sides (script(1) runs lolex on one): wine makes it a
# console, and shows the prompt and the typed line with the console's
# cursor and erase sequences, which are left out here. The line is typed
# once the prompt has come, when the console reads keys: Enter is a
# carriage return.
mkfifo keys
timeout $hang script -qec "$command" /dev/null <keys >console &
session=$!
exec 3>keys
until grep -q "Enter String" console || ! kill -0 $session 2>/dev/null; do sleep 0.1; done
! kill -0 $session 2>/dev/null || printf 'HAI exit\r' >&3
status=0
wait $session || status=$?
exec 3>&-
shown=$(sed "s/$(printf '\033')\[[0-9;?]*[A-Za-z]//g" console | tr -d '\r')
if [ "$status" != 0 ] || [ "$shown" != "Enter String:
HAI exit
Program started" ]; then
    echo "$name: lolex.exe at a terminal: status $status (not 0), the terminal shows \"$shown\"" >&2
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || fail "$failures of the redirections above went wrong"
finish "output into the input's own file is refused; other files, the null device and a terminal are narrated"
