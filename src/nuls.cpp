// SPDX-License-Identifier: MIT
#include "nuls.hpp"

#include <algorithm>
#include <cstring>

// The scanner's allocator (in the rule file), so that these marks are
// allocated as the scanner's own memory is.
void* yyrealloc(void* block, std::size_t size);

namespace lolex {

namespace {

using Word = std::uint64_t;
constexpr std::size_t bits = 64;

// One bit for each input offset from `window` on, set where a NUL was
// hidden; `marked_end` is past the last mark. All bits are clear when no
// mark is set.
Word* marks = nullptr;
std::size_t mark_words = 0;
std::uint64_t window = 0;
std::uint64_t marked_end = 0;

// Room for marks below the input offset `end`.
bool reserve(std::uint64_t end) {
    const std::size_t needed = static_cast<std::size_t>((end - window) / bits + 1);
    if (needed <= mark_words) return true;
    const std::size_t words = std::max(needed, 2 * mark_words);
    void* grown = yyrealloc(marks, words * sizeof *marks);
    if (!grown) return false;
    marks = static_cast<Word*>(grown);
    std::fill(marks + mark_words, marks + words, Word{0});
    mark_words = words;
    return true;
}

bool marked(std::uint64_t offset) {
    const std::uint64_t i = offset - window;
    return (marks[i / bits] >> (i % bits)) & 1u;
}

// Calls found(k) for each k below `count` where bytes[k] is `value`: memchr
// finds the first, and a plain loop goes on while they come close together.
template <typename Found> void each(char* bytes, std::size_t count, char value, Found found) {
    constexpr std::size_t close = 16;
    auto* next = static_cast<char*>(std::memchr(bytes, value, count));
    while (next) {
        std::size_t k = static_cast<std::size_t>(next - bytes);
        for (std::size_t quiet_from = k + close; k < count && k < quiet_from; ++k) {
            if (bytes[k] == value) {
                found(k);
                quiet_from = k + close;
            }
        }
        next = k < count ? static_cast<char*>(std::memchr(bytes + k, value, count - k)) : nullptr;
    }
}

}  // namespace

bool hide_nuls(char* bytes, std::size_t count, std::uint64_t at) {
    if (!std::memchr(bytes, 0, count)) return true;
    if (!detail::nuls_marked) window = at - at % bits;
    if (!reserve(at + count)) return false;
    each(bytes, count, '\0', [bytes, at](std::size_t k) {
        bytes[k] = nul_stand_in;
        const std::uint64_t i = at + k - window;
        marks[i / bits] |= Word{1} << (i % bits);
    });
    marked_end = at + count;
    detail::nuls_marked = true;
    return true;
}

void forget_nul_marks_before(std::uint64_t at) {
    if (!detail::nuls_marked || at < window + bits) return;
    const std::uint64_t used = (marked_end - window + bits - 1) / bits;  // words that may hold marks
    const std::uint64_t dropped = std::min<std::uint64_t>((at - window) / bits, used);
    const std::size_t kept = static_cast<std::size_t>(used - dropped);
    std::copy(marks + dropped, marks + used, marks);
    std::fill(marks + kept, marks + used, Word{0});
    window += dropped * bits;
    detail::nuls_marked = std::any_of(marks, marks + kept, [](Word w) { return w != 0; });
}

// Each marked byte holds the stand-in; a stand-in that is not marked was in
// the input as it is.
void detail::restore_nuls(char* text, std::uint64_t at, std::size_t count) {
    if (at + count <= window || at >= marked_end) return;
    const std::size_t from = at < window ? static_cast<std::size_t>(window - at) : 0;
    const std::size_t to = static_cast<std::size_t>(std::min(at + count, marked_end) - at);
    each(text + from, to - from, nul_stand_in, [text, at, from](std::size_t k) {
        if (marked(at + from + k)) text[from + k] = '\0';
    });
}

}  // namespace lolex
