// SPDX-License-Identifier: MIT
#include "harness.hpp"

#include <algorithm>
#include <cstring>

#include "io.hpp"

int yylex();
int yylex_destroy();

namespace harness {

namespace {

std::string_view pending_input;
std::size_t chunk = 1;
std::string output;

long from_memory(char* into, std::size_t room) {
    std::size_t n = std::min({room, chunk, pending_input.size()});
    std::memcpy(into, pending_input.data(), n);
    pending_input.remove_prefix(n);
    return static_cast<long>(n);
}

bool to_memory(const char* data, std::size_t size) {
    output.append(data, size);
    return true;
}

}  // namespace

std::string scan(std::string_view input, std::size_t read_size) {
    pending_input = input;
    chunk = std::max<std::size_t>(read_size, 1);
    output.clear();
    lolex::reset();
    lolex::use_source(from_memory, false);
    lolex::use_sink(to_memory);

    lolex::put("Enter String: \n");
    yylex();
    lolex::flush();
    yylex_destroy();
    return output;
}

}  // namespace harness
