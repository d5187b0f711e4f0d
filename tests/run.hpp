// SPDX-License-Identifier: MIT
// Runs the built lolex binary as a child process with exact bytes on its
// standard input and collects exactly what it writes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lolex_test {

enum class Stdin { pipe, file, directory, closed,
                   descriptor,  // how.in_descriptor, which the test made (POSIX)
};
enum class Stdout {
    pipe, dev_full, closed, pipe_closed_early,
    input_file,  // the file of Stdin::file: on POSIX its descriptor, on Windows
                 // the file opened again to append to it
    descriptor,  // how.out_descriptor, which the test made (POSIX); out stays empty
};

struct Options {
    std::string input;
    Stdin in = Stdin::pipe;
    Stdout out = Stdout::pipe;
    std::vector<std::string> args;     // after argv[0]
    long address_space_limit = 0;      // bytes; 0 leaves it alone
    bool ignore_sigpipe = false;
    bool non_blocking = false;         // standard input and output left O_NONBLOCK
    std::size_t chunk = 0;             // > 0: feed the pipe in pieces this large,
                                       // pausing between them, so that reads end
                                       // at many different places
    unsigned chunk_pause_us = 200;     // the pause between pieces

    std::string binary;                // empty: the lolex under test
    std::vector<std::string> env;      // NAME=value, added to the child's environment
    std::function<void(pid_t)> while_running;  // runs in a thread beside the child
    std::function<void(pid_t)> before_reading_out;  // runs before each read of standard output
    std::function<void(pid_t)> before_writing_in;   // runs before each write of input to the pipe
    int in_descriptor = -1;            // with Stdin::descriptor
    int out_descriptor = -1;           // with Stdout::descriptor
    unsigned alarm_seconds = 0;        // > 0: an alarm, which outlives exec, ends a
                                       // child still running after this long
    bool out_full = false;             // standard output a pipe left non-blocking and
                                       // filled with '#' until it took no more, before
                                       // the child starts; the '#' come first in out

};

struct Result {
    std::string out;
    std::string err;
    int status = -1;   // exit status, or -1 when killed by a signal
    int signal = 0;    // the signal that ended it, or 0
    std::string rest;  // with Stdin::file: the file from the offset where the run left it
};

Result run(const Options& how);

// Shorthand: run the binary with `input` on a pipe.
Result run(const std::string& input);

// The path of the binary under test.
std::string binary_path();

// The bytes of the file at `path`; empty if it cannot be read.
std::string read_file(const std::string& path);

// Makes the file at `path` hold exactly `bytes`; false if it cannot.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace lolex_test
