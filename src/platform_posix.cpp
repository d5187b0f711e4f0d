// SPDX-License-Identifier: MIT
// The platform layer on Linux and other POSIX systems: file descriptors 0
// and 1, which carry bytes unchanged.
#include "platform.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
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

// Whether the socket `fd` is connected to itself: its peer's address is its
// own (a UDP or AF_UNIX datagram socket connected to its own address, a TCP
// connection made to its own port), so that what it sends comes back to it.
// Unnamed sockets (the ends of a socketpair) have no address to compare.
bool socket_talks_to_itself(int fd) {
    sockaddr_storage own{}, peer{};
    socklen_t own_size = sizeof own, peer_size = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_size) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
        return false;
    const bool named = own.ss_family != AF_UNIX || own_size > offsetof(sockaddr_un, sun_path);
    return named && own_size == peer_size && own_size <= sizeof own &&
           std::memcmp(&own, &peer, own_size) == 0;
}

// Whether descriptors 0 and 1 are the master side of one pseudo-terminal
// whose terminal echoes what it is sent: everything written to the master
// is then read back from it.
bool master_echoes_to_itself() {
    const char* name = ::ptsname(STDIN_FILENO);  // only a master has one
    if (!name) return false;
    char input_name[128];
    if (std::strlen(name) >= sizeof input_name) return false;
    std::strcpy(input_name, name);
    name = ::ptsname(STDOUT_FILENO);
    termios modes;
    return name && std::strcmp(name, input_name) == 0 && ::tcgetattr(STDIN_FILENO, &modes) == 0 &&
           (modes.c_lflag & ECHO) != 0;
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
    // What lolex writes would come back to it as input without end: a
    // regular file, one pipe or FIFO whose reading and writing ends lolex
    // holds both, one socket connected to itself, or the master side of a
    // terminal that echoes. Any other socket or terminal carries one stream
    // each way (inetd hands a connection to a server as both streams).
    const bool same = in.st_dev == out.st_dev && in.st_ino == out.st_ino;
    if (S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode)) return same;
    if (S_ISSOCK(in.st_mode)) return same && socket_talks_to_itself(STDIN_FILENO);
    if (S_ISCHR(in.st_mode) && S_ISCHR(out.st_mode)) return master_echoes_to_itself();
    return false;
}

const char* error_text(int error, char* buffer, std::size_t size) {
    return result_text(strerror_r(error, buffer, size), buffer);
}

}  // namespace lolex::platform
