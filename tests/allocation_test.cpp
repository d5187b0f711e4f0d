// SPDX-License-Identifier: MIT
// Every allocation that lolex makes may fail, and each failure ends lolex
// with a documented message and status 2, never with a crash. The failing-
// allocator build (tests/failing_allocator.cpp) fails its Nth allocation;
// N runs from 1 until a run makes fewer than N allocations and so ends as a
// run without a failure does.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

#include "cases.hpp"
#include "messages.hpp"
#include "run.hpp"

namespace lolex_test {
namespace {

// Whether `err` is exactly one message that lolex may print and a line feed.
bool one_documented_message(const std::string& err) {
    const std::string& end = messages::line_end;
    if (err.size() < end.size() || err.compare(err.size() - end.size(), end.size(), end) != 0 ||
        err.find('\n') != err.size() - 1)
        return false;
    const std::string text = err.substr(0, err.size() - end.size());
    for (const std::string& message : messages::printable)
        if (text == message || (message == messages::write_failure && text.rfind(message + ": ", 0) == 0))
            return true;
    return false;
}

// What standard output holds when lolex ends with the message `err`.
using NarratedBefore = std::function<std::string(const std::string& err)>;

// Runs the failing-allocator build with `how` for N = 1, 2, ... and returns
// the messages seen. Each run that fails must fail cleanly, with exactly
// the narration of what came before the failure on standard output; the
// first run that does not differ from a run without a failure ends the
// series.
std::set<std::string> fail_each_allocation(Options how, const NarratedBefore& narrated_before) {
    how.binary = LOLEX_FAILING_ALLOCATOR_BINARY;
    const Result unfailed = run(how);
    std::set<std::string> seen;
    constexpr int most = 1000;
    for (int n = 1; n <= most; ++n) {
        how.env = {"LOLEX_FAIL_ALLOCATION=" + std::to_string(n)};
        const Result r = run(how);
        if (r.out == unfailed.out && r.err == unfailed.err && r.status == unfailed.status) {
            EXPECT_GE(n, 4) << "the scanner's state, its buffer, and growth of it must be tried";
            return seen;
        }
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(one_documented_message(r.err)) << r.err;
        EXPECT_TRUE(r.out == narrated_before(r.err)) << "the narration before the failure differs: " << r.out;
        seen.insert(r.err);
    }
    ADD_FAILURE() << "still failing after " << most << " allocations";
    return seen;
}

// A program with a word long enough that the buffer, which starts at 64
// bytes in this build, doubles six times.
Options long_word_program() {
    Options how;
    how.input = "HAI\nI HAS A " + std::string(5000, 'w') + " ITZ 5\nKTHXBYE\n";
    return how;
}

// The scanner's state and its first buffer are allocated before anything is
// read, with the prompt still in the writer; every later allocation grows the
// buffer for the long word, after "HAI" and "I HAS A" have been narrated.
std::string narrated_before_failure(const std::string& err) {
    const std::string prompt = "Enter String: \n";
    return err == messages::buffer_overflow + messages::line_end ? prompt + "Program started\nDeclare a Variable" : prompt;
}

// A program that begins with a NUL byte: the marks of the NULs hidden from
// the scanner (src/nuls.hpp) are allocated in the first read, before
// anything but the prompt is narrated, and nothing else is allocated after.
Options nul_program() {
    Options how;
    how.input = std::string("\0HAI\n", 5);
    return how;
}

std::string prompt_only(const std::string&) { return "Enter String: \n"; }

struct Program {
    const char* name;
    Options how;
    NarratedBefore narrated_before;
};

TEST(AllocationFailure, EachAllocationFailsCleanly) {
    for (const Program& p : {Program{"long word", long_word_program(), narrated_before_failure},
                             Program{"NUL byte", nul_program(), prompt_only}}) {
        SCOPED_TRACE(p.name);
        Options how = p.how;
        const Result plain = run(how);
        ASSERT_EQ(plain.status, 0);
        const std::set<std::string> seen = fail_each_allocation(how, p.narrated_before);
        const std::set<std::string> expected = {messages::no_buffer_stack + messages::line_end,
                                                messages::no_buffer + messages::line_end,
                                                messages::buffer_overflow + messages::line_end};
        EXPECT_EQ(seen, expected);
        how.binary = LOLEX_FAILING_ALLOCATOR_BINARY;
        const Result unfailed = run(how);
        EXPECT_EQ(unfailed.status, 0);
        EXPECT_EQ(unfailed.err, "");
        EXPECT_EQ(unfailed.out, plain.out) << "without a failure, the build narrates as lolex does";
    }
}

// What the failing-allocator build reports at exit with
// LOLEX_REPORT_ALLOCATIONS set: the number of allocations and the size of
// the largest; a count of -1 without a report.
struct Allocations {
    long count = -1;
    unsigned long largest = 0;
};

Allocations reported(const std::string& err) {
    Allocations a;
    const std::size_t at = err.find("allocations: ");
    if (at == std::string::npos || std::sscanf(err.c_str() + at, "allocations: %ld, largest: %lu", &a.count, &a.largest) != 2)
        a.count = -1;
    return a;
}

// The number of allocations that the failing-allocator build makes for
// `how`, as it reports them.
long allocations_made(Options how) {
    how.binary = LOLEX_FAILING_ALLOCATOR_BINARY;
    how.env = {"LOLEX_REPORT_ALLOCATIONS=1"};
    return reported(run(how).err).count;
}

// The marks of hidden NULs cover the bytes in the scanner's buffer, not all
// the input read so far: a hundred times as many lines with NULs in them
// need no more memory, so no more allocations (each growth is one). The
// input is a file, so that every run reads the same pieces.
TEST(AllocationFailure, NulMarksTakeNoMoreMemoryForALongerInput) {
    const auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += std::string("x\0\n", 3);
        return text;
    };
    Options few, many;
    few.input = lines(1000);
    many.input = lines(100000);
    few.in = many.in = Stdin::file;
    const long for_few = allocations_made(few);
    ASSERT_GT(for_few, 0);
    ASSERT_LE(for_few, 100);
    EXPECT_EQ(allocations_made(many), for_few);
}

#ifndef _WIN32
// Once the input after a NUL has been narrated, its mark is forgotten: a
// NUL, then many lines without one, then a NUL again need no larger block
// of memory when the lines between them are sixteen times as many. (Marks
// kept from the first NUL on would take one bit for each byte between
// them.) The lines come from a generator through a pipe; the narration is
// compared by checksum with what it must be.
TEST(NulMarks, MemoryDoesNotGrowWithTheDistanceBetweenNuls) {
    const char* script = R"sh(lines() { printf '\0\n'; head -c "$1" /dev/zero | tr '\0' '\n'; printf '\0\n'; }
        lines "$1" | { "$0"; echo "status $?" >&2; } | cksum
        { printf 'Enter String: \n'; lines "$1"; } | cksum)sh";
    Allocations made[2];
    for (int i = 0; i < 2; ++i) {
        const std::string distance = std::to_string(1000000 << (4 * i));
        SCOPED_TRACE(distance + " line feeds between the NULs");
        Options how;
        how.binary = "/bin/sh";
        how.args = {"-c", script, LOLEX_FAILING_ALLOCATOR_BINARY, distance};
        how.env = {"LOLEX_REPORT_ALLOCATIONS=1"};
        const Result r = run(how);
        ASSERT_EQ(r.status, 0);
        const std::size_t line = r.out.find('\n');
        ASSERT_NE(line, std::string::npos);
        EXPECT_EQ(r.out.substr(0, line + 1), r.out.substr(line + 1)) << "the narration's checksum differs";
        made[i] = reported(r.err);
        EXPECT_EQ(r.err, "allocations: " + std::to_string(made[i].count) + ", largest: " +
                             std::to_string(made[i].largest) + "\nstatus 0\n");
    }
    EXPECT_EQ(made[1].largest, made[0].largest) << "the largest block, with the NULs 1 MB and 16 MB apart";
}
#endif

// A comment of NULs that arrives through a pipe in pieces of 4 KiB: the
// marks cover the whole comment, which is one match in progress, and grow
// with each piece read. They double, as the scanner's buffer does, so four
// times the comment takes a few allocations more (two doublings of each),
// not four times as many.
TEST(NulMarks, AllocationsStayFewForANulCommentThroughAPipe) {
    Allocations made[2];
    for (int i = 0; i < 2; ++i) {
        Options how;
        how.binary = LOLEX_FAILING_ALLOCATOR_BINARY;
        how.env = {"LOLEX_REPORT_ALLOCATIONS=1"};
        how.input = "BTW " + std::string(std::size_t{1} << (20 + 2 * i), '\0') + "\n";
        how.chunk = 4096;
        const Result r = run(how);
        SCOPED_TRACE(std::to_string(how.input.size()) + " bytes");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out == "Enter String: \nSingle line comments " + how.input) << "the narration differs";
        made[i] = reported(r.err);
        ASSERT_GT(made[i].count, 0) << r.err;
    }
    EXPECT_LE(made[1].count, made[0].count + 4)
        << made[0].count << " allocations for 1 MiB, " << made[1].count << " for 4 MiB";
}

// The marks are looked up only within the block that holds them: every case
// with a NUL byte in it narrates as it must through the build whose blocks
// end where memory that cannot be touched begins (a mark looked up past the
// marks' block, for a byte read long after the NUL, would crash it).
TEST(NulMarks, AreLookedUpOnlyWithinTheirBlock) {
    for (auto table : {basic_cases, phrase_cases, comment_cases}) {
        for (const Case& c : table()) {
            if (c.input.find('\0') == std::string::npos) continue;
            SCOPED_TRACE(c.name);
            Options how;
            how.binary = LOLEX_FAILING_ALLOCATOR_BINARY;
            how.input = c.input;
            const Result r = run(how);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, c.status);
            EXPECT_TRUE(r.out == "Enter String: \n" + c.output) << "the narration differs";
        }
    }
}

#ifndef _WIN32
// A write that fails reports it without allocating: an allocation there
// would be one more to fail (Windows has no /dev/full to fail the write).
TEST(AllocationFailure, WriteFailureNeedsNoAllocation) {
    Options how = long_word_program();
    how.out = Stdout::dev_full;
    const std::set<std::string> seen = fail_each_allocation(how, [](const std::string&) { return ""; });
    how.binary = LOLEX_FAILING_ALLOCATOR_BINARY;
    const Result unfailed = run(how);
    EXPECT_EQ(unfailed.status, 2);
    EXPECT_EQ(unfailed.err, messages::write_failure + ": No space left on device\n");
    EXPECT_FALSE(seen.empty()) << "allocations before the write must have failed too";
}
#endif

}  // namespace
}  // namespace lolex_test
