// SPDX-License-Identifier: MIT
// Fatal errors, provoked for real: each ends lolex with its message on
// standard error and status 2, never with a signal or a silent status 0.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "run.hpp"

namespace lolex_test {
namespace {

const std::string prompt = "Enter String: \n";

// Runs lolex with a standard input that cannot be read.
void expect_read_failure(Stdin in) {
    Options how;
    how.in = in;
    Result r = run(how);
    EXPECT_EQ(r.err, "input in flex scanner failed\n");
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
        EXPECT_EQ(r.err, "fatal error - scanner input buffer overflow\n");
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

// Output that cannot be written is a failure, not a success.
const std::string output_failure = "fatal error - standard output could not be written: ";

// Runs lolex with `input` and an output that cannot take it.
void expect_write_failure(const std::string& input, Stdout out, const std::string& reason) {
    Options how;
    how.input = input;
    how.out = out;
    Result r = run(how);
    EXPECT_EQ(r.err, output_failure + reason + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.signal, 0);
}

TEST(WriteFailure, DeviceFull) {
    expect_write_failure("HAI\n", Stdout::dev_full, "No space left on device");
}

TEST(WriteFailure, DeviceFullWithLargeOutput) {
    expect_write_failure(std::string(1 << 20, 'a') + std::string(300000, '\n'), Stdout::dev_full,
                         "No space left on device");
}

TEST(WriteFailure, StandardOutputClosed) {
    expect_write_failure("HAI\n", Stdout::closed, "Bad file descriptor");
}

std::string many_lines() {
    std::string input;
    for (int i = 0; i < 100000; ++i) input += "VISIBLE x\n";
    return input;
}

TEST(WriteFailure, ReaderGoneEndsLikeAUnixFilter) {
    Options how;
    how.input = many_lines();
    how.out = Stdout::pipe_closed_early;
    Result r = run(how);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
}

TEST(WriteFailure, ReaderGoneWithSigpipeIgnored) {
    Options how;
    how.input = many_lines();
    how.out = Stdout::pipe_closed_early;
    how.ignore_sigpipe = true;
    Result r = run(how);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, output_failure + "Broken pipe\n");
    EXPECT_EQ(r.status, 2);
}

// Whether the process has a handler for SIGUSR1 (its SigCgt mask).
bool catches_sigusr1(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (SIGUSR1 - 1)) & 1u;
    }
    return false;
}

// A read interrupted by a signal is retried, and no byte is lost. The
// preloaded library gives lolex a handler that lets SIGUSR1 interrupt its
// blocking reads; the input arrives slowly while the signals rain on it.
TEST(Interrupts, InterruptedReadsLoseNothing) {
    std::string input;
    for (int i = 0; i < 300; ++i) input += "I HAS A x" + std::to_string(i) + " ITZ " + std::to_string(i) + "\n";
    Options how;
    how.input = input;
    how.chunk = 97;
    how.chunk_pause_us = 3000;
    // LD_PRELOAD splits its list at blanks: the library is named alone and
    // found through LD_LIBRARY_PATH, which a space in the build's path does
    // not break. Under AddressSanitizer the preloaded library may come first.
    const std::string preload = LOLEX_INTERRUPT_PRELOAD;
    const std::size_t slash = preload.rfind('/');
    const char* library_path = std::getenv("LD_LIBRARY_PATH");
    const char* asan = std::getenv("ASAN_OPTIONS");
    how.env = {"LD_PRELOAD=" + preload.substr(slash + 1),
               "LD_LIBRARY_PATH=" + preload.substr(0, slash) + (library_path ? std::string(":") + library_path : ""),
               std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
    how.while_running = [](pid_t pid) {
        // The first signal must not come before the handler is in place.
        for (int i = 0; i < 2000 && !catches_sigusr1(pid); ++i) ::usleep(1000);
        for (int i = 0; i < 400; ++i) {
            if (::kill(pid, SIGUSR1) != 0) break;
            ::usleep(250);
        }
    };
    Result r = run(how);
    Options plain;
    plain.input = input;
    const Result expected = run(plain);
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.status, 0);
    int signals = 0;
    ASSERT_EQ(std::sscanf(r.err.c_str(), "signals: %d", &signals), 1) << r.err;
    EXPECT_GE(signals, 10) << "the signals must really have arrived";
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

// Output that is the input's own file would read the narration back and
// grow without end: lolex refuses before it writes anything. The shell's
// file size limit stops a lolex that does not refuse. Different files, and
// /dev/null on both sides, are narrated as usual.
TEST(OutputIsInput, SameFileIsRefusedBeforeAnythingIsWritten) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/lolex-same-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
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
        for (const std::string& f : {file, other}) {
            std::FILE* w = std::fopen(f.c_str(), "w");
            ASSERT_NE(w, nullptr);
            std::fputs("HAI\n", w);
            std::fclose(w);
        }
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
