// SPDX-License-Identifier: MIT
// lolex driven over pipes by another program, line by line: the program
// writes a line, keeps the pipe open and waits for the narration. Each line
// must be narrated from the bytes already written, however long its token
// and however the writes fall, without waiting for more input.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cases.hpp"
#include "reference.hpp"
#include "run.hpp"

namespace lolex_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a wait for lolex may take before the test takes it for a hang:
// minutes, which no slow or busy machine reaches.
constexpr auto hang = 3min;

const std::string prompt = "Enter String: \n";

// lolex with a pipe on each standard stream; its input stays open until
// close_input().
class Coprocess {
public:
    Coprocess() {
        ::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            const std::string path = binary_path();
            ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
    }

    ~Coprocess() {
        close_input();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
        ::close(errors_);
    }

    // Writes `bytes` in writes of `piece` bytes (all at once if 0), each one
    // once lolex has read all before it, so that no read of lolex's takes
    // bytes of two pieces, and reads what lolex writes meanwhile.
    void send(const std::string& bytes, std::size_t piece = 0) {
        const std::size_t step = piece == 0 ? bytes.size() : piece;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            const std::string part = bytes.substr(at, step);
            for (std::size_t done = 0; done < part.size();) {
                pollfd fds[2] = {{input_, POLLOUT, 0}, {output_, POLLIN, 0}};
                ::poll(fds, 2, 1000);
                if (fds[1].revents != 0) take_output();
                if (fds[0].revents & POLLOUT) {
                    const ssize_t n = ::write(input_, part.data() + done, part.size() - done);
                    if (n < 0 && errno != EINTR && errno != EAGAIN) throw std::runtime_error("write");
                    if (n > 0) done += static_cast<std::size_t>(n);
                }
            }
            drain_for(1ms);
            wait_until_read();
        }
    }

    // Everything written so far, once it has grown to at least `size` bytes
    // (or lolex hangs).
    const std::string& output_of_size(std::size_t size) {
        const auto deadline = Clock::now() + hang;
        while (got_.size() < size && Clock::now() < deadline) drain_for(20ms);
        return got_;
    }

    void close_input() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    // The exit status once lolex has ended, with all it wrote on standard
    // error; -1 if it hangs.
    int wait(std::string& errors) {
        const auto deadline = Clock::now() + hang;
        while (Clock::now() < deadline) {
            drain_for(20ms);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                drain_for(20ms);
                char chunk[4096];
                for (ssize_t n; (n = ::read(errors_, chunk, sizeof chunk)) > 0;)
                    errors.append(chunk, static_cast<std::size_t>(n));
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

private:
    // Reads lolex's output until lolex has read every byte written to it (or
    // hangs).
    void wait_until_read() {
        const auto deadline = Clock::now() + hang;
        int unread = 0;
        while (::ioctl(input_, FIONREAD, &unread) == 0 && unread > 0 && Clock::now() < deadline) drain_for(1ms);
    }

    void take_output() {
        char chunk[65536];
        const ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n > 0) got_.append(chunk, static_cast<std::size_t>(n));
    }

    void drain_for(std::chrono::milliseconds quiet) {
        pollfd p{output_, POLLIN, 0};
        while (::poll(&p, 1, static_cast<int>(quiet.count())) > 0 && (p.revents & POLLIN)) take_output();
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    std::string got_;
};

struct Line {
    std::string name;
    std::string input;      // one line, or a block comment of many
    std::string narration;
    std::size_t piece;      // the size of each write; 0 for one write
};

void PrintTo(const Line& line, std::ostream* os) { *os << line.name; }

std::string block_comment(std::size_t size) {
    std::string text = "OBTW\n";
    while (text.size() + 80 < size) text += std::string(79, 'b') + "\n";
    return text + "TLDR\n";
}

std::vector<Line> lines() {
    std::vector<Line> all;
    for (std::size_t size : {20000, 300000}) {
        const std::string tag = std::to_string(size / 1000) + "kb";
        const std::string comment = "BTW " + std::string(size, 'c') + "\n";
        const std::string word(size, 'w');
        const std::string block = block_comment(size);
        for (std::size_t piece : {0, 4096}) {
            const std::string how = piece == 0 ? "_in_one_write" : "_in_4k_writes";
            all.push_back({"line_comment_" + tag + how, comment, "Single line comments " + comment, piece});
            all.push_back({"word_" + tag + how, word + "\n", W(word) + "\n", piece});
            all.push_back({"block_comment_" + tag + how, block, "Multiple line comments " + block, piece});
        }
    }
    // Tokens that end just past the first 128 KiB that the scanner reads.
    const std::size_t first_read = 131072 - 2;
    const std::string comment_past_buffer = "BTW " + std::string(first_read - 1, 'c') + "\n";
    all.push_back({"line_comment_past_the_first_buffer", comment_past_buffer,
                   "Single line comments " + comment_past_buffer, 0});
    const std::string word_past_buffer(first_read + 1, 'w');
    all.push_back({"word_past_the_first_buffer", word_past_buffer + "\n", W(word_past_buffer) + "\n", 0});
    const std::string block = block_comment(first_read + 120);
    all.push_back({"block_comment_past_the_first_buffer", block, "Multiple line comments " + block, 0});
    const std::string comment_in_two = "BTW " + std::string(4996, 'c') + "\n";
    all.push_back({"line_comment_in_two_writes", comment_in_two, "Single line comments " + comment_in_two, 4096});
    // A line that ends in copied bytes, next to the letters in ASCII.
    all.push_back({"line_ending_in_a_brace", "x = {\n", W("x") + "={\n", 0});
    all.push_back({"line_ending_in_a_bracket", "y = [\n", W("y") + "=[\n", 0});
    // A line that ends in a run of copied bytes with a colon in it, next to
    // the digits in ASCII (":)" is LOLCODE's line break in a string).
    all.push_back({"line_ending_in_a_colon", "VISIBLE \"WIN:)\"\n", "Printing a variable to output\"" + W("WIN") + ":)\"\n", 0});
    // A line comment cut short by a carriage return, and a line comment
    // after it on the same line.
    all.push_back({"line_comment_after_one_cut_short", "BTW cut\rx BTW y\n",
                   W("BTW") + W("cut") + "\r" + W("x") + "Single line comments BTW y\n", 0});
    // The terminator read on its own, right after a TLDR that is not one.
    all.push_back({"block_terminator_after_tldr_in_a_later_write", "OBTW xyz\nTLDRTLDR\n",
                   "Multiple line comments OBTW xyz\nTLDRTLDR\n", 9});
    return all;
}

class Pipes : public testing::TestWithParam<Line> {};

TEST_P(Pipes, EachLineIsNarratedWithoutFurtherInput) {
    const Line& line = GetParam();
    Coprocess lolex;
    ASSERT_EQ(lolex.output_of_size(prompt.size()), prompt);  // it is reading now
    lolex.send(line.input, line.piece);
    const std::string narrated = prompt + line.narration;
    EXPECT_TRUE(lolex.output_of_size(narrated.size()) == narrated) << "the line is held back or differs";
    lolex.send("HAI\n");
    const std::string expected = narrated + "Program started\n";
    const std::string& got = lolex.output_of_size(expected.size());
    EXPECT_EQ(got.size(), expected.size()) << "narration still due with the pipe open";
    EXPECT_TRUE(got == expected) << "the narration differs";
    lolex.close_input();
    std::string errors;
    EXPECT_EQ(lolex.wait(errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(lolex.output_of_size(0).size(), expected.size()) << "nothing more after the end of input";
}

INSTANTIATE_TEST_SUITE_P(LineByLine, Pipes, testing::ValuesIn(lines()),
                         [](const testing::TestParamInfo<Line>& info) { return info.param.name; });

// A phrase that ends at its last byte (several words, or a question mark at
// the end) is narrated as soon as that byte has come, with the pipe open and
// nothing after it, alone or after another token and with the blank that its
// row takes; what comes later is narrated as if it had come with it.
struct PhraseSent {
    std::string name;
    std::string sent;  // ends with the phrase, or with the phrase and a blank
};

void PrintTo(const PhraseSent& p, std::ostream* os) { *os << p.name; }

std::vector<PhraseSent> phrases_complete_at_their_last_byte() {
    std::vector<PhraseSent> all;
    for (const reference::Phrase& phrase : reference::phrase_table()) {
        if (!phrase.complete_at_its_last_byte()) continue;
        const std::string text(phrase.text);
        all.push_back({phrase.name() + "_alone", text});
        all.push_back({phrase.name() + "_after_a_word_with_a_blank", "x " + text + " "});
    }
    // A token and the blank that decided where it ends are complete too.
    all.push_back({"one_word_phrase_and_its_blank", "HAI "});
    all.push_back({"word_and_its_tab", "abc\t"});
    all.push_back({"number_and_its_blank", "12 "});
    all.push_back({"copied_bytes_and_their_blank", "!? "});
    return all;
}

// What follows the phrase: a letter and a question mark, which the phrase
// does not take, and the word that ends the scan.
const std::string after_the_phrase = "N?\nexit\n";

class PhraseOnAPipe : public testing::TestWithParam<PhraseSent> {};

TEST_P(PhraseOnAPipe, IsNarratedWithoutTheByteAfterIt) {
    const PhraseSent& phrase = GetParam();
    Coprocess lolex;
    ASSERT_EQ(lolex.output_of_size(prompt.size()), prompt);
    lolex.send(phrase.sent);
    const std::string narrated = reference::narrate(phrase.sent);
    EXPECT_TRUE(lolex.output_of_size(narrated.size()) == narrated) << "the phrase is held back or differs";
    lolex.send(after_the_phrase);
    lolex.close_input();
    std::string errors;
    EXPECT_EQ(lolex.wait(errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(lolex.output_of_size(0), reference::narrate(phrase.sent + after_the_phrase));
}

INSTANTIATE_TEST_SUITE_P(CompleteAtItsLastByte, PhraseOnAPipe,
                         testing::ValuesIn(phrases_complete_at_their_last_byte()),
                         [](const testing::TestParamInfo<PhraseSent>& info) { return info.param.name; });

}  // namespace
}  // namespace lolex_test
