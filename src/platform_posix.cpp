// SPDX-License-Identifier: MIT
// The platform layer on Linux and other POSIX systems: file descriptors 0
// and 1, which carry bytes unchanged.
#include "platform.hpp"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lolex::platform {

namespace {

// Waits until `fd` is ready for `events`: a descriptor that another program
// left non-blocking is waited on as if it were blocking.
bool wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR) return false;
    return true;
}

// The text of a strerror_r() result, whichever form the C library has: the
// GNU one returns the text, the POSIX one fills `buffer` and returns 0.
[[maybe_unused]] const char* result_text(const char* text, const char*) { return text; }
[[maybe_unused]] const char* result_text(int status, const char* buffer) {
    return status == 0 ? buffer : "Unknown error";
}

}  // namespace

// A read or a write, retried when a signal interrupts it, and waited for
// when the descriptor `fd` is non-blocking and not ready for `events`.
template <typename Transfer> long retried(Transfer transfer, int fd, short events) {
    for (;;) {
        const ssize_t done = transfer();
        if (done >= 0) return static_cast<long>(done);
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, events)) continue;
        return -1;
    }
}

long read_stdin(char* into, std::size_t room) {
    return retried([=] { return ::read(STDIN_FILENO, into, room); }, STDIN_FILENO, POLLIN);
}

long write_stdout(const char* data, std::size_t size) {
    return retried([=] { return ::write(STDOUT_FILENO, data, size); }, STDOUT_FILENO, POLLOUT);
}

void unread_stdin(std::size_t count) {
    // A pipe or a terminal cannot seek; what was read from it is gone.
    ::lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR);
}

bool output_is_input() {
    struct stat in, out;
    if (::fstat(STDIN_FILENO, &in) != 0 || ::fstat(STDOUT_FILENO, &out) != 0) return false;
    // A regular file, or one pipe or FIFO whose reading and writing ends
    // lolex holds both: either would hand lolex its own narration back. A
    // socket or a terminal carries one stream each way.
    const bool loops_back = S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode);
    return loops_back && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

const char* error_text(int error, char* buffer, std::size_t size) {
    return result_text(strerror_r(error, buffer, size), buffer);
}

}  // namespace lolex::platform
