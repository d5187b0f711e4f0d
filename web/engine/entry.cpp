// SPDX-License-Identifier: MIT
// The scanner as the page runs it: the program's own rule file, reader and
// writer, compiled to WebAssembly, narrating bytes held in memory exactly as
// `lolex < file` does (prompt line included). With recording on, the hooks
// of hook.hpp note each action's match and the output it wrote, and split()
// turns the match into the tokens of the rule table as soon as the
// action is over.
//
// The narration and the tokens leave the module in pieces while the scan
// runs, to the worker's takeOutput and takeTokens (worker.js), so that the
// module's memory holds the input and a piece of each, whatever the size
// of the program and of its narration.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io.hpp"

int yylex();
int yylex_destroy();

namespace lolex_web {

namespace {

// What one action did: the input it matched (`matched` bytes before the
// action, `length` kept after it) and the output it wrote.
struct Action {
    std::size_t start;
    std::size_t matched;
    std::size_t length;
    std::size_t out_start;
    std::size_t out_end;
    bool finished;  // false for the action that ended the scan: `exit`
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
// action's tokens are found from its output.
bool to_memory(const char* data, std::size_t size) {
    output.append(data, size);
    if (!recording && output.size() >= output_piece) hand_out_output();
    return true;
}

// ---- Tokens ---------------------------------------------------------------

// The rules of the rule table, in its order; the page names them.
enum Rule : std::int32_t {
    dropped_blank, line_comment, block_comment, keyword_phrase, exit_word, word, number, copied_byte,
    unknown  // an action that none of the forms below explains
};

struct Token {
    std::int32_t start, length, rule, report_start, report_length, match_start, match_length, matched;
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
bool copies(char c) { return !is_letter(c) && !is_digit(c) && !is_blank(c); }

std::size_t run(std::string_view text, bool (*in)(char)) {
    std::size_t n = 0;
    while (n < text.size() && in(text[n])) ++n;
    return n;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Splits the match of one action into tokens, by what the action wrote:
// a comment's label and the whole match; a word's or number's label and
// its letters or digits; bytes of the match copied as they are; nothing for
// blanks; or a description, which makes the match a keyword phrase. What
// follows the first token in the match (the blank a token took, the line
// feed and indentation a number or copied run took) is copied bytes and
// blanks. A dropped blank right after another one is one token with it.
void split(const Action& a, std::string_view o) {
    const std::string_view m = input.substr(a.start, a.length);
    std::size_t at = 0, out = 0;
    auto add = [&](Rule rule, std::size_t length, std::size_t report) {
        Token t{static_cast<std::int32_t>(a.start + at), static_cast<std::int32_t>(length), rule,
                static_cast<std::int32_t>(a.out_start + out), static_cast<std::int32_t>(report),
                static_cast<std::int32_t>(a.start), static_cast<std::int32_t>(a.length),
                static_cast<std::int32_t>(a.matched)};
        if (rule == dropped_blank && !tokens.empty() && tokens.back().rule == dropped_blank &&
            tokens.back().start + tokens.back().length == t.start)
            tokens.back().length += t.length;
        else
            tokens.push_back(t);
        at += length;
        out += report;
    };
    if (!a.finished) {  // the word `exit`: the scan ends; what follows is never read
        add(exit_word, input.size() - a.start, 0);
        return;
    }
    static constexpr std::string_view line_label = "Single line comments ";
    static constexpr std::string_view block_label = "Multiple line comments ";
    static constexpr std::string_view word_label = "String Literals ";
    static constexpr std::string_view number_label = "Number Literals ";
    auto labelled = [&](std::string_view label, std::size_t length) {
        return starts_with(o, label) && o.substr(label.size(), length) == m.substr(0, length);
    };
    if (o.empty()) {
        // only blanks: handled below
    } else if (labelled(line_label, m.size()) && o.size() == line_label.size() + m.size()) {
        add(line_comment, m.size(), o.size());
    } else if (labelled(block_label, m.size()) && o.size() == block_label.size() + m.size()) {
        add(block_comment, m.size(), o.size());
    } else if (const std::size_t n = run(m, is_letter); n > 0 && labelled(word_label, n)) {
        add(word, n, word_label.size() + n);
    } else if (const std::size_t d = run(m, is_digit); d > 0 && labelled(number_label, d)) {
        add(number, d, number_label.size() + d);
    } else if (copies(m[0]) && o[0] == m[0]) {
        // copied bytes: below
    } else if (run(m, is_letter) > 0) {
        std::size_t n = m.size();
        while (n > 0 && is_blank(m[n - 1])) --n;
        add(keyword_phrase, n, o.size());
    }
    while (at < m.size()) {
        if (out < o.size() && copies(m[at]) && o[out] == m[at])
            add(copied_byte, 1, 1);
        else if (is_blank(m[at]))
            add(dropped_blank, run(m.substr(at), is_blank), 0);
        else
            add(unknown, m.size() - at, o.size() - out);
    }
    if (out < o.size()) add(unknown, 0, o.size() - out);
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
    action = {consumed, static_cast<std::size_t>(length), 0, out, out, false};
    acting = true;
}

void after_action(int length) {
    consumed += static_cast<std::size_t>(length);
    if (!recording) return;
    action.length = static_cast<std::size_t>(length);
    action.out_end = output_position();
    action.finished = true;
    finish_action();
}

}  // namespace lolex_web

using namespace lolex_web;

extern "C" {

// Narrates the `size` bytes at `data`, handing the narration out in pieces;
// with `record` set, also its tokens, eight int32 each (start, length,
// rule, report start, report length, and the action's match: start, length
// kept, length matched).
EMSCRIPTEN_KEEPALIVE void lolex_narrate(const char* data, std::size_t size, int record) {
    yylex_destroy();  // a fresh scanner, also after a scan that ended in a fatal error
    input = std::string_view(data, size);
    unread = 0;
    output.clear();
    handed = 0;
    acting = false;
    tokens.clear();
    tokens.reserve(token_piece + 64);
    consumed = 0;
    recording = record != 0;
    lolex::reset();
    lolex::use_source(from_memory);
    lolex::use_sink(to_memory);

    lolex::put("Enter String: \n");
    yylex();
    // After `exit` the action is still open: it kept its match, and its
    // output ends here.
    if (recording && acting) {
        action.length = action.matched;
        action.out_end = output_position();
        finish_action();
    }
    lolex::flush();
    yylex_destroy();
    hand_out_output();
    hand_out_tokens(false);
}

}  // extern "C"
