// SPDX-License-Identifier: MIT
// The scanner as the page runs it: the program's own rule file, reader and
// writer, compiled to WebAssembly, narrating bytes held in memory exactly as
// `lolex < file` does (prompt line included). With recording on, the hooks
// of hook.hpp note each action's match and the output it wrote, the action
// says what kind of report it makes (lolex::reports, src/kinds.hpp), and
// split() turns the match into the tokens of that kind as soon as the
// action is over.
//
// The narration and the tokens leave the module in pieces while the scan
// runs, to the worker's takeOutput and takeTokens (worker.js), so that the
// module's memory holds the input and a piece of each, whatever the size
// of the program and of its narration.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io.hpp"
#include "kinds.hpp"

namespace lolex_web {

namespace {

using lolex::Kind;

// What one action did: the input it matched (`matched` bytes before the
// action, `length` kept after it), the output it wrote, and the kind of
// report that it said it made (none: dropped blanks).
struct Action {
    std::size_t start;
    std::size_t matched;
    std::size_t length;
    std::size_t out_start;
    std::size_t out_end;
    Kind kind;
};

std::string_view input;
std::size_t unread = 0;  // where the source goes on
std::string output;      // the narration not yet handed out
std::size_t handed = 0;  // the narration's bytes handed out before it
bool recording = false;
Action action;           // the last action begun
bool acting = false;     // whether there was one
std::size_t consumed = 0;  // input bytes that actions have kept

// A piece is handed out once it holds this much.
constexpr std::size_t output_piece = std::size_t{1} << 20;
constexpr std::size_t token_piece = std::size_t{1} << 15;

EM_JS(void, take_output, (const char* data, std::size_t size), {
    Module["takeOutput"](HEAPU8.subarray(data >>> 0, (data >>> 0) + size));
});
EM_JS(void, take_tokens, (const std::int32_t* data, std::size_t count), {
    Module["takeTokens"](HEAP32.subarray(data >>> 2, (data >>> 2) + 8 * count));
});

void hand_out_output() {
    if (output.empty()) return;
    take_output(output.data(), output.size());
    handed += output.size();
    output.clear();
}

std::size_t output_position() {
    return handed + output.size() + static_cast<std::size_t>(lolex::detail::out_at - lolex::detail::out_buffer);
}

long from_memory(char* into, std::size_t room) {
    const std::size_t n = std::min(room, input.size() - unread);
    std::memcpy(into, input.data() + unread, n);
    unread += n;
    return static_cast<long>(n);
}

// While recording, the narration is handed out between actions only: an
// action's tokens take their reports from its output.
bool to_memory(const char* data, std::size_t size) {
    output.append(data, size);
    if (!recording && output.size() >= output_piece) hand_out_output();
    return true;
}

// ---- Tokens ---------------------------------------------------------------

// A token as the page takes it; `kind` is a lolex::Kind, whose names the
// page has from the same list.
struct Token {
    std::int32_t start, length, kind, report_start, report_length, match_start, match_length, matched;
};
std::vector<Token> tokens;  // the tokens not yet handed out

// Hands out the tokens found, all but the last one when `keep_last` is
// set: a dropped blank may still join it.
void hand_out_tokens(bool keep_last) {
    const std::size_t count = tokens.size() - (keep_last && !tokens.empty() ? 1 : 0);
    if (count == 0) return;
    static_assert(sizeof(Token) == 8 * sizeof(std::int32_t));
    take_tokens(&tokens.front().start, count);
    tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(count));
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t run(std::string_view text, bool (*in)(char)) {
    std::size_t n = 0;
    while (n < text.size() && in(text[n])) ++n;
    return n;
}

// Splits the match of one action into tokens. The token of the kind that
// the action reported comes first: a comment is the whole match, a word
// its letters, a number its digits, a keyword phrase the match without the
// blank its row took. What follows it in the match (that blank, the line
// feed and indentation that a number took), and the whole match of copied
// bytes or of blanks, is one copied byte for each byte, each printed as it
// is, and dropped blanks; a dropped blank right after another one is one
// token with it. `exit` is the rest of the input: the scan ends there, and
// what follows is never read.
void split(const Action& a, std::string_view o) {
    const std::string_view m = input.substr(a.start, a.length);
    std::size_t at = 0, out = 0;
    auto add = [&](Kind kind, std::size_t length, std::size_t report) {
        Token t{static_cast<std::int32_t>(a.start + at), static_cast<std::int32_t>(length),
                static_cast<std::int32_t>(kind), static_cast<std::int32_t>(a.out_start + out),
                static_cast<std::int32_t>(report), static_cast<std::int32_t>(a.start),
                static_cast<std::int32_t>(a.length), static_cast<std::int32_t>(a.matched)};
        const std::int32_t blank = static_cast<std::int32_t>(Kind::dropped_blank);
        if (t.kind == blank && !tokens.empty() && tokens.back().kind == blank &&
            tokens.back().start + tokens.back().length == t.start)
            tokens.back().length += t.length;
        else
            tokens.push_back(t);
        at += length;
        out += report;
    };
    std::size_t first = 0;
    switch (a.kind) {
        case Kind::exit_word: add(Kind::exit_word, input.size() - a.start, 0); return;
        case Kind::line_comment:
        case Kind::block_comment: first = m.size(); break;
        case Kind::word: first = run(m, is_letter); break;
        case Kind::number: first = run(m, is_digit); break;
        case Kind::keyword_phrase:
            first = m.size();
            while (first > 0 && is_blank(m[first - 1])) --first;
            break;
        case Kind::copied_byte:
        case Kind::dropped_blank: break;
    }
    if (first > 0) {
        const std::string_view rest = m.substr(first);
        const auto copied_after = static_cast<std::size_t>(std::count_if(rest.begin(), rest.end(),
                                                                         [](char c) { return !is_blank(c); }));
        add(a.kind, first, o.size() - copied_after);
    }
    while (at < m.size()) {
        if (is_blank(m[at]))
            add(Kind::dropped_blank, run(m.substr(at), is_blank), 0);
        else
            add(Kind::copied_byte, 1, 1);
    }
}

// The output of action `a`: in the writer's buffer, where it most often
// is whole; else, after a flush, in `output`.
std::string_view output_of(const Action& a) {
    const std::size_t staged = handed + output.size(), size = a.out_end - a.out_start;
    if (a.out_start >= staged) return {lolex::detail::out_buffer + (a.out_start - staged), size};
    lolex::flush();
    return std::string_view(output).substr(a.out_start - handed, size);
}

// The action's output gives its tokens; then the pieces that are full go
// out.
void finish_action() {
    split(action, output_of(action));
    acting = false;
    if (tokens.size() >= token_piece) hand_out_tokens(true);
    if (output.size() >= output_piece) hand_out_output();
}

}  // namespace

void before_action(int length) {
    if (!recording) return;
    const std::size_t out = output_position();
    action = {consumed, static_cast<std::size_t>(length), 0, out, out, Kind::dropped_blank};
    acting = true;
}

void after_action(int length) {
    consumed += static_cast<std::size_t>(length);
    if (!recording) return;
    action.length = static_cast<std::size_t>(length);
    action.out_end = output_position();
    finish_action();
}

}  // namespace lolex_web

void lolex::reports(Kind kind) { lolex_web::action.kind = kind; }

using namespace lolex_web;

extern "C" {

// Narrates the `size` bytes at `data`, handing the narration out in pieces;
// with `record` set, also its tokens, eight int32 each (start, length,
// kind, report start, report length, and the action's match: start, length
// kept, length matched).
EMSCRIPTEN_KEEPALIVE void lolex_narrate(const char* data, std::size_t size, int record) {
    input = std::string_view(data, size);
    unread = 0;
    output.clear();
    handed = 0;
    acting = false;
    tokens.clear();
    tokens.reserve(token_piece + 64);
    consumed = 0;
    recording = record != 0;
    lolex::narrate(from_memory, to_memory);
    // After `exit` the action is still open: it kept its match, and its
    // output ends here.
    if (recording && acting) {
        action.length = action.matched;
        action.out_end = output_position();
        finish_action();
    }
    hand_out_output();
    hand_out_tokens(false);
}

}  // extern "C"
