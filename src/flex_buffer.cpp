// SPDX-License-Identifier: MIT
#include "flex_buffer.hpp"

#include <cstdlib>

#include "nuls.hpp"

int yylex();
int yylex_destroy();

// flex's allocator, which the program gives it (defined below).
void* yyalloc(std::size_t size);
void* yyrealloc(void* block, std::size_t size);
void yyfree(void* block);

namespace lolex {

namespace {

// Set by refill() when it pauses the scan, cleared by the yywrap() that
// the pause leads to.
bool paused_at_complete_token = false;

// Makes room for at least one more byte behind the first `used` bytes.
// The buffer doubles; flex's own growth step, whose int arithmetic
// overflows near 2 GiB, is never reached: one byte of room is always left
// over. A match that would outgrow LOLEX_MAX_BUFFER is refused.
void make_room(BufferView& b, int used) {
    constexpr int most = LOLEX_MAX_BUFFER;
    while (b.size - used - 2 < 1) {
        if (b.size >= most) fatal("fatal error - scanner input buffer overflow");
        const int size = b.size <= most / 2 ? b.size * 2 : most;
        const auto position = b.position - b.start;
        void* grown = yyrealloc(b.start, static_cast<std::size_t>(size) + 2);
        if (!grown) fatal("fatal error - scanner input buffer overflow");
        b.start = static_cast<char*>(grown);
        b.size = size;
        b.position = b.start + position;
    }
}

}  // namespace

/*
 * flex has moved the pending text (the match in progress) to the front of
 * the buffer and asks for input behind it; after the refill it scans the
 * pending text again from its first byte. refill() reads behind it until
 * the bytes read could end the match or the input ends (hand_over), so
 * that a long token is rescanned only a few times, however the input
 * arrives.
 *
 * flex also reads a byte past every match to see that the match is over,
 * even where no byte could lengthen it. At the end of the bytes read so
 * far, that would make a line's last token wait for the next line, and a
 * phrase such as "O RLY?" or "I HAS A" wait for the byte after it. When the
 * pending text is a token that nothing can lengthen (complete_token),
 * refill() pauses the scan instead: flex acts on the token as at the end of
 * input, asks yywrap(), and goes on.
 */
int refill(BufferView& b, char* into, Openers open) {
    const int pending = static_cast<int>(into - b.start);
    forget_nul_marks_before(bytes_read - static_cast<std::uint64_t>(pending));
    rescanned_bytes += static_cast<std::size_t>(pending);
    if (complete_token({b.start, static_cast<std::size_t>(pending)})) {
        paused_at_complete_token = true;
        return 0;
    }
    int used = pending;
    for (;;) {
        make_room(b, used);
        const std::size_t room = static_cast<std::size_t>(b.size - used - 2);
        const std::size_t got = read_input(b.start + used, room);
        const std::string_view before(b.start, static_cast<std::size_t>(used));
        used += static_cast<int>(got);
        if (hand_over(before, {b.start + before.size(), got}, got == 0, open)) return used - pending;
    }
}

bool resume_after_pause() {
    if (!paused_at_complete_token) return false;
    paused_at_complete_token = false;
    return true;
}

void narrate(Source source, Sink sink) {
    yylex_destroy();  // also after a scan that a fatal error ended
    reset();
    use_source(source);
    use_sink(sink);
    put("Enter String: \n");
    yylex();
    flush();
    yylex_destroy();
}

}  // namespace lolex

/*
 * Every block flex allocates has a few bytes to spare at its end, so that
 * the writer may copy a short match in one fixed-size move (lolex::report),
 * and the line feed of a match be looked for 16 bytes at a time
 * (lolex::line_feed_after_first).
 * These are all the allocations that lolex makes. A test build has them
 * fail on request, and puts each block right before memory that cannot be
 * touched (LOLEX_FAILING_ALLOCATOR, tests/failing_allocator.cpp).
 */
#ifdef LOLEX_FAILING_ALLOCATOR
namespace lolex_test {
void* malloc(std::size_t size);
void* realloc(void* block, std::size_t size);
void free(void* block);
}  // namespace lolex_test
namespace allocator = lolex_test;
#else
namespace allocator = std;
#endif
namespace {
constexpr std::size_t slack = 32;
}
void* yyalloc(std::size_t size) { return allocator::malloc(size + slack); }
void* yyrealloc(void* block, std::size_t size) { return allocator::realloc(block, size + slack); }
void yyfree(void* block) { allocator::free(block); }
