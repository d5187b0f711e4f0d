// SPDX-License-Identifier: MIT
// Fatal errors, provoked for real: each ends lolex with its message on
// standard error and status 2, never with a signal or a silent status 0.
// On Windows, the tests that need what only POSIX has (an address-space
// limit, /dev/full, SIGPIPE, signals, non-blocking descriptors, sh) are
// left out.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <filesystem>

#include <windows.h>
#else
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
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

// Runs lolex with the descriptor `in` as its standard input and `out` as
// its standard output; `r.out` is left empty. An alarm ends a lolex that
// hangs (after minutes: a slow machine never reaches it).
Result run_wired(int in, int out) {
    Options how;
    how.in = Stdin::descriptor;
    how.in_descriptor = in;
    how.out = Stdout::descriptor;
    how.out_descriptor = out;
    how.alarm_seconds = 180;
    return run(how);
}

// One pipe, or one FIFO, as both standard input and standard output: lolex
// would read its own narration back, and hang once the pipe is full. It is
// refused as the input's own file is, before anything is read or written:
// the pipe holds what it held. A socket carries one stream each way: one
// socket on both sides is narrated as usual (SocketsAndTerminalsThatFeed-
// ThemselvesAreRefused has those connected to themselves), and so is a
// terminal on both sides (terminal_test.cpp).
TEST(OutputIsInput, OnePipeOnBothSidesIsRefused) {
    const std::string refused = "fatal error - input file is output file\n";
    {
        SCOPED_TRACE("both ends of one pipe");
        int p[2];
        ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
        ASSERT_EQ(::write(p[1], "HAI\n", 4), 4);
        const Result r = run_wired(p[0], p[1]);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, refused);
        const std::string held = take_ready(p[0]);
        EXPECT_TRUE(held == "HAI\n") << "the pipe holds " << held.size() << " bytes: " << held.substr(0, 60);
        ::close(p[0]);
        ::close(p[1]);
    }
    {
        SCOPED_TRACE("a FIFO opened for reading and writing (sh: <>fifo >&0)");
        const std::string dir = new_folder("lolex-fifo");
        ASSERT_NE(dir, "");
        const std::string fifo = dir + "/p";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "HAI\n", 4), 4);
        const Result r = run_wired(fd, fd);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, refused);
        const std::string held = take_ready(fd);
        EXPECT_TRUE(held == "HAI\n") << "the pipe holds " << held.size() << " bytes: " << held.substr(0, 60);
        ::close(fd);
        ::unlink(fifo.c_str());
        ::rmdir(dir.c_str());
    }
    {
        SCOPED_TRACE("one socket of a pair on both sides");
        int s[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
        ASSERT_EQ(::write(s[1], "HAI\n", 4), 4);
        ASSERT_EQ(::shutdown(s[1], SHUT_WR), 0);
        const Result r = run_wired(s[0], s[0]);
        ::close(s[0]);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(take_ready(s[1]), prompt + "Program started\n");
        ::close(s[1]);
    }
}

// A socket bound to an address of the loopback interface that the system
// chooses, or -1.
int loopback_socket(int type, sockaddr_in& address) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// A loopback socket of `type` connected to its own address (for TCP, a
// simultaneous open with itself), or -1.
int self_connected(int type) {
    sockaddr_in address;
    const int fd = loopback_socket(type, address);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// An AF_UNIX datagram socket bound to `path` and connected to it, or -1.
int unix_datagram_to_itself(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto* named = reinterpret_cast<sockaddr*>(&address);
    if (fd >= 0 && (::bind(fd, named, sizeof address) != 0 || ::connect(fd, named, sizeof address) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The master side of a new pseudo-terminal, whose terminal echoes, or -1.
int echoing_master() {
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modes;
    if (fd >= 0 && (::tcgetattr(fd, &modes) != 0 || (modes.c_lflag & ECHO) == 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A descriptor that is both standard input and standard output and hands
// back whatever lolex writes to it: a socket connected to its own address,
// or the master side of a terminal that echoes what it is sent. lolex would
// narrate its own narration without end; it is refused before anything is
// written, so nothing comes back. The alarm ends a lolex that loops.
TEST(OutputIsInput, SocketsAndTerminalsThatFeedThemselvesAreRefused) {
    const std::string refused = "fatal error - input file is output file\n";
    const std::string dir = new_folder("lolex-self");
    ASSERT_NE(dir, "");
    const std::string path = dir + "/s";
    struct Case {
        const char* what;
        std::function<int()> open;
    };
    const Case cases[] = {
        {"a UDP socket connected to its own address", [] { return self_connected(SOCK_DGRAM); }},
        {"a TCP connection to its own port", [] { return self_connected(SOCK_STREAM); }},
        {"an AF_UNIX datagram socket connected to its own path", [&] { return unix_datagram_to_itself(path); }},
        {"the master side of a terminal (sh: <>/dev/ptmx >&0)", echoing_master},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = c.open();
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const Result r = run_wired(fd, fd);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, refused);
        const std::string back = take_ready(fd);
        EXPECT_TRUE(back.empty()) << back.size() << " bytes came back: " << back.substr(0, 60);
        ::close(fd);
    }
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
}

// A connection that a server is handed as both streams (inetd does so) has
// a peer other than itself: it is narrated.
TEST(OutputIsInput, AcceptedConnectionOnBothSidesIsNarrated) {
    sockaddr_in address;
    const int listener = loopback_socket(SOCK_STREAM, address);
    ASSERT_GE(listener, 0) << std::strerror(errno);
    ASSERT_EQ(::listen(listener, 1), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);
    ASSERT_EQ(::write(client, "HAI\n", 4), 4);
    ASSERT_EQ(::shutdown(client, SHUT_WR), 0);
    const Result r = run_wired(server, server);
    ::close(server);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(take_ready(client), prompt + "Program started\n");
    ::close(client);
    ::close(listener);
}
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
