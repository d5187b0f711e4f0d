// SPDX-License-Identifier: MIT
// Input and output of the scanner: one buffered writer for everything that
// goes to standard output, and the reader behind the scanner's refills.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace lolex {

// Where the bytes come from and where they go. The program uses standard
// input and standard output; a test harness may put its own in their place.
// A source returns the number of bytes read (0 at end of input) or -1 with
// errno set; a sink returns false with errno set when it could not write.
using Source = long (*)(char* into, std::size_t room);
using Sink = bool (*)(const char* data, std::size_t size);

long read_stdin(char* into, std::size_t room);
bool write_stdout(const char* data, std::size_t size);

void use_source(Source source, bool interactive);
void use_sink(Sink sink);

// Ends the process with status 2 after writing `message` and a line feed to
// standard error. What the writer holds is written out first.
[[noreturn]] void fatal(const char* message);

// ---- Output -------------------------------------------------------------

namespace detail {
inline constexpr std::size_t out_capacity = std::size_t{1} << 16;
extern char out_buffer[out_capacity];
extern std::size_t out_used;
void put_slow(const char* data, std::size_t size);
}  // namespace detail

// Appends bytes to the output. Nothing reaches the sink before flush() or
// before the buffer fills.
inline void put(const char* data, std::size_t size) {
    using namespace detail;
    if (size <= out_capacity - out_used) {
        std::memcpy(out_buffer + out_used, data, size);
        out_used += size;
    } else {
        put_slow(data, size);
    }
}

inline void put(std::string_view text) { put(text.data(), text.size()); }

// Appends a fixed label and then a match text. A short text is copied in one
// fixed-size move of `short_text` bytes, so at least that many bytes must be
// readable from `text` on, whatever `size` is (the scanner's buffer has them
// to spare); only `size` of them count.
inline constexpr std::size_t short_text = 16;

template <std::size_t N>
inline void report(const char (&label)[N], const char* text, std::size_t size) {
    using namespace detail;
    constexpr std::size_t label_size = N - 1;
    if (size <= short_text && label_size + short_text <= out_capacity - out_used) {
        char* at = out_buffer + out_used;
        std::memcpy(at, label, label_size);
        std::memcpy(at + label_size, text, short_text);
        out_used += label_size + size;
    } else {
        put(label, label_size);
        put(text, size);
    }
}

// Hands everything buffered to the sink. A write that fails is fatal:
// "fatal error - standard output could not be written: <reason>".
void flush();

// ---- Input --------------------------------------------------------------

// Reads into `into`, at most `room` bytes, and at least `want` of them
// unless the input ends first. Returns the number of bytes read; 0 means the
// end of input, after which the source is never asked again. Output is
// flushed before the source may block. A read error is fatal.
std::size_t read_input(char* into, std::size_t room, std::size_t want);

// True when the input is a terminal, read one line at a time.
bool input_is_interactive();

// Forgets the end of input and drops buffered output: a fresh start for
// harnesses that run the scanner more than once in one process.
void reset();

}  // namespace lolex
