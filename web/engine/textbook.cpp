// SPDX-License-Identifier: MIT
// Runs the textbook build (textbook.hpp) over bytes held in memory, within
// a bound on the bytes that its scanner examines.
#include "textbook.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

// The generated scanner's interface (prefix "textbook").
int textbooklex();
int textbooklex_destroy();
extern FILE* textbookout;

namespace lolex_textbook {

FILE* output = nullptr;

namespace {

std::string_view input;
std::size_t unread = 0;
std::size_t consumed = 0;          // input bytes that matches have taken
std::vector<std::int32_t> matches;  // start, length, rank, narration offset for each
std::uint64_t examined = 0;
std::uint64_t bound = 0;
std::size_t most_matches = 0;  // the matches and the narration that the
long most_output = 0;          // scan may make before it stops
const char* failure = nullptr;
std::jmp_buf stop;

}  // namespace

int read(char* into, int room) {
    const std::size_t n = std::min(static_cast<std::size_t>(room), input.size() - unread);
    std::memcpy(into, input.data() + unread, n);
    unread += n;
    return static_cast<int>(n);
}

void matched(int rule, int length) {
    if (matches.size() / 4 >= most_matches) std::longjmp(stop, 3);
    if (std::ftell(output) > most_output) std::longjmp(stop, 4);
    matches.insert(matches.end(), {static_cast<std::int32_t>(consumed), length, rule,
                                   static_cast<std::int32_t>(std::ftell(output))});
    consumed += static_cast<std::size_t>(length);
}

void examine() {
    if (++examined > bound) std::longjmp(stop, 1);
}

void fatal(const char* message) {
    failure = message;
    std::longjmp(stop, 2);
}

}  // namespace lolex_textbook

namespace {

char* narration = nullptr;
std::size_t narration_size = 0;
std::array<std::int32_t, 8> answer;

}  // namespace

extern "C" {

// Narrates the `size` bytes at `data` with the textbook build, prompt line
// included, examining at most `bound` bytes (counted over every pass),
// making at most `matches_limit` matches and going on to no match once the
// narration is longer than `output_limit` bytes. As int32: where the
// narration stands and its size, where the matches stand (start, length,
// rank and where its report begins in the narration, for each match that
// ran to its action) and their count; 0 if the scan ended, 1 if the bound
// stopped it, 2 if flex stopped it with a fatal error, 3 if the matches
// reached their limit, 4 if the narration did; the bytes examined (up to
// 2^31 - 1); and the input bytes taken by the matches, where a stopped
// scan stood. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const std::int32_t* lolex_textbook_narrate(const char* data, std::size_t size,
                                                                double bound, double matches_limit,
                                                                double output_limit) {
    using namespace lolex_textbook;
    textbooklex_destroy();
    std::free(narration);
    narration = nullptr;
    narration_size = 0;
    input = std::string_view(data, size);
    unread = consumed = 0;
    std::vector<std::int32_t>().swap(matches);  // the last scan's room given back
    most_matches = static_cast<std::size_t>(matches_limit);
    most_output = static_cast<long>(output_limit);
    // Room for every match at once (one for each byte at the most): the
    // module's memory holds no old copies of them.
    matches.reserve(4 * std::min(size + 1, most_matches));
    examined = 0;
    lolex_textbook::bound = static_cast<std::uint64_t>(bound);
    failure = nullptr;
    output = open_memstream(&narration, &narration_size);
    textbookout = output;
    std::fputs("Enter String: \n", output);
    const int how = setjmp(stop);
    if (how == 0) textbooklex();
    std::fclose(output);  // narration and narration_size now hold the bytes
    output = nullptr;
    textbookout = nullptr;
    answer = {static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(narration)),
              static_cast<std::int32_t>(narration_size),
              static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(matches.data())),
              static_cast<std::int32_t>(matches.size() / 4), how,
              static_cast<std::int32_t>(std::min<std::uint64_t>(examined, 0x7fffffff)),
              static_cast<std::int32_t>(consumed), 0};
    return answer.data();
}

// flex's message for a scan that it stopped (status 2 above), or "".
EMSCRIPTEN_KEEPALIVE const char* lolex_textbook_failure() {
    return lolex_textbook::failure ? lolex_textbook::failure : "";
}

}  // extern "C"
