// SPDX-License-Identifier: MIT
// The platform layer on Linux and other POSIX systems: file descriptors 0
// and 1, which carry bytes unchanged.
#include "platform.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/inet_diag.h>
#include <linux/kcmp.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/syscall.h>
#endif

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

// An address of a socket, its own or its peer's, as the system gives it.
struct Address {
    sockaddr_storage bytes{};
    socklen_t size = sizeof bytes;
    bool operator==(const Address& other) const {
        return size == other.size && size <= sizeof bytes && std::memcmp(&bytes, &other.bytes, size) == 0;
    }
};

bool own_address(int fd, Address& address) {
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address.bytes), &address.size) == 0;
}

// False also when the socket has no peer (it is not connected).
bool peer_address(int fd, Address& address) {
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&address.bytes), &address.size) == 0;
}

// A socket option of `fd` that is a number, or -1.
int socket_option(int fd, int option) {
    int value = -1;
    socklen_t size = sizeof value;
    return ::getsockopt(fd, SOL_SOCKET, option, &value, &size) == 0 ? value : -1;
}

// Whether the sockets `a` and `b` carry the same kind of traffic (TCP, UDP):
// what one sends, only one of the same type and protocol can receive.
bool same_kind(int a, int b) {
    const int type = socket_option(a, SO_TYPE);
#ifdef SO_PROTOCOL
    if (socket_option(a, SO_PROTOCOL) != socket_option(b, SO_PROTOCOL)) return false;
#endif
    return type != -1 && type == socket_option(b, SO_TYPE);
}

// Whether the socket `fd` is connected to itself: its peer's address is its
// own (a UDP or AF_UNIX datagram socket connected to its own address, a TCP
// connection made to its own port), so that what it sends comes back to it.
// Unnamed sockets (the ends of a socketpair) have no address to compare, and
// an AF_UNIX stream socket is never its own peer: the two ends of one
// connection may carry the same name (a server that binds a name, then
// renames its socket, leaves the name free for a client to bind), so only
// datagram sockets are compared by name.
bool socket_talks_to_itself(int fd) {
    Address own, peer;
    if (!own_address(fd, own) || !peer_address(fd, peer)) return false;
    const bool local = own.bytes.ss_family == AF_UNIX;
    if (local && (own.size <= offsetof(sockaddr_un, sun_path) || socket_option(fd, SO_TYPE) != SOCK_DGRAM))
        return false;
    return own == peer;
}

// Whether what the Internet socket `out` sends arrives at the Internet
// socket `in`: `out` is connected to the address of `in`, and `in` takes
// what comes from `out`, being connected to the address of `out` (the two
// ends of one TCP connection, two UDP sockets connected to each other) or,
// a datagram socket, to no one (a UDP socket bound to the address that
// `out` is connected to). An address that `in` shares with others (a
// wildcard such as 0.0.0.0) is not taken for its own.
bool internet_sockets_talk(int in, int out) {
    Address in_own, out_own, out_peer, in_peer;
    if (!own_address(in, in_own) || !own_address(out, out_own) || !peer_address(out, out_peer) ||
        !same_kind(in, out) || !(out_peer == in_own))
        return false;
    if (peer_address(in, in_peer)) return in_peer == out_own;
    return errno == ENOTCONN && socket_option(in, SO_TYPE) == SOCK_DGRAM;
}

#ifdef __linux__
// The peer of the AF_UNIX socket whose inode is `socket`, as the kernel's
// socket diagnostics (NETLINK_SOCK_DIAG) tell it: its inode, or 0 when it
// has none. False when the kernel does not answer (no such facility, or a
// sandbox that forbids it).
bool local_peer(ino_t socket, ino_t& peer) {
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_UNIX;
    query.request.udiag_ino = static_cast<__u32>(socket);
    query.request.udiag_show = UDIAG_SHOW_PEER;
    query.request.udiag_cookie[0] = query.request.udiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (query.request.udiag_ino != socket) return false;
    const int link = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (link < 0) return false;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char reply[1024];
    ssize_t size = -1;
    if (::sendto(link, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof query))
        size = ::recv(link, reply, sizeof reply, MSG_DONTWAIT);  // the kernel answers within sendto
    ::close(link);
    const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
    if (size < 0 || !NLMSG_OK(header, static_cast<unsigned>(size)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
        return false;
    const auto* found = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
    if (found->udiag_ino != socket) return false;
    // The attributes that follow: the peer's, if the socket has one.
    peer = 0;
    const char* at = reinterpret_cast<const char*>(found) + NLMSG_ALIGN(sizeof *found);
    const char* end = reinterpret_cast<const char*>(header) + header->nlmsg_len;
    while (end - at >= static_cast<long>(sizeof(nlattr))) {
        const auto* attribute = reinterpret_cast<const nlattr*>(at);
        if (attribute->nla_len < sizeof(nlattr) || attribute->nla_len > end - at) break;
        if (attribute->nla_type == UNIX_DIAG_PEER && attribute->nla_len >= NLA_HDRLEN + sizeof(__u32)) {
            __u32 inode;
            std::memcpy(&inode, at + NLA_HDRLEN, sizeof inode);
            peer = inode;
        }
        at += NLA_ALIGN(attribute->nla_len);
    }
    return true;
}

// Whether what the AF_UNIX socket `out` sends arrives at the AF_UNIX socket
// `in`: the peer of `out` is `in` (the two ends of a socketpair or of one
// connection, a datagram socket connected to the one bound to a name), and
// `in` takes what comes from `out`, being its peer too or, a datagram
// socket, connected to no one. Names cannot tell: one name can be bound
// again once the socket that had it is renamed; the kernel knows the peer.
bool local_sockets_talk(const struct stat& in, const struct stat& out) {
    ino_t out_peer, in_peer;
    if (!local_peer(out.st_ino, out_peer) || out_peer != in.st_ino || !local_peer(in.st_ino, in_peer))
        return false;
    return in_peer == out.st_ino || (in_peer == 0 && socket_option(STDIN_FILENO, SO_TYPE) == SOCK_DGRAM);
}
#else
// Elsewhere the peer of an unnamed socket cannot be told: lolex narrates.
bool local_sockets_talk(const struct stat&, const struct stat&) { return false; }
#endif

// Whether what lolex writes to the socket on standard output, another than
// the one on standard input, arrives at that one.
bool sockets_talk(const struct stat& in, const struct stat& out) {
    Address in_own, out_own;
    if (!own_address(STDIN_FILENO, in_own) || !own_address(STDOUT_FILENO, out_own) ||
        in_own.bytes.ss_family != out_own.bytes.ss_family)
        return false;
    switch (in_own.bytes.ss_family) {
        case AF_UNIX: return local_sockets_talk(in, out);
        case AF_INET:
        case AF_INET6: return internet_sockets_talk(STDIN_FILENO, STDOUT_FILENO);
        default: return false;
    }
}

// A terminal, told apart from every other: the file system that holds its
// device node (each devpts instance, a container's own, is one) and its
// device number, which pseudo-terminals of two instances may share.
struct Terminal {
    dev_t fs = 0, device = 0;
    bool controls_lolex = false;  // it is lolex's controlling terminal, as /dev/tty is
    bool operator==(const Terminal& other) const { return fs == other.fs && device == other.device; }
};

Terminal terminal_of(const struct stat& node) { return {node.st_dev, node.st_rdev}; }

// Whether `fd` is the master side of a pseudo-terminal: only a master has
// the number of its slave.
bool is_master(int fd) {
#ifdef __linux__
    unsigned number;
    return ::ioctl(fd, TIOCGPTN, &number) == 0;
#else
    return ::ptsname(fd) != nullptr;
#endif
}

// The slave side of the pseudo-terminal whose master is `master`; false
// when the system cannot say.
bool slave_of(int master, Terminal& slave) {
    struct stat node;
#ifdef __linux__
    // Linux (4.13 and later) opens the slave of this very master, in the
    // devpts instance that holds it, once the master has been unlocked.
    const int fd = ::ioctl(master, TIOCGPTPEER, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool known = ::fstat(fd, &node) == 0;
    const bool controlling = ::tcgetsid(fd) != -1;  // fails but for the controlling terminal
    ::close(fd);
    if (!known) return false;
    slave = terminal_of(node);
    slave.controls_lolex = controlling;
#else
    // Elsewhere one device file system names every terminal.
    const char* name = ::ptsname(master);
    if (!name || ::stat(name, &node) != 0) return false;
    slave = terminal_of(node);
#endif
    return true;
}

// Whether descriptors 0 and 1, two masters, are one: a master is opened
// once, so two are one only as one open file (`<>/dev/ptmx >&0`). Linux
// tells that also of a master that nobody has unlocked; elsewhere, or where
// a sandbox forbids asking, their slaves are compared.
bool one_master() {
#ifdef __linux__
    const long order = ::syscall(SYS_kcmp, ::getpid(), ::getpid(), KCMP_FILE, STDIN_FILENO, STDOUT_FILENO);
    if (order >= 0) return order == 0;
#endif
    Terminal in, out;
    return slave_of(STDIN_FILENO, in) && slave_of(STDOUT_FILENO, out) && in == out;
}

// Whether the terminal of the master `fd` sends back what the master is
// sent: it echoes every byte (ECHO), or, reading lines (ICANON), their line
// feeds (ECHONL).
bool master_echoes(int fd) {
    termios modes;
    if (::tcgetattr(fd, &modes) != 0) return false;
    return (modes.c_lflag & ECHO) != 0 || ((modes.c_lflag & ECHONL) != 0 && (modes.c_lflag & ICANON) != 0);
}

// Whether what lolex writes to one of two terminals comes back from the
// other. Two masters: they are one, and its terminal echoes. A slave on
// standard input and its own master on standard output: what lolex writes
// is typed at its input. A master on standard input and its own slave (or
// /dev/tty of that slave) on standard output: what lolex writes is read
// back from the master. Two slaves, or a master with any other terminal,
// carry one stream each way.
bool terminals_talk(const struct stat& in, const struct stat& out) {
    const bool in_master = is_master(STDIN_FILENO), out_master = is_master(STDOUT_FILENO);
    if (in_master && out_master) return one_master() && master_echoes(STDIN_FILENO);
    Terminal slave;
    if (out_master) return slave_of(STDOUT_FILENO, slave) && terminal_of(in) == slave;
    if (!in_master || !slave_of(STDIN_FILENO, slave)) return false;
    return terminal_of(out) == slave || (slave.controls_lolex && ::tcgetsid(STDOUT_FILENO) != -1);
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
    // holds both, one socket connected to itself or two connected to each
    // other, or a pseudo-terminal that hands back what lolex writes. Any
    // other socket or terminal carries one stream each way (inetd hands a
    // connection to a server as both streams).
    const bool same = in.st_dev == out.st_dev && in.st_ino == out.st_ino;
    if (S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode)) return same;
    if (S_ISSOCK(in.st_mode) && S_ISSOCK(out.st_mode))
        return same ? socket_talks_to_itself(STDIN_FILENO) : sockets_talk(in, out);
    if (S_ISCHR(in.st_mode) && S_ISCHR(out.st_mode)) return terminals_talk(in, out);
    return false;
}

const char* error_text(int error, char* buffer, std::size_t size) {
    return result_text(strerror_r(error, buffer, size), buffer);
}

}  // namespace lolex::platform
