// SPDX-License-Identifier: MIT
// The real scanner against the reference model in one process, fast enough
// for a hundred thousand generated inputs: each is scanned from memory with
// the buffer starting at 64 bytes and reads of 1 to 61 bytes, so that growth,
// refills and line-end pauses fall everywhere.
#include <gtest/gtest.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "generator.hpp"
#include "harness.hpp"
#include "io.hpp"
#include "messages.hpp"
#include "reference.hpp"
#include "refill.hpp"

#ifndef _WIN32
// This test links with exit() and malloc() wrapped (ld --wrap): exit() may
// come back to the test, and the next malloc() may fail, so that fatal
// errors are seen in one process, one after another, as the page's module
// sees them.
namespace {
bool exit_comes_back = false;
std::jmp_buf exited;
int exit_status = -1;
bool next_malloc_fails = false;
}  // namespace

extern "C" {
[[noreturn]] void __real_exit(int status);
void* __real_malloc(std::size_t size);

[[noreturn]] void __wrap_exit(int status) {
    if (exit_comes_back) {
        exit_status = status;
        std::longjmp(exited, 1);
    }
    __real_exit(status);
}

void* __wrap_malloc(std::size_t size) {
    if (next_malloc_fails) {
        next_malloc_fails = false;
        return nullptr;
    }
    return __real_malloc(size);
}
}
#endif

namespace lolex_test {
namespace {

// The bytes of `text` as C escapes, to show a failing input.
std::string escaped(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            shown += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            shown += code;
        }
    }
    return shown;
}

TEST(InProcess, GeneratedInputsMatchTheReferenceModel) {
    std::mt19937 rng(1218);
    for (int i = 0; i < 100000; ++i) {
        const std::string input = generate(rng, 1 + i % (i % 10 == 0 ? 400 : 40), i % 40 == 0);
        const std::size_t read_size = 1 + static_cast<std::size_t>(i) % 61;
        const std::string expected = reference::narrate(input);
        if (harness::scan(input, read_size) != expected) {
            FAIL() << "input #" << i << " in reads of " << read_size << ": \"" << escaped(input) << "\"";
        }
    }
}

// Long tokens arriving in many reads: the scanner rescans the pending text
// after every refill that hands bytes back, so those rescans must stay in
// proportion to the input however the reads fall. Handing back every line of
// a pasted block comment would rescan it about (size / 80) / 2 times. So must
// the bytes that the scanner looks at: an opener that cannot close makes it
// read to the end of the input once, and no later opener of its kind may do
// so again. Beside that and the rescans, the scanner looks one byte past
// each short token.
struct LongInput {
    const char* name;
    std::string input;
    std::size_t read_size;
    double most_examined = 5;  // bytes looked at, for each byte of the input
};

std::string lines_of_80(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += std::string(79, static_cast<char>('a' + i % 26)) + "\n";
    return text;
}

std::string repeated(const std::string& text, std::size_t count) {
    std::string all;
    for (std::size_t i = 0; i < count; ++i) all += text;
    return all;
}

TEST(InProcess, RescansStayInProportionToTheInput) {
    const std::string body = lines_of_80(2500);  // 200 KB
    const std::string line_comment = "BTW " + std::string(200000, 'c') + "\n";
    const std::string spaced_comment = "BTW" + std::string(50000, ' ') + "x" + std::string(50000, '\t') + "\r\n";
    const std::vector<LongInput> inputs = {
        {"block comment pasted line by line", "HAI\nOBTW\n" + body + "TLDR\nKTHXBYE\n", harness::lines},
        {"unclosed block comment pasted line by line", "HAI\nOBTW\n" + body, harness::lines},
        {"block comment in 4 KiB reads", "OBTW " + body + " TLDR\n", 4096},
        {"block comment with its terminator split", "OBTW " + body + "TLDR\r\n", 3},
        {"line comment in 4 KiB reads", line_comment + "HAI\n", 4096},
        {"line comment of blanks in 1-byte reads", spaced_comment, 1},
        {"word in 4 KiB reads", std::string(200000, 'w') + "\nHAI\n", 4096},
        {"number in 7-byte reads", std::string(200000, '9') + " x\n", 7},
        {"unclosed line comments", std::string(100000, ' ') + "BTW " + std::string(100000, 'x'), 61},
        {"block openers after unclosed line comments", repeated("OBTW y BTW b\rx ", 3000), 61},
        {"block openers within unclosed line comments", repeated("OBTW y BTW b OBTW c\rx ", 3000), 61},
        // Every later opener on the line of a line comment cut short by a
        // carriage return fails at that carriage return too; so does every
        // line comment there after a block comment that never closes.
        {"line openers after a line comment cut short", repeated("BTW ", 3000) + "\rx\n", 61},
        // The line is looked at by the line comment that fails, by the block
        // comment that fails, and as words, and once more in the rescans as
        // the buffer grows: a line comment tried there again would make it
        // five times.
        {"line openers after an unclosed block comment within a line comment cut short",
         "BTW OBTW " + repeated("BTW ", 3000) + "\rx\n", 61, 4.75},
        {"program text pasted line by line", body + "I HAS A x ITZ 5\n" + body, harness::lines},
    };
    for (const LongInput& t : inputs) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(harness::scan(t.input, t.read_size), reference::narrate(t.input));
        EXPECT_LE(lolex::rescanned_bytes, 3 * t.input.size());
        EXPECT_LE(static_cast<double>(lolex::examined_bytes), t.most_examined * static_cast<double>(t.input.size()));
    }
}

// flex's scanner takes a NUL in its buffer for the end of the bytes read,
// and then scans the match in progress again from its first byte: a comment
// full of NULs would be looked at about (size * size / 4) times. Each byte
// may be looked at a few times: once, once more after an opener that does
// not close, one byte past each short token, and in rescans after refills.
// The narration must be exact, NULs included.
TEST(InProcess, NulBytesAreLookedAtInProportionToTheInput) {
    const std::string nuls(100000, '\0');
    std::string mixed;
    for (int i = 0; i < 50000; ++i) mixed += i % 3 ? std::string("a\0", 2) : std::string("\0\x01", 2);
    for (const std::string& body : {nuls, mixed}) {
        for (const std::string& input : {"BTW " + body + "\nHAI\n", "OBTW " + body + " TLDR\nHAI\n",
                                         "HAI OBTW " + body, "BTW " + body, body + "\n"}) {
            for (const std::size_t read_size : {std::size_t{4096}, std::size_t{61}, harness::lines}) {
                SCOPED_TRACE(escaped(input.substr(0, 12)) + "... in reads of " + std::to_string(read_size));
                const std::string narrated = harness::scan(input, read_size);
                EXPECT_TRUE(narrated == reference::narrate(input)) << "the narration differs";
                EXPECT_LE(lolex::examined_bytes, 5 * input.size());
            }
        }
    }
}

#ifndef _WIN32
// Several narrations in one process, each after a fatal error of the last.
std::string_view unread;
std::string narrated;

long from_unread(char* into, std::size_t room) {
    const std::size_t n = std::min(room, unread.size());
    std::memcpy(into, unread.data(), n);
    unread.remove_prefix(n);
    return static_cast<long>(n);
}

bool keep(const char* data, std::size_t size) {
    narrated.append(data, size);
    return true;
}

bool refuse(const char*, std::size_t) {
    errno = ENOSPC;
    return false;
}

// Narrates `input` into `sink` (into `narrated`, when it keeps it) with a
// fresh scanner, as the page's module does; returns the status that the
// narration ended the process with, or 0 when it ended without a fatal
// error.
int narrate(std::string_view input, lolex::Sink sink) {
    unread = input;
    narrated.clear();
    exit_comes_back = true;
    if (setjmp(exited) != 0) {
        exit_comes_back = false;
        return exit_status;
    }
    lolex::narrate(from_unread, sink);
    exit_comes_back = false;
    return 0;
}

// A narration whose output fails, then one that fails as it starts, when
// only its prompt has been buffered: the second still hands that prompt
// over, as any narration does before its fatal error; a third narrates
// whole.
TEST(InProcess, NarrationAfterAWriteFailureKeepsWhatItNarrated) {
    testing::internal::CaptureStderr();
    const int first = narrate("HAI\n", refuse);
    next_malloc_fails = true;
    const int second = narrate("HAI\n", keep);
    const std::string second_narrated = narrated;
    const int third = narrate("HAI\n", keep);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(second_narrated, "Enter String: \n") << "the narration before the failure";
    EXPECT_EQ(third, 0);
    EXPECT_EQ(narrated, "Enter String: \nProgram started\n");
    EXPECT_EQ(errors, messages::write_failure + ": No space left on device\n" + messages::no_buffer_stack + "\n");
}
#endif

}  // namespace
}  // namespace lolex_test
