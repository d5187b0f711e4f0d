// SPDX-License-Identifier: MIT
// Input and output of the scanner: one buffered writer for everything that
// goes to standard output, and the reader behind the scanner's refills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lolex {

// Where the bytes come from and where they go. The program uses standard
// input and standard output (platform.hpp); a test harness may put its own
// in their place. A source returns the number of bytes read (0 at end of
// input) or -1 with errno set; a sink returns false with errno set when it
// could not write.
using Source = long (*)(char* into, std::size_t room);
using Sink = bool (*)(const char* data, std::size_t size);

void use_source(Source source);
void use_sink(Sink sink);

// The program's sink: standard output, in as many writes as it takes.
bool write_all_stdout(const char* data, std::size_t size);

// Narrates everything that `source` gives into `sink` with a fresh scanner:
// the prompt line, the scan, and the output flushed. Every run of the
// scanner, the program's and the harnesses', is one call of it.
void narrate(Source source, Sink sink);

// Ends the process with status 2 after writing `message` and a line feed to
// standard error. What the writer holds is written out first.
[[noreturn]] void fatal(const char* message);

// ---- Output -------------------------------------------------------------

// Hands everything buffered to the sink. A write that fails is fatal:
// "fatal error - standard output could not be written: <reason>".
void flush();

namespace detail {
// Appends may run up to out_spare bytes past out_capacity; whoever appends
// flushes once out_at has reached out_capacity, so any append of at most
// out_spare bytes always fits. 128 KiB, as large as the scanner's reads: the
// narration of a program is a few times longer than the program, so the
// buffer fills a few times between two reads, with one write each time.
inline constexpr std::size_t out_capacity = std::size_t{1} << 17;
inline constexpr std::size_t out_spare = 64;
extern char out_buffer[out_capacity + out_spare];
extern char* out_at;  // the first free byte
// out_buffer + out_capacity. Kept in memory, so that each append compares
// with it in one instruction, where a position-independent program works
// the sum out again first.
extern char* const out_full;
void put_long(const char* data, std::size_t size);

// Counts the `size` bytes just written at out_at as output.
inline void keep(std::size_t size) {
    out_at += size;
    if (out_at >= out_full) flush();
}
}  // namespace detail

// Appends bytes to the output. Nothing reaches the sink before flush() or
// before the buffer fills.
inline void put(const char* data, std::size_t size) {
    using namespace detail;
    if (size <= out_spare) {
        std::memcpy(out_at, data, size);
        keep(size);
    } else {
        put_long(data, size);
    }
}

inline void put(std::string_view text) { put(text.data(), text.size()); }

// Short texts are copied in one fixed-size move of `short_text` bytes, so at
// least that many bytes must be readable from `text` on, whatever `size` is
// (the scanner's buffer has them to spare); only `size` of them count.
inline constexpr std::size_t short_text = 16;

// Appends a text, in one fixed-size move when it is short.
inline void put_short(const char* text, std::size_t size) {
    using namespace detail;
    if (size <= short_text) {
        std::memcpy(out_at, text, short_text);
        keep(size);
    } else {
        put(text, size);
    }
}

// Appends a fixed label and then a match text.
template <std::size_t N>
inline void report(const char (&label)[N], const char* text, std::size_t size) {
    using namespace detail;
    constexpr std::size_t label_size = N - 1;
    static_assert(label_size + short_text <= out_spare);
    if (size <= short_text) {
        std::memcpy(out_at, label, label_size);
        std::memcpy(out_at + label_size, text, short_text);
        keep(label_size + size);
    } else {
        put(label, label_size);
        put(text, size);
    }
}

// ---- Input --------------------------------------------------------------

// One read into `into` of at most `room` bytes, as many as the source has
// ready (a terminal gives a line at a time). Returns the number of bytes
// read; 0 means the end of input, after which the source is never asked
// again. Output is flushed before the source may block. A read error is
// fatal. The NUL bytes read are hidden from the scanner (nuls.hpp).
std::size_t read_input(char* into, std::size_t room);

// The bytes read so far, over every run of the scanner: the offset in the
// input of the next byte to be read.
inline std::uint64_t bytes_read = 0;

// Gives the last `count` bytes read back to standard input where it can
// seek (a regular file), so that whoever reads it next starts with them.
void leave_unread(std::size_t count);

// Forgets the end of input and drops buffered output: a fresh start for
// harnesses that run the scanner more than once in one process.
void reset();

}  // namespace lolex
