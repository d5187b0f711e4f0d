# SPDX-License-Identifier: MIT
# Writes the rule file of the silent build: lolex's own rules, refill and
# reader, with every call that would append to the output (lolex::put,
# put_short and report) made a call that does nothing. Its actions still
# run, and its arguments are still worked out (the NUL bytes put back into
# a comment), so that what it costs is the scanner's own work without the
# writer's; bench.py --silent sets it beside lolex. Run as
#   cmake -DIN=<src/lolex.l> -DOUT=<silent.l> -P silent.cmake
file(READ "${IN}" rules)
string(REGEX MATCHALL "lolex::(put|put_short|report)\\(" calls "${rules}")
string(REGEX REPLACE "lolex::(put|put_short|report)\\(" "silent(" rules "${rules}")
set(include "#include \"io.hpp\"\n")
string(FIND "${rules}" "${include}" at)
if(NOT calls OR at EQUAL -1)
    message(FATAL_ERROR "${IN}: no call of the writer, or no #include \"io.hpp\", to replace")
endif()
string(REPLACE "${include}"
       "${include}template <class... Ts> static inline void silent(const Ts&...) {}\n"
       rules "${rules}")
file(WRITE "${OUT}" "${rules}")
