// SPDX-License-Identifier: MIT
// Fatal errors, provoked for real: each ends lolex with its message on
// standard error and status 2, never with a signal or a silent status 0.
// On Windows, the tests that need what only POSIX has (an address-space
// limit, /dev/full, SIGPIPE, signals, non-blocking descriptors, sh) are
// left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "messages.hpp"
#include "run.hpp"

namespace lolex_test {
namespace {

const std::string prompt = "Enter String: \n";
using messages::line_end;

// Runs lolex with a standard input that cannot be read.
void expect_read_failure(Stdin in) {
    Options how;
    how.in = in;
    Result r = run(how);
    EXPECT_EQ(r.err, "input in flex scanner failed" + line_end);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, prompt);
}

TEST(ReadFailure, DirectoryAsStandardInput) { expect_read_failure(Stdin::directory); }

TEST(ReadFailure, StandardInputClosed) { expect_read_failure(Stdin::closed); }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_asan = true;
#else
constexpr bool under_asan = false;
#endif

#ifndef _WIN32
TEST(BufferOverflow, LongWordUnderAddressSpaceLimit) {
    if (under_asan) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    Options how;
    how.input = "HAI\n" + std::string(200 << 20, 'w') + "\n";
    how.address_space_limit = 96L << 20;
    Result r = run(how);
    EXPECT_EQ(r.err, "fatal error - scanner input buffer overflow\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, prompt + "Program started\n") << "nothing of the word is printed";
}
#endif

// A build whose buffer may not grow past 64 KiB shows the limit without
// gigabytes of input.
std::string small_buffer_lolex() { return LOLEX_SMALL_BUFFER_BINARY; }

TEST(BufferOverflow, MatchLongerThanTheLargestBuffer) {
    for (const std::string& match : {std::string(70000, 'w'), std::string(70000, '5'),
                                     "OBTW " + std::string(70000, 'x') + " TLDR\n",
                                     "BTW " + std::string(70000, 'x') + "\n"}) {
        Options how;
        how.binary = small_buffer_lolex();
        how.input = "GTFO\n" + match + "HAI\n";
        Result r = run(how);
        EXPECT_EQ(r.err, "fatal error - scanner input buffer overflow" + line_end);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, prompt + "BREAK statement\n");
    }
}

TEST(BufferOverflow, MatchThatFitsTheLargestBuffer) {
    Options how;
    how.binary = small_buffer_lolex();
    const std::string word(60000, 'w');
    how.input = word + "\n" + word;
    Result r = run(how);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, prompt + "String Literals " + word + "\nString Literals " + word);
}

// A build whose limit, 100,000 bytes, is no power of two: the buffer grows
// from 65,536 to the limit itself, and what needs more is refused there. At
// the limit, the bytes that a match is decided on fit with two to spare (the
// scanner's end marks): a comment of 99,998 bytes, through its line feed.
// A match that ends the input needs one byte more, in which the refill
// learns that the input has ended. Through a pipe and from a file, whose
// reads fall differently, the limit is the same.
TEST(BufferOverflow, LimitThatDoublingDoesNotReach) {
    struct Match {
        std::string text;
        std::string narration;  // empty: refused
        bool ends_input = false;
    };
    const std::string word(99000, 'w');
    const std::string comment = "BTW " + std::string(98000, 'x') + "\n";
    const std::string largest_comment = "BTW " + std::string(99993, 'x') + "\n";
    const std::string largest_last_word(99997, 'w');
    for (const Match& m : std::vector<Match>{{word + "\n", "String Literals " + word + "\n"},
                                             {comment, "Single line comments " + comment},
                                             {std::string(101000, 'w') + "\n", ""},
                                             {"OBTW " + std::string(101000, 'x') + " TLDR\n", ""},
                                             {largest_comment, "Single line comments " + largest_comment},
                                             {"BTW " + std::string(99994, 'x') + "\n", ""},
                                             {largest_last_word, "String Literals " + largest_last_word, true},
                                             {largest_last_word + "w", "", true}}) {
        for (const Stdin in : {Stdin::pipe, Stdin::file}) {
            Options how;
            how.binary = LOLEX_UNEVEN_LIMIT_BINARY;
            how.input = "GTFO\n" + m.text + (m.ends_input ? "" : "HAI\n");
            how.in = in;
            Result r = run(how);
            const bool refused = m.narration.empty();
            const std::string rest = refused || m.ends_input ? "" : "Program started\n";
            SCOPED_TRACE(std::to_string(m.text.size()) + " bytes " + (in == Stdin::pipe ? "through a pipe" : "from a file"));
            EXPECT_EQ(r.err, refused ? "fatal error - scanner input buffer overflow" + line_end : "");
            EXPECT_EQ(r.status, refused ? 2 : 0);
            EXPECT_TRUE(r.out == prompt + "BREAK statement\n" + m.narration + rest)
                << "the narration of a match of " << m.text.size() << " bytes differs";
        }
    }
}

// Output that cannot be written is a failure, not a success.
const std::string output_failure = "fatal error - standard output could not be written: ";

// Runs lolex with `input` and an output that cannot take it.
void expect_write_failure(const std::string& input, Stdout out, const std::string& reason) {
    Options how;
    how.input = input;
    how.out = out;
    Result r = run(how);
    EXPECT_EQ(r.err, output_failure + reason + line_end);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.signal, 0);
}

#ifndef _WIN32
TEST(WriteFailure, DeviceFull) {
    expect_write_failure("HAI\n", Stdout::dev_full, "No space left on device");
}

TEST(WriteFailure, DeviceFullWithLargeOutput) {
    expect_write_failure(std::string(1 << 20, 'a') + std::string(300000, '\n'), Stdout::dev_full,
                         "No space left on device");
}

#endif

TEST(WriteFailure, StandardOutputClosed) {
    expect_write_failure("HAI\n", Stdout::closed, "Bad file descriptor");
}

std::string many_lines() {
    std::string input;
    for (int i = 0; i < 100000; ++i) input += "VISIBLE x\n";
    return input;
}

#ifndef _WIN32
TEST(WriteFailure, ReaderGoneEndsLikeAUnixFilter) {
    Options how;
    how.input = many_lines();
    how.out = Stdout::pipe_closed_early;
    Result r = run(how);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
}

#endif

// Windows has no SIGPIPE: a reader gone is a write failure there, as on
// POSIX with SIGPIPE ignored.
TEST(WriteFailure, ReaderGoneWithSigpipeIgnored) {
    Options how;
    how.input = many_lines();
    how.out = Stdout::pipe_closed_early;
    how.ignore_sigpipe = true;
    Result r = run(how);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, output_failure + "Broken pipe" + line_end);
    EXPECT_EQ(r.status, 2);
}

#ifndef _WIN32
// Whether SIGUSR1 is in the process's signal mask `field` ("SigCgt:" for
// the signals it has handlers for, "ShdPnd:" and "SigPnd:" for those
// pending) in /proc/PID/status.
bool sigusr1_in(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) != 0) continue;
        unsigned long long mask = std::stoull(line.substr(field.size()), nullptr, 16);
        return (mask >> (SIGUSR1 - 1)) & 1u;
    }
    return false;
}

// Whether the process has a handler for SIGUSR1.
bool catches_sigusr1(pid_t pid) { return sigusr1_in(pid, "SigCgt:"); }

// Whether the process has ended (and not yet been waited for).
bool has_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto name_end = all.rfind(')');  // the state follows the name in parentheses
    return name_end == std::string::npos || name_end + 2 >= all.size() || all[name_end + 2] == 'Z';
}

// Whether the process sleeps in one of the system calls `numbers`, on the
// descriptor `fd` unless it is negative (/proc/PID/syscall: the number and
// the arguments of the call that a sleeping process is in).
bool sleeps_in(pid_t pid, std::initializer_list<long> numbers, long fd) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, first;
    if (!(call >> number >> first) || number == "running") return false;
    const long n = std::strtol(number.c_str(), nullptr, 10);
    if (fd >= 0 && std::strtol(first.c_str(), nullptr, 16) != fd) return false;
    for (long wanted : numbers)
        if (n == wanted) return true;
    return false;
}

// Waits until `condition` holds or the process has ended; returns whether
// the condition held. The bound, minutes, only ends a hang.
template <typename Condition> bool wait_for(pid_t pid, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        if (has_ended(pid)) return false;
        ::usleep(200);
    }
    return false;
}

// lolex with the library at `preload` preloaded into it.
Options with_preloaded(const std::string& preload) {
    Options how;
    // LD_PRELOAD splits its list at blanks: the library is named alone and
    // found through LD_LIBRARY_PATH, which a space in the build's path does
    // not break. Under AddressSanitizer the preloaded library may come first.
    const std::size_t slash = preload.rfind('/');
    const char* library_path = std::getenv("LD_LIBRARY_PATH");
    const char* asan = std::getenv("ASAN_OPTIONS");
    how.env = {"LD_PRELOAD=" + preload.substr(slash + 1),
               "LD_LIBRARY_PATH=" + preload.substr(0, slash) + (library_path ? std::string(":") + library_path : ""),
               std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
    return how;
}

// lolex with the preloaded library that gives it a handler that lets
// SIGUSR1 interrupt its blocking reads and writes.
Options interrupted_by_sigusr1() { return with_preloaded(LOLEX_INTERRUPT_PRELOAD); }

// A write that takes no byte of a narration and reports no error (a
// broken driver's) is a failure with a reason, not one lolex retries
// without end or ends in silence.
TEST(WriteFailure, WriteThatTakesNothing) {
    Options how = with_preloaded(LOLEX_ZERO_WRITE_PRELOAD);
    how.input = "HAI\n";
    const Result r = run(how);
    EXPECT_EQ(r.err, output_failure + "Input/output error\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "");
}

// The number of signals that the preloaded library saw, from its line on
// standard error; -1 without one.
int signals_seen(const std::string& err) {
    int signals = -1;
    return std::sscanf(err.c_str(), "signals: %d", &signals) == 1 ? signals : -1;
}

// A read interrupted by a signal is retried, and no byte is lost. The
// input arrives in pieces; before each one, lolex is seen waiting in its
// read of the empty pipe and gets a SIGUSR1 there, which it takes before
// the piece is written.
TEST(Interrupts, InterruptedReadsLoseNothing) {
    std::string input;
    for (int i = 0; i < 300; ++i) input += "I HAS A x" + std::to_string(i) + " ITZ " + std::to_string(i) + "\n";
    Options how = interrupted_by_sigusr1();
    how.input = input;
    how.chunk = 97;
    int rounds = 0;
    how.before_writing_in = [&rounds](pid_t pid) {
        if (!wait_for(pid, [pid] { return sleeps_in(pid, {SYS_read}, STDIN_FILENO); })) return;
        if (!catches_sigusr1(pid) || ::kill(pid, SIGUSR1) != 0) return;
        if (wait_for(pid, [pid] { return !sigusr1_in(pid, "ShdPnd:") && !sigusr1_in(pid, "SigPnd:"); }))
            ++rounds;
    };
    Result r = run(how);
    Options plain;
    plain.input = input;
    const Result expected = run(plain);
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(rounds, static_cast<int>((input.size() + how.chunk - 1) / how.chunk))
        << "lolex must have been interrupted in its read before each piece";
    EXPECT_EQ(r.err, "signals: " + std::to_string(rounds) + "\n");
}

// A write interrupted by a signal is retried, and no byte is lost. lolex
// narrates 4.7 MB into a pipe that is read only while it sleeps in a write
// to the full pipe: the reader then interrupts that write, and the write that
// lolex makes after it, which starts on the full pipe and so fails with EINTR
// (the first may have written some bytes, and returns their count).
TEST(Interrupts, InterruptedWritesLoseNothing) {
    Options how = interrupted_by_sigusr1();
    how.input = many_lines();
    how.in = Stdin::file;
    int rounds = 0;
    how.before_reading_out = [&rounds](pid_t pid) {
        for (int i = 0; i < 2; ++i) {
            if (!wait_for(pid, [pid] { return sleeps_in(pid, {SYS_write}, STDOUT_FILENO); })) return;
            if (!catches_sigusr1(pid) || ::kill(pid, SIGUSR1) != 0) return;
            wait_for(pid, [pid] { return !sigusr1_in(pid, "ShdPnd:") && !sigusr1_in(pid, "SigPnd:"); });
        }
        ++rounds;
    };
    Result r = run(how);
    Options plain;
    plain.input = how.input;
    const Result expected = run(plain);
    EXPECT_TRUE(r.out == expected.out) << "the narration differs: " << r.out.size() << " bytes, not "
                                       << expected.out.size();
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(rounds, 10) << "lolex must have waited on the full pipe";
    EXPECT_EQ(signals_seen(r.err), 2 * rounds) << r.err;
}

// Descriptors left non-blocking by another program are waited on: slow
// input and a full output pipe neither fail nor lose a byte.
TEST(NonBlocking, DescriptorsAreWaitedOn) {
    std::string input;
    for (int i = 0; i < 20000; ++i) input += "VISIBLE SUM OF x AN " + std::to_string(i) + "\n";
    Options plain;
    plain.input = input;
    const Result expected = run(plain);
    Options how;
    how.input = input;
    how.non_blocking = true;
    how.chunk = 4096;
    how.chunk_pause_us = 500;
    Result r = run(how);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == expected.out) << "the narration differs";
}

// Whether lolex sleeps in poll, waiting for a descriptor to be ready, or
// comes to (false once it has ended).
bool waits_in_poll(pid_t pid) {
    return wait_for(pid, [pid] { return sleeps_in(pid, {SYS_poll, SYS_ppoll}, -1); });
}

// lolex narrates many lines from a file into a standard output left
// non-blocking and full before it writes its first byte. The pipe is read
// only once `wait` has seen lolex wait (in poll) before each read, until it
// ends. The narration follows the bytes that filled the pipe, whole, and
// lolex waited at least ten times: the number of waits, with the result.
int narrate_into_full_pipe(Options how, const std::function<bool(pid_t)>& wait, Result& r) {
    how.input = many_lines();
    how.in = Stdin::file;
    how.out_full = true;
    int waits = 0;
    bool gave_up = false;  // once lolex ended, or did not wait in time
    how.before_reading_out = [&](pid_t pid) {
        if (gave_up) return;
        if (wait(pid))
            ++waits;
        else
            gave_up = true;
    };
    r = run(how);
    Options plain;
    plain.input = how.input;
    const Result expected = run(plain);
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(r.out.size(), expected.out.size()) << "the pipe must have been filled";
    const std::size_t filled = r.out.size() > expected.out.size() ? r.out.size() - expected.out.size() : 0;
    EXPECT_TRUE(r.out == std::string(filled, '#') + expected.out) << "the narration differs";
    EXPECT_GE(waits, 10) << "lolex must have waited on the full pipe";
    return waits;
}

// Standard output left non-blocking by another program, and full before
// lolex writes its first byte: lolex waits until the pipe takes more (it
// sleeps in poll), each time, and loses nothing.
TEST(NonBlocking, FullOutputIsWaitedOn) {
    Result r;
    narrate_into_full_pipe(Options{}, waits_in_poll, r);
    EXPECT_EQ(r.err, "");
}

// Waits until lolex sleeps in poll, waiting for a descriptor to be ready,
// then interrupts it with SIGUSR1 and waits until the signal has been
// taken; false when lolex ended or did not wait in time.
bool interrupt_wait(pid_t pid) {
    if (!waits_in_poll(pid)) return false;
    if (!catches_sigusr1(pid) || ::kill(pid, SIGUSR1) != 0) return false;
    return wait_for(pid, [pid] { return !sigusr1_in(pid, "ShdPnd:") && !sigusr1_in(pid, "SigPnd:"); });
}

// A signal that interrupts lolex while it waits for a non-blocking
// descriptor is no failure: lolex waits again, and loses nothing. It waits
// on an empty standard input before each piece of the input is written,
// and on a full standard output before each read of it; each of those
// waits gets a SIGUSR1.
TEST(Interrupts, InterruptedWaitsAreTakenUpAgain) {
    std::string input;
    for (int i = 0; i < 40; ++i) input += "I HAS A x" + std::to_string(i) + " ITZ " + std::to_string(i) + "\n";
    {
        SCOPED_TRACE("waiting for input");
        Options how = interrupted_by_sigusr1();
        how.input = input;
        how.non_blocking = true;
        how.chunk = 64;
        int rounds = 0;
        how.before_writing_in = [&rounds](pid_t pid) { rounds += interrupt_wait(pid); };
        const Result r = run(how);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, run(input).out);
        EXPECT_EQ(r.err, "signals: " + std::to_string(rounds) + "\n");
        EXPECT_EQ(rounds, static_cast<int>((input.size() + how.chunk - 1) / how.chunk))
            << "lolex must have waited before each piece";
    }
    {
        SCOPED_TRACE("waiting for output");
        Result r;
        const int waits = narrate_into_full_pipe(interrupted_by_sigusr1(), interrupt_wait, r);
        EXPECT_EQ(r.err, "signals: " + std::to_string(waits) + "\n");
    }
}

// Output that is the input's own file would read the narration back and
// grow without end: lolex refuses before it writes anything. The shell's
// file size limit stops a lolex that does not refuse. Different files, and
// /dev/null on both sides, are narrated as usual.
// A new folder under $TMPDIR (or /tmp) whose name starts with `name`; empty
// when it cannot be made.
std::string new_folder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    return ::mkdtemp(dir.data()) ? dir : "";
}

TEST(OutputIsInput, SameFileIsRefusedBeforeAnythingIsWritten) {
    const std::string dir = new_folder("lolex-same");
    ASSERT_NE(dir, "");
    const std::string file = dir + "/program.lol", other = dir + "/other.lol";
    const std::string refused = "fatal error - input file is output file\n";
    struct Case {
        const char* redirections;  // $1 is `file`, $2 is `other`
        std::string file, other;   // what they hold afterwards
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"<\"$1\" >\"$1\"", "", "HAI\n", 2, refused},
        {"<\"$1\" >>\"$1\"", "HAI\n", "HAI\n", 2, refused},
        {"<\"$1\" 1<>\"$1\"", "HAI\n", "HAI\n", 2, refused},
        {"<\"$1\" >\"$2\"", "HAI\n", "Enter String: \nProgram started\n", 0, ""},
        {"</dev/null >/dev/null", "HAI\n", "HAI\n", 0, ""},
    };
    for (const Case& c : cases) {
        for (const std::string& f : {file, other}) ASSERT_TRUE(write_file(f, "HAI\n")) << f;
        Options how;
        how.binary = "/bin/sh";
        how.args = {"-c", std::string("ulimit -f 2048; exec \"$0\" ") + c.redirections,
                    binary_path(), file, other};
        const Result r = run(how);
        EXPECT_EQ(r.signal, 0) << c.redirections;
        EXPECT_EQ(r.status, c.status) << c.redirections;
        EXPECT_EQ(r.err, c.err) << c.redirections;
        EXPECT_EQ(r.out, "") << c.redirections;
        for (const auto& [path, expected] : {std::pair{file, c.file}, std::pair{other, c.other}}) {
            const std::string held = read_file(path);
            EXPECT_TRUE(held == expected) << c.redirections << ": " << path << " holds " << held.size()
                                          << " bytes: " << held.substr(0, 60);
        }
    }
    std::remove(file.c_str());
    std::remove(other.c_str());
    ::rmdir(dir.c_str());
}

// Files on two filesystems may have the same inode number and still be two
// files: lolex narrates the one into the other. Two fresh tmpfs mounts give
// their first files the same number; the test mounts them in a user and
// mount namespace of its own (unshare(1)), and skips where it may not.
TEST(OutputIsInput, SameInodeOnAnotherFilesystemIsNarrated) {
    const std::string dir = new_folder("lolex-inode");
    ASSERT_NE(dir, "");
    const char* script = R"sh(cd "$1" && mkdir a b || exit 1
        unshare -rm true || exit 77
        exec unshare -rm sh -c '
            mount -t tmpfs lolex a && mount -t tmpfs lolex b || exit 77
            printf "HAI\n" >a/program.lol && : >b/out || exit 1
            test "$(stat -c %i a/program.lol)" = "$(stat -c %i b/out)" || exit 77
            "$0" <a/program.lol >b/out; echo "status $?"; cat b/out' "$0")sh";
    Options how;
    how.binary = "/bin/sh";
    how.args = {"-c", script, binary_path(), dir};
    const Result r = run(how);
    ::rmdir((dir + "/a").c_str());
    ::rmdir((dir + "/b").c_str());
    ::rmdir(dir.c_str());
    if (r.status == 77) GTEST_SKIP() << "no mount namespace with two tmpfs mounts here: " << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "status 0\n" + prompt + "Program started\n");
}

// Everything that `fd` holds now, read without waiting.
std::string take_ready(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
    return got;
}

// What arrives at `fd` until `size` bytes have come or it ends, each read
// waited for with a bound of minutes that only ends a hang.
std::string read_for(int fd, std::size_t size) {
    std::string got;
    char chunk[4096];
    for (pollfd p{fd, POLLIN, 0}; got.size() < size && ::poll(&p, 1, 180'000) > 0;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

// lolex's two streams, as a set-up leaves them. `in` and `out` are lolex's
// standard input and output (out -1: a pipe that the test reads). The test
// sends the program to `send` (-1: the set-up has put it in place, or there
// is none) and reads what lolex writes from `back`; after a refusal, `back`
// holds `held`, what the set-up put there. A set-up that cannot be made
// here says why in `skip`. `script`, when set, runs in sh in place of lolex
// ("$0"), with the same streams.
struct Streams {
    int in = -1, out = -1, send = -1, back = -1;
    std::string held, skip, script;
    std::vector<int> open;  // closed when the case ends
    Streams() = default;
    Streams(const Streams&) = delete;
    Streams(Streams&& other) noexcept { *this = std::move(other); }
    Streams& operator=(Streams&& other) noexcept {
        std::swap(in, other.in), std::swap(out, other.out), std::swap(send, other.send);
        std::swap(back, other.back), held.swap(other.held), skip.swap(other.skip);
        script.swap(other.script), open.swap(other.open);
        return *this;
    }
    ~Streams() {
        for (int fd : open) ::close(fd);
    }
    // Keeps `fd` open until the case ends; -1 says why the set-up failed.
    int keep(int fd, const char* what) {
        if (fd < 0 && skip.empty()) skip = std::string(what) + ": " + std::strerror(errno);
        if (fd >= 0) open.push_back(fd);
        return fd;
    }
};

// The loopback address of `family` with the port 0 (the system chooses);
// `mapped`: IPv4's, as an IPv6 socket sees it (::ffff:127.0.0.1).
sockaddr_storage loopback(int family, bool mapped = false) {
    sockaddr_storage address{};
    address.ss_family = static_cast<sa_family_t>(family);
    if (family == AF_INET) {
        reinterpret_cast<sockaddr_in&>(address).sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
        auto& six = reinterpret_cast<sockaddr_in6&>(address);
        six.sin6_addr = in6addr_loopback;
        if (mapped) six.sin6_addr = {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1}}};
    }
    return address;
}

// A socket of `family` and `type` bound to `address` (for port 0, one that
// the system chooses), which it is left holding; or -1.
int bound_socket(int family, int type, sockaddr_storage& address) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    socklen_t size = sizeof address;
    const auto* named = reinterpret_cast<sockaddr*>(&address);
    if (fd >= 0 && (::bind(fd, named, family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)) != 0 ||
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connects `fd` to `address`, or returns -1 (and closes it).
int connected(int fd, const sockaddr_storage& address) {
    const socklen_t size = address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A loopback socket connected to its own address (for TCP, a simultaneous
// open with itself), or -1.
int self_connected(int family, int type, bool mapped = false) {
    sockaddr_storage address = loopback(family, mapped);
    return connected(bound_socket(family, type, address), address);
}

// One TCP connection over the loopback interface: the end that connected
// and the end that accept() gave.
struct Connection {
    int client = -1, server = -1;
};
Connection tcp_connection(Streams& s) {
    sockaddr_storage address = loopback(AF_INET);
    const int listener = s.keep(bound_socket(AF_INET, SOCK_STREAM, address), "a TCP socket");
    Connection c;
    if (listener < 0 || ::listen(listener, 1) != 0) return c;
    c.client = s.keep(connected(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), address), "connect");
    c.server = s.keep(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), "accept");
    return c;
}

// The AF_UNIX address `name` (one that begins with a NUL byte is abstract)
// and its size.
std::pair<sockaddr_un, socklen_t> unix_address(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t size = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, name.data(), size);
    return {address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size + (name[0] != '\0'))};
}

// An AF_UNIX socket of `type` bound to `name`, or -1.
int unix_socket(int type, const std::string& name) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    const auto [address, size] = unix_address(name);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connects the AF_UNIX socket `fd` to `name`, or returns -1 (and closes it).
int unix_connected(int fd, const std::string& name) {
    const auto [address, size] = unix_address(name);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One AF_UNIX stream connection to a server that listens at `path`, whose
// client binds `client_name` first (empty: the client has no name).
Connection unix_connection(Streams& s, const std::string& path, const std::string& client_name = "") {
    const int listener = s.keep(unix_socket(SOCK_STREAM, path), "an AF_UNIX socket");
    Connection c;
    if (listener < 0 || ::listen(listener, 1) != 0) return c;
    const int client = client_name.empty() ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)
                                           : unix_socket(SOCK_STREAM, client_name);
    c.client = s.keep(unix_connected(client, path), "connect");
    c.server = s.keep(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), "accept");
    return c;
}

// A pseudo-terminal: its master, and its slave when it has been unlocked
// and opened. The slave's modes are `modes` applied to the defaults.
struct Pty {
    int master = -1, slave = -1;
};
Pty pty(Streams& s, bool open_slave, const std::function<void(termios&)>& modes = nullptr) {
    Pty t;
    t.master = s.keep(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
    termios m;
    if (t.master < 0 || ::tcgetattr(t.master, &m) != 0) return t;
    if (modes) modes(m);
    ::tcsetattr(t.master, TCSANOW, &m);
    if (open_slave && ::unlockpt(t.master) == 0)
        t.slave = s.keep(::ioctl(t.master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC), "the slave");
    return t;
}

// Modes of a terminal: none of its own processing (cfmakeraw), or only the
// bytes written to the slave left as they are, the echo on.
void raw(termios& m) { ::cfmakeraw(&m); }
void as_written(termios& m) { m.c_oflag &= ~OPOST; }

// The master of pseudo-terminal number `number` of a second devpts
// instance, as a container has one, unlocked; the test makes it in a mount
// namespace of a child's own (as root only) and is handed the master over
// a socket. -1, with the reason in `why`, where it cannot be made.
int master_of_another_instance(const std::string& folder, unsigned number, std::string& why) {
    if (::geteuid() != 0) {
        why = "a second devpts instance needs root to be mounted";
        return -1;
    }
    int link[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, link) != 0) return -1;
    const std::string mount_point = folder + "/pts", ptmx = mount_point + "/ptmx";
    ::mkdir(mount_point.c_str(), 0700);
    const pid_t child = ::fork();
    if (child == 0) {
        // Each master that the new instance opens takes the next number.
        int master = -1;
        const char* failed = nullptr;
        if (::unshare(CLONE_NEWNS) != 0) failed = "unshare --mount";
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) failed = "mount --make-rprivate /";
        else if (::mount("devpts", mount_point.c_str(), "devpts", 0, "newinstance,ptmxmode=0666") != 0)
            failed = "mount -t devpts -o newinstance";
        for (unsigned n = 0; !failed && n <= number; ++n) {
            unsigned got = ~0u;
            master = ::open(ptmx.c_str(), O_RDWR | O_NOCTTY);
            if (master < 0 || ::ioctl(master, TIOCGPTN, &got) != 0 || got > number) failed = "opening its ptmx";
        }
        if (!failed && ::unlockpt(master) != 0) failed = "unlockpt";
        char text[200] = "";
        if (failed) std::snprintf(text, sizeof text, "%s: %s", failed, std::strerror(errno));
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        iovec piece{text, std::strlen(text) + 1};
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        if (!failed) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* handed = CMSG_FIRSTHDR(&message);
            handed->cmsg_level = SOL_SOCKET;
            handed->cmsg_type = SCM_RIGHTS;
            handed->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(handed), &master, sizeof master);
        }
        ::_exit(::sendmsg(link[1], &message, 0) < 0);
    }
    ::close(link[1]);
    char text[200] = "";
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec piece{text, sizeof text - 1};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    int master = -1;
    if (child > 0 && ::recvmsg(link[0], &message, MSG_CMSG_CLOEXEC) > 0 && CMSG_FIRSTHDR(&message))
        std::memcpy(&master, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof master);
    ::close(link[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    ::rmdir(mount_point.c_str());
    if (master < 0) why = child < 0 ? "fork failed" : text;
    return master;
}

// What lolex must do with a set-up of its streams.
enum class Verdict { refused, narrated };

struct SetUp {
    const char* name;
    Verdict verdict;
    std::function<Streams(const std::string& folder)> make;
};

std::ostream& operator<<(std::ostream& out, const SetUp& s) { return out << s.name; }

// A loopback socket connected to its own address, on both sides.
std::function<Streams(const std::string&)> self_connected_both(int family, int type, bool mapped = false) {
    return [=](const std::string&) {
        Streams s;
        const int fd = s.keep(self_connected(family, type, mapped), "a socket connected to itself");
        s.in = s.out = s.back = fd;
        return s;
    };
}

// The master of a pseudo-terminal with `modes` on both sides; the test
// types at its slave and reads there what lolex writes.
std::function<Streams(const std::string&)> master_on_both_sides(void (*modes)(termios&)) {
    return [=](const std::string&) {
        Streams s;
        const Pty t = pty(s, true, modes);
        s.in = s.out = t.master, s.send = s.back = t.slave;
        return s;
    };
}

// The narration that every narrated set-up gives the program, which ends
// with the word exit: a socket or terminal does not end.
const std::string program = "HAI\nexit\n";
const std::string narration = prompt + "Program started\n";

const SetUp set_ups[] = {
    // One pipe or FIFO: lolex would read its narration back, then hang once
    // the pipe is full. Nothing is read or written: the pipe holds what it held.
    {"BothEndsOfOnePipe", Verdict::refused, [](const std::string&) {
         Streams s;
         int p[2] = {-1, -1};
         if (::pipe2(p, O_CLOEXEC) != 0) s.keep(-1, "pipe");
         s.in = s.back = s.keep(p[0], "pipe"), s.out = s.keep(p[1], "pipe");
         s.held = "HAI\n";
         if (::write(p[1], "HAI\n", 4) != 4) s.keep(-1, "write");
         return s;
     }},
    {"FifoOpenedForReadingAndWriting", Verdict::refused, [](const std::string& folder) {  // sh: <>fifo >&0
         Streams s;
         const std::string fifo = folder + "/p";
         const int fd = s.keep(::mkfifo(fifo.c_str(), 0600) == 0 ? ::open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1,
                               "a FIFO");
         s.in = s.out = s.back = fd;
         s.held = "HAI\n";
         if (::write(fd, "HAI\n", 4) != 4) s.keep(-1, "write");
         return s;
     }},

    // Sockets connected to themselves or to each other.
    {"UdpSocketConnectedToItself", Verdict::refused, self_connected_both(AF_INET, SOCK_DGRAM)},
    {"UdpIpv6SocketConnectedToItself", Verdict::refused, self_connected_both(AF_INET6, SOCK_DGRAM)},
    {"UdpV4MappedSocketConnectedToItself", Verdict::refused, self_connected_both(AF_INET6, SOCK_DGRAM, true)},
    {"TcpConnectionToItsOwnPort", Verdict::refused, self_connected_both(AF_INET, SOCK_STREAM)},
    {"TcpIpv6ConnectionToItsOwnPort", Verdict::refused, self_connected_both(AF_INET6, SOCK_STREAM)},
    {"UnixDatagramSocketConnectedToItsOwnPath", Verdict::refused, [](const std::string& folder) {
         Streams s;
         const std::string path = folder + "/s";
         const int fd = s.keep(unix_connected(unix_socket(SOCK_DGRAM, path), path), "an AF_UNIX datagram socket");
         s.in = s.out = s.back = fd;
         return s;
     }},
    {"TwoEndsOfOneSocketpair", Verdict::refused, [](const std::string&) {
         Streams s;
         int p[2] = {-1, -1};
         if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p) != 0) s.keep(-1, "socketpair");
         s.in = s.back = s.keep(p[0], "socketpair"), s.out = s.keep(p[1], "socketpair");
         return s;
     }},
    {"AcceptedAndConnectingEndsOfOneTcpConnection", Verdict::refused, [](const std::string&) {
         Streams s;
         const Connection c = tcp_connection(s);
         s.in = s.back = c.server, s.out = c.client;
         return s;
     }},
    {"ConnectingAndAcceptedEndsOfOneTcpConnection", Verdict::refused, [](const std::string&) {
         Streams s;
         const Connection c = tcp_connection(s);
         s.in = s.back = c.client, s.out = c.server;
         return s;
     }},
    {"AcceptedAndConnectingEndsOfOneUnixConnection", Verdict::refused, [](const std::string& folder) {
         Streams s;
         const Connection c = unix_connection(s, folder + "/srv.sock");
         s.in = s.back = c.server, s.out = c.client;
         return s;
     }},
    {"UdpSocketBoundToTheAddressThatOutputIsConnectedTo", Verdict::refused, [](const std::string&) {
         Streams s;
         sockaddr_storage address = loopback(AF_INET);
         s.in = s.back = s.keep(bound_socket(AF_INET, SOCK_DGRAM, address), "a UDP socket");
         s.out = s.keep(connected(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), address), "connect");
         return s;
     }},
    {"TwoUdpSocketsConnectedToEachOther", Verdict::refused, [](const std::string&) {
         Streams s;
         sockaddr_storage a = loopback(AF_INET), b = loopback(AF_INET);
         s.in = s.back = s.keep(bound_socket(AF_INET, SOCK_DGRAM, a), "a UDP socket");
         s.out = s.keep(connected(bound_socket(AF_INET, SOCK_DGRAM, b), a), "connect");
         if (connected(s.in, b) < 0) s.keep(-1, "connect");
         return s;
     }},
    {"UnixDatagramSocketBoundToThePathThatOutputIsConnectedTo", Verdict::refused, [](const std::string& folder) {
         Streams s;
         const std::string path = folder + "/s";
         s.in = s.back = s.keep(unix_socket(SOCK_DGRAM, path), "an AF_UNIX datagram socket");
         s.out = s.keep(unix_connected(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0), path), "connect");
         return s;
     }},

    // Sockets with someone else at the other end.
    {"OneEndOfASocketpair", Verdict::narrated, [](const std::string&) {
         Streams s;
         int p[2] = {-1, -1};
         if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p) != 0) s.keep(-1, "socketpair");
         s.in = s.out = s.keep(p[0], "socketpair"), s.send = s.back = s.keep(p[1], "socketpair");
         return s;
     }},
    {"AcceptedTcpConnectionAsInetdHandsIt", Verdict::narrated, [](const std::string&) {
         Streams s;
         const Connection c = tcp_connection(s);
         s.in = s.out = c.server, s.send = s.back = c.client;
         return s;
     }},
    {"AcceptedUnixConnectionAsInetdHandsIt", Verdict::narrated, [](const std::string& folder) {
         Streams s;
         const Connection c = unix_connection(s, folder + "/srv.sock", folder + "/client");
         s.in = s.out = c.server, s.send = s.back = c.client;
         return s;
     }},
    // A server binds srv.tmp, then renames it to srv.sock to publish it; a
    // client binds the name left free and connects: the accepted socket's
    // own name and its peer's are the same, and it is no loop.
    {"UnixConnectionWhoseEndsCarryTheSameName", Verdict::narrated, [](const std::string& folder) {
         Streams s;
         const std::string name = folder + "/srv.tmp", published = folder + "/srv.sock";
         const int listener = s.keep(unix_socket(SOCK_STREAM, name), "an AF_UNIX socket");
         if (listener < 0 || ::listen(listener, 1) != 0 || ::rename(name.c_str(), published.c_str()) != 0)
             s.keep(-1, "listen and rename");
         const int client = s.keep(unix_connected(unix_socket(SOCK_STREAM, name), published), "connect");
         s.in = s.out = s.keep(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), "accept");
         s.send = s.back = client;
         sockaddr_un own{}, peer{};
         socklen_t own_size = sizeof own, peer_size = sizeof peer;
         ::getsockname(s.in, reinterpret_cast<sockaddr*>(&own), &own_size);
         ::getpeername(s.in, reinterpret_cast<sockaddr*>(&peer), &peer_size);
         EXPECT_EQ(std::string(own.sun_path), name) << "the set-up holds: the accepted end is named " << name;
         EXPECT_EQ(std::string(peer.sun_path), name) << "the set-up holds: so is its peer";
         return s;
     }},
    // An abstract name that is the start of its peer's is another name.
    {"UnixDatagramSocketConnectedToANameThatItsOwnBegins", Verdict::narrated, [](const std::string&) {
         Streams s;
         const std::string name = std::string(1, '\0') + "lolex-" + std::to_string(::getpid());
         const int own = s.keep(unix_socket(SOCK_DGRAM, name), "an abstract AF_UNIX socket");
         const int peer = s.keep(unix_connected(unix_socket(SOCK_DGRAM, name + "x"), name), "connect");
         s.in = s.out = s.keep(unix_connected(own, name + "x"), "connect");
         s.send = s.back = peer;
         return s;
     }},
    // One socket connected to itself on input only: its output is elsewhere.
    {"UdpSocketConnectedToItselfOnInputAndAFileOnOutput", Verdict::narrated, [](const std::string& folder) {
         Streams s;
         const std::string file = folder + "/narration";
         s.in = s.send = s.keep(self_connected(AF_INET, SOCK_DGRAM), "a socket connected to itself");
         s.out = s.keep(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), "a file");
         s.back = s.keep(::open(file.c_str(), O_RDONLY | O_CLOEXEC), "the file");
         return s;
     }},
    {"UdpSocketConnectedToItselfOnInputAndAnotherOnOutput", Verdict::narrated, [](const std::string&) {
         Streams s;
         sockaddr_storage elsewhere = loopback(AF_INET);
         s.in = s.send = s.keep(self_connected(AF_INET, SOCK_DGRAM), "a socket connected to itself");
         s.back = s.keep(bound_socket(AF_INET, SOCK_DGRAM, elsewhere), "a UDP socket");
         s.out = s.keep(connected(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), elsewhere), "connect");
         return s;
     }},
    {"UdpSocketBoundOnInputAndOutputConnectedElsewhere", Verdict::narrated, [](const std::string&) {
         Streams s;
         sockaddr_storage address = loopback(AF_INET), elsewhere = loopback(AF_INET);
         s.in = s.keep(bound_socket(AF_INET, SOCK_DGRAM, address), "a UDP socket");
         s.send = s.keep(connected(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), address), "connect");
         s.back = s.keep(bound_socket(AF_INET, SOCK_DGRAM, elsewhere), "a UDP socket");
         s.out = s.keep(connected(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), elsewhere), "connect");
         return s;
     }},

    // Pseudo-terminals that hand back what lolex writes.
    {"MasterWhoseTerminalEchoes", Verdict::refused, [](const std::string&) {  // sh: <>/dev/ptmx >&0
         Streams s;
         const Pty t = pty(s, false);
         s.in = s.out = s.back = t.master;
         return s;
     }},
    {"MasterWhoseTerminalEchoesLineFeedsOfLines", Verdict::refused, [](const std::string&) {
         Streams s;
         const Pty t = pty(s, false, [](termios& m) { m.c_lflag = (m.c_lflag & ~ECHO) | ECHONL | ICANON; });
         s.in = s.out = s.back = t.master;
         return s;
     }},
    {"SlaveOnInputAndItsMasterOnOutput", Verdict::refused, [](const std::string&) {
         Streams s;
         const Pty t = pty(s, true);
         s.in = s.back = t.slave, s.out = t.master;
         return s;
     }},
    {"MasterOnInputAndItsSlaveOnOutput", Verdict::refused, [](const std::string&) {
         Streams s;
         const Pty t = pty(s, true);
         s.in = s.back = t.master, s.out = t.slave;
         return s;
     }},
    // setsid makes the slave lolex's controlling terminal, which /dev/tty
    // opens.
    {"MasterOnInputAndDevTtyOfItsSlaveOnOutput", Verdict::refused, [](const std::string&) {
         Streams s;
         const Pty t = pty(s, true);
         s.in = t.slave, s.out = s.back = t.master;
         s.script = R"(exec setsid -c /bin/sh -c 'exec "$0" <&1 >/dev/tty' "$0")";
         return s;
     }},

    // Terminals that carry one stream each way.
    {"MasterWithoutEcho", Verdict::narrated, master_on_both_sides(raw)},
    {"MasterWithoutEchoThatEchoesLineFeedsOnlyOfLines", Verdict::narrated,
     master_on_both_sides([](termios& m) { raw(m), m.c_lflag |= ECHONL; })},
    {"TwoMastersOfTwoTerminals", Verdict::narrated, [](const std::string&) {
         Streams s;
         const Pty input = pty(s, true, as_written), output = pty(s, true, raw);
         s.in = input.master, s.send = input.slave, s.out = output.master, s.back = output.slave;
         return s;
     }},
    // The same number in another devpts instance is another terminal.
    {"TwoMastersOfOneNumberInTwoDevptsInstances", Verdict::narrated, [](const std::string& folder) {
         Streams s;
         const Pty input = pty(s, true, as_written);
         unsigned number = 0;
         if (input.master < 0 || ::ioctl(input.master, TIOCGPTN, &number) != 0) return s;
         s.in = input.master, s.send = input.slave;
         std::string why;
         const int other = master_of_another_instance(folder, number, why);
         if (other < 0) {
             s.skip = why;
             return s;
         }
         s.out = s.keep(other, "");
         termios m;
         if (::unlockpt(s.out) == 0) s.back = s.keep(::ioctl(s.out, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC), "");
         if (s.back < 0 || ::tcgetattr(s.back, &m) != 0) s.keep(-1, "the other instance's slave");
         raw(m);
         ::tcsetattr(s.back, TCSANOW, &m);
         EXPECT_STREQ(std::string(::ptsname(s.in)).c_str(), ::ptsname(s.out)) << "the set-up holds: one number";
         return s;
     }},
    {"SlaveOnBothSides", Verdict::narrated, [](const std::string&) {
         Streams s;
         const Pty t = pty(s, true, raw);
         s.in = s.out = t.slave, s.send = s.back = t.master;
         return s;
     }},
    {"DevTtyOnBothSides", Verdict::narrated, [](const std::string&) {
         Streams s;
         const Pty t = pty(s, true, raw);
         s.in = s.out = t.slave, s.send = s.back = t.master;
         s.script = R"(exec setsid -c /bin/sh -c 'exec "$0" </dev/tty >/dev/tty' "$0")";
         return s;
     }},
};

std::string set_up_name(const testing::TestParamInfo<SetUp>& info) { return info.param.name; }

// Each set-up of two streams where what lolex writes provably comes back to
// it is refused before anything is written: status 2, the message, and
// nothing written (`back` holds what it held). Every other is narrated: the
// program sent comes back narrated, status 0. An alarm ends a lolex that
// loops or hangs (after minutes: a slow machine never reaches it).
class OutputIsInputSetUp : public testing::TestWithParam<SetUp> {};

TEST_P(OutputIsInputSetUp, IsRefusedOnlyWhereTheOutputComesBack) {
    const std::string folder = new_folder("lolex-self");
    ASSERT_NE(folder, "");
    Streams s = GetParam().make(folder);
    if (!s.skip.empty()) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "the set-up cannot be made here: " << s.skip;
    }
    const bool refused = GetParam().verdict == Verdict::refused;
    if (!refused && s.send >= 0) {
        ASSERT_EQ(::write(s.send, program.data(), program.size()), ssize_t(program.size()));
    }
    Options how;
    how.in = Stdin::descriptor;
    how.in_descriptor = s.in;
    how.out = s.out >= 0 ? Stdout::descriptor : Stdout::pipe;
    how.out_descriptor = s.out;
    how.alarm_seconds = 180;
    if (!s.script.empty()) {
        how.binary = "/bin/sh";
        how.args = {"-c", s.script, binary_path()};
    }
    const Result r = run(how);
    EXPECT_EQ(r.signal, 0);
    if (refused) {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, messages::output_is_input + line_end);
        const std::string back = take_ready(s.back);
        EXPECT_TRUE(back == s.held) << back.size() << " bytes came back: " << back.substr(0, 60);
    } else {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Once lolex has failed, no narration is on its way.
        const std::string back = s.back < 0 ? r.out : r.status == 0 ? read_for(s.back, narration.size())
                                                                     : take_ready(s.back);
        EXPECT_EQ(back, narration);
    }
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(OutputIsInput, OutputIsInputSetUp, testing::ValuesIn(set_ups), set_up_name);
#else
// The same on Windows: standard output the input's own file, opened again
// to append to it, is refused and the file left as it was. (Wine's cmd
// does not open one file for both, "Sharing violation".) In cmd, a file
// and the NUL device on both sides are narrated as usual. With the streams
// of a POSIX shell under wine: shell_streams_test.sh.
TEST(OutputIsInput, SameFileIsRefusedBeforeAnythingIsWritten) {
    Options how;
    how.input = "HAI\n";
    how.in = Stdin::file;
    how.out = Stdout::input_file;
    const Result r = run(how);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "fatal error - input file is output file" + line_end);
    EXPECT_EQ(r.rest, "HAI\n") << "the file holds what it held, and nothing of it was read";
}

TEST(OutputIsInput, OtherFilesAndNulAreNarratedInCmd) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "lolex-same";
    fs::create_directories(dir);
    const std::string file = (dir / "program.lol").string(), other = (dir / "other.lol").string();
    char lolex[MAX_PATH];
    ASSERT_GT(GetFullPathNameA(binary_path().c_str(), sizeof lolex, lolex, nullptr), 0u);
    struct Case {
        std::string redirections;
        std::string other;  // what it holds afterwards
    };
    for (const Case& c : {Case{"<" + file + " >" + other, "Enter String: \nProgram started\n"},
                          Case{"<NUL >NUL", "HAI\n"}}) {
        for (const std::string& f : {file, other}) ASSERT_TRUE(write_file(f, "HAI\n")) << f;
        Options how;
        const char* cmd = std::getenv("ComSpec");
        how.binary = cmd ? cmd : "C:\\windows\\system32\\cmd.exe";
        how.args = {"/c", std::string(lolex) + " " + c.redirections};
        const Result r = run(how);
        EXPECT_EQ(r.status, 0) << c.redirections;
        EXPECT_EQ(r.err, "") << c.redirections;
        EXPECT_EQ(r.out, "") << c.redirections;
        EXPECT_EQ(read_file(file), "HAI\n") << c.redirections;
        EXPECT_EQ(read_file(other), c.other) << c.redirections;
    }
    fs::remove_all(dir);
}
#endif

// The command line is accepted and ignored, whatever it holds.
TEST(CommandLine, ArgumentsAreIgnored) {
    const std::string input = "HAI\nVISIBLE \"x\"\n";
    const Result plain = run(input);
    ASSERT_EQ(plain.status, 0);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-v", "--version"}, {"/etc/passwd"}, {"*", "?", "[a-z]"}, {"", "--", "-"}}) {
        Options how;
        how.input = input;
        how.args = args;
        Result r = run(how);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
}  // namespace lolex_test
