// SPDX-License-Identifier: MIT
// lolex with a terminal as standard input: typed lines are narrated as they
// come, a block comment waits only for its terminator, and one end-of-input
// signal ends the scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "reference.hpp"
#include "run.hpp"

namespace reference {
// Names a phrase in test logs, in place of a dump of its bytes.
void PrintTo(const Phrase& phrase, std::ostream* os) { *os << '"' << phrase.text << '"'; }
}  // namespace reference

namespace lolex_test {
namespace {

using namespace std::chrono_literals;

constexpr auto hang = 3min;

// A lolex whose standard input is a pseudo-terminal in its usual line mode
// (echo and output translation off, so that the bytes read back are exactly
// the program's), or in raw mode, where a read returns the bytes typed so
// far, not a line. Its standard output is the same terminal, or a pipe.
enum class Mode { lines, raw };

class TerminalSession {
public:
    explicit TerminalSession(bool output_to_pipe, Mode input = Mode::lines) {
        int out_pipe[2] = {-1, -1};
        if (output_to_pipe && ::pipe(out_pipe) != 0) throw std::runtime_error("pipe");
        termios mode{};
        cfmakeraw(&mode);
        if (input == Mode::lines) {
            mode.c_iflag = ICRNL;
            mode.c_lflag = ICANON | ISIG;   // line at a time, no echo
        }
        mode.c_oflag = 0;                   // bytes out as written
        mode.c_cflag = CS8 | CREAD;
        mode.c_cc[VEOF] = 4;
        mode.c_cc[VMIN] = 1;
        pid_ = ::forkpty(&master_, nullptr, &mode, nullptr);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            if (output_to_pipe) {
                ::dup2(out_pipe[1], 1);
                ::close(out_pipe[0]);
                ::close(out_pipe[1]);
            }
            std::string path = binary_path();
            ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (output_to_pipe) {
            ::close(out_pipe[1]);
            output_ = out_pipe[0];
        } else {
            output_ = master_;
        }
    }

    ~TerminalSession() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ != master_) ::close(output_);
        ::close(master_);
    }

    void type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Everything the program writes within `quiet` of its last byte, waiting
    // at most `first` for the first one.
    std::string read_output(std::chrono::milliseconds first, std::chrono::milliseconds quiet = 200ms) {
        std::string got;
        auto wait = first;
        for (;;) {
            pollfd p{output_, POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
            if (ready <= 0) break;
            char chunk[4096];
            ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) break;  // EIO once the terminal's last user is gone
            got.append(chunk, static_cast<std::size_t>(n));
            wait = quiet;
        }
        return got;
    }

    // Reads until `expected` has arrived whole (or the program hangs: the
    // bound, minutes, is one that no slow or busy machine reaches).
    std::string expect(const std::string& expected) {
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + hang;
        while (got.size() < expected.size() && std::chrono::steady_clock::now() < deadline)
            got += read_output(100ms, 50ms);
        return got;
    }

    // The exit status; -1 if the program hangs.
    int exit_status() {
        const auto deadline = std::chrono::steady_clock::now() + hang;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int output_ = -1;
};

class Terminal : public testing::TestWithParam<bool> {};

TEST_P(Terminal, EachLineIsNarratedBeforeTheNextIsRead) {
    TerminalSession lolex(GetParam());
    EXPECT_EQ(lolex.expect("Enter String: \n"), "Enter String: \n");
    lolex.type("HAI\n");
    EXPECT_EQ(lolex.expect("Program started\n"), "Program started\n");
    lolex.type("I HAS A x ITZ 5\n");
    const std::string declaration =
        "Declare a VariableString Literals xAssign some value to the variableNumber Literals 5\n";
    EXPECT_EQ(lolex.expect(declaration), declaration);
    lolex.type("BTW note\n");
    EXPECT_EQ(lolex.expect("Single line comments BTW note\n"), "Single line comments BTW note\n");
    lolex.type("\x04");  // end of input at the start of a line
    EXPECT_EQ(lolex.read_output(300ms), "");
    EXPECT_EQ(lolex.exit_status(), 0);
}

TEST_P(Terminal, BlockCommentIsNarratedWhenItsTerminatorIsTyped) {
    TerminalSession lolex(GetParam());
    lolex.expect("Enter String: \n");
    lolex.type("OBTW\n");
    lolex.type("HAI\n");
    EXPECT_EQ(lolex.read_output(300ms), "") << "nothing can be told before the terminator";
    lolex.type("TLDR\n");
    const std::string comment = "Multiple line comments OBTW\nHAI\nTLDR\n";
    EXPECT_EQ(lolex.expect(comment), comment);
    lolex.type("GTFO\n");
    EXPECT_EQ(lolex.expect("BREAK statement\n"), "BREAK statement\n");
    lolex.type("\x04");
    EXPECT_EQ(lolex.exit_status(), 0);
}

TEST_P(Terminal, UnclosedOpenerWaitsForOneEndOfInput) {
    TerminalSession lolex(GetParam());
    lolex.expect("Enter String: \n");
    lolex.type("HAI\n");
    EXPECT_EQ(lolex.expect("Program started\n"), "Program started\n");
    lolex.type("OBTW\n");
    lolex.type("HAI\n");
    EXPECT_EQ(lolex.read_output(300ms), "");
    lolex.type("\x04");  // one signal: the scan ends without asking again
    const std::string rest = "String Literals OBTW\nProgram started\n";
    EXPECT_EQ(lolex.expect(rest), rest);
    EXPECT_EQ(lolex.exit_status(), 0);
}

TEST_P(Terminal, ExitEndsTheSessionAtOnce) {
    TerminalSession lolex(GetParam());
    lolex.expect("Enter String: \n");
    lolex.type("HAI exit KTHXBYE\n");
    EXPECT_EQ(lolex.expect("Program started"), "Program started");
    EXPECT_EQ(lolex.exit_status(), 0);
}

std::string output_name(const testing::TestParamInfo<bool>& info) {
    return info.param ? "output_to_pipe" : "output_to_terminal";
}

INSTANTIATE_TEST_SUITE_P(Input, Terminal, testing::Bool(), output_name);

// Typed in raw mode, a phrase that ends at its last byte (several words, or
// a question mark at the end) is narrated as soon as that byte is typed;
// what is typed later is narrated as if it had come with it.
class PhraseTypedRaw : public testing::TestWithParam<std::tuple<reference::Phrase, bool>> {};

TEST_P(PhraseTypedRaw, IsNarratedWithoutTheKeyAfterIt) {
    const auto& [phrase, output_to_pipe] = GetParam();
    TerminalSession lolex(output_to_pipe, Mode::raw);
    const std::string prompt = "Enter String: \n";
    EXPECT_EQ(lolex.expect(prompt), prompt);
    const std::string typed(phrase.text);
    lolex.type(typed);
    const std::string description(phrase.description);
    EXPECT_EQ(lolex.expect(description), description) << "the phrase is held back or differs";
    // A letter and a question mark, which the phrase does not take, and the
    // word that ends the scan (raw mode has no key for the end of input).
    const std::string later = "N?\nexit\n";
    lolex.type(later);
    const std::string rest = reference::narrate(typed + later).substr(prompt.size() + description.size());
    EXPECT_EQ(lolex.expect(rest), rest);
    EXPECT_EQ(lolex.exit_status(), 0);
}

std::vector<reference::Phrase> phrases_complete_at_their_last_byte() {
    std::vector<reference::Phrase> all = reference::phrase_table();
    all.erase(std::remove_if(all.begin(), all.end(), [](const reference::Phrase& p) { return !p.complete_at_its_last_byte(); }),
              all.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(CompleteAtItsLastByte, PhraseTypedRaw,
                         testing::Combine(testing::ValuesIn(phrases_complete_at_their_last_byte()), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<reference::Phrase, bool>>& info) {
                             return std::get<0>(info.param).name() + "_" +
                                    output_name({std::get<1>(info.param), info.index});
                         });

}  // namespace
}  // namespace lolex_test
