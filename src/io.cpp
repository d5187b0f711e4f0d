// SPDX-License-Identifier: MIT
#include "io.hpp"
#include "nuls.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lolex {

namespace detail {
char out_buffer[out_capacity + out_spare];
char* out_at = out_buffer;
}  // namespace detail

namespace {

Source current_source = read_stdin;
Sink current_sink = write_stdout;
bool input_ended = false;
bool output_failed = false;

// The text of a strerror_r() result, whichever form the C library has: the
// GNU one returns the text, the POSIX one fills `buffer` and returns 0.
[[maybe_unused]] const char* error_text(const char* text, const char*) { return text; }
[[maybe_unused]] const char* error_text(int status, const char* buffer) {
    return status == 0 ? buffer : "Unknown error";
}

[[noreturn]] void output_failure(int error) {
    output_failed = true;
    // Put together in place: an allocation here could fail in turn when
    // memory is short, and the message would be lost.
    static char message[192] = "fatal error - standard output could not be written";
    if (error != 0) {
        char reason[128];
        const char* text = error_text(strerror_r(error, reason, sizeof reason), reason);
        std::strncat(message, ": ", sizeof message - std::strlen(message) - 1);
        std::strncat(message, text, sizeof message - std::strlen(message) - 1);
    }
    fatal(message);
}

// Waits until `fd` is ready for `events`: a descriptor that another program
// left non-blocking is waited on as if it were blocking.
bool wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR) return false;
    return true;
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

long read_stdin(char* into, std::size_t room) {
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, into, room);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(STDIN_FILENO, POLLIN)) continue;
        return -1;
    }
}

bool write_stdout(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t done = ::write(STDOUT_FILENO, data, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(STDOUT_FILENO, POLLOUT))
                continue;
            return false;
        }
        if (done == 0) {  // should not happen for a write of a positive size
            errno = EIO;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool output_is_input() {
    struct stat in, out;
    if (::fstat(STDIN_FILENO, &in) != 0 || ::fstat(STDOUT_FILENO, &out) != 0) return false;
    return S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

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
    // A pipe or a terminal cannot seek; what was read from it is gone.
    if (current_source == read_stdin && count > 0)
        ::lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR);
}

void reset() {
    input_ended = false;
    output_failed = false;
    detail::out_at = detail::out_buffer;
}

}  // namespace lolex
