// SPDX-License-Identifier: MIT
#include "io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nuls.hpp"
#include "platform.hpp"

namespace lolex {

namespace detail {
char out_buffer[out_capacity + out_spare];
char* out_at = out_buffer;
char* const out_full = out_buffer + out_capacity;
}  // namespace detail

bool write_all_stdout(const char* data, std::size_t size) {
    while (size > 0) {
        const long done = platform::write_stdout(data, size);
        if (done < 0) return false;
        if (done == 0) {  // should not happen for a write of a positive size
            errno = EIO;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

namespace {

Source current_source = platform::read_stdin;
Sink current_sink = write_all_stdout;
bool input_ended = false;
bool output_failed = false;

[[noreturn]] void output_failure(int error) {
    output_failed = true;
    // Put together in place: an allocation here could fail in turn when
    // memory is short, and the message would be lost.
    static char message[192] = "fatal error - standard output could not be written";
    if (error != 0) {
        char reason[128];
        const char* text = platform::error_text(error, reason, sizeof reason);
        std::strncat(message, ": ", sizeof message - std::strlen(message) - 1);
        std::strncat(message, text, sizeof message - std::strlen(message) - 1);
    }
    fatal(message);
}

// The number of bytes buffered, which the buffer then forgets.
std::size_t take_buffered() {
    const auto size = static_cast<std::size_t>(detail::out_at - detail::out_buffer);
    detail::out_at = detail::out_buffer;
    return size;
}

void deliver(const char* data, std::size_t size) {
    if (size == 0) return;
    errno = 0;
    if (!current_sink(data, size)) output_failure(errno);
}

}  // namespace

void use_source(Source source) { current_source = source; }

void use_sink(Sink sink) { current_sink = sink; }

void detail::put_long(const char* data, std::size_t size) {
    if (size > static_cast<std::size_t>(out_buffer + out_capacity - out_at)) {
        flush();
        if (size >= out_capacity) {
            deliver(data, size);  // large reports go out without a copy
            return;
        }
    }
    std::memcpy(out_at, data, size);
    keep(size);
}

void flush() { deliver(detail::out_buffer, take_buffered()); }

void fatal(const char* message) {
    // What was narrated before the failure still reaches standard output,
    // unless standard output is what failed.
    if (!output_failed) {
        output_failed = true;
        const std::size_t size = take_buffered();
        if (size > 0) current_sink(detail::out_buffer, size);
    }
    std::fprintf(stderr, "%s\n", message);
    std::exit(2);
}

std::size_t read_input(char* into, std::size_t room) {
    if (input_ended) return 0;
    flush();  // whoever reads our output sees everything up to here
    const long n = current_source(into, room);
    if (n < 0) fatal("input in flex scanner failed");
    if (n == 0) input_ended = true;
    const auto got = static_cast<std::size_t>(n);
    if (!hide_nuls(into, got, bytes_read)) fatal("fatal error - scanner input buffer overflow");
    bytes_read += got;
    return got;
}

void leave_unread(std::size_t count) {
    if (current_source == platform::read_stdin && count > 0) platform::unread_stdin(count);
}

void reset() {
    input_ended = false;
    output_failed = false;
    detail::out_at = detail::out_buffer;
}

}  // namespace lolex
