// SPDX-License-Identifier: MIT
#include "harness.hpp"

#include <algorithm>
#include <cstring>

#include "io.hpp"
#include "refill.hpp"

namespace harness {

namespace {

std::string_view pending_input;
std::size_t chunk = 1;  // or lines
std::string output;

long from_memory(char* into, std::size_t room) {
    std::string_view next = pending_input.substr(0, chunk == lines ? room : std::min(room, chunk));
    if (const std::size_t line_feed = next.find('\n'); chunk == lines && line_feed != std::string_view::npos)
        next = next.substr(0, line_feed + 1);
    std::memcpy(into, next.data(), next.size());
    pending_input.remove_prefix(next.size());
    return static_cast<long>(next.size());
}

bool to_memory(const char* data, std::size_t size) {
    output.append(data, size);
    return true;
}

}  // namespace

std::string scan(std::string_view input, std::size_t read_size) {
    pending_input = input;
    chunk = read_size;
    output.clear();
    lolex::rescanned_bytes = 0;
    lolex::examined_bytes = 0;
    lolex::narrate(from_memory, to_memory);
    return output;
}

}  // namespace harness
