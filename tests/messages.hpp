// SPDX-License-Identifier: MIT
// The messages of lolex on standard error, each written with a line feed
// after it. The manual's DIAGNOSTICS lists every one, those that lolex can
// print and those of flex's skeleton that it cannot; docs/usage.md lists the
// first, docs/development.md the others.
#pragma once

#include <string>
#include <vector>

namespace lolex_test::messages {

inline const std::string read_failure = "input in flex scanner failed";
inline const std::string buffer_overflow = "fatal error - scanner input buffer overflow";
inline const std::string no_buffer_stack = "out of dynamic memory in yyensure_buffer_stack()";
inline const std::string no_buffer = "out of dynamic memory in yy_create_buffer()";
// Followed by the system's text for the error, such as "No space left on device".
inline const std::string write_failure = "fatal error - standard output could not be written";
inline const std::string output_is_input = "fatal error - input file is output file";

// What ends each message: a line feed, which Windows' text mode for
// standard error writes as CR LF.
#ifdef _WIN32
inline const std::string line_end = "\r\n";
#else
inline const std::string line_end = "\n";
#endif

inline const std::vector<std::string> printable = {read_failure, buffer_overflow, no_buffer_stack,
                                                   no_buffer, write_failure, output_is_input};

// In the scanner that flex generates, but out of reach: consistency checks
// of flex's own, the default rule (every byte matches a rule), flex's own
// buffer growth (refill() grows the buffer first), and functions that lolex
// never calls.
inline const std::vector<std::string> unreachable = {
    "flex scanner jammed",
    "fatal flex scanner internal error--no action found",
    "fatal flex scanner internal error--end of buffer missed",
    "out of dynamic memory in yy_get_next_buffer()",
    "out of dynamic memory in yy_scan_buffer()",
    "out of dynamic memory in yy_scan_bytes()",
    "bad buffer in yy_scan_bytes()",
};

}  // namespace lolex_test::messages
