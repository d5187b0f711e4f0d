// libFuzzer target: runs the real scanner on arbitrary bytes held in memory
// and compares every byte it writes with the reference model. The scanner
// is restarted from nothing for each input, and the input is handed over in
// reads of a few bytes, so that refills fall at many different places.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "io.hpp"
#include "reference.hpp"

int yylex();
int yylex_destroy();

namespace {

std::string_view input;
std::size_t read_size = 1;
std::string output;

long from_memory(char* into, std::size_t room) {
    std::size_t n = std::min({room, read_size, input.size()});
    std::memcpy(into, input.data(), n);
    input.remove_prefix(n);
    return static_cast<long>(n);
}

bool to_memory(const char* data, std::size_t size) {
    output.append(data, size);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    input = bytes;
    read_size = 1 + size % 61;
    output.clear();
    lolex::reset();
    lolex::use_source(from_memory, false);
    lolex::use_sink(to_memory);

    lolex::put("Enter String: \n");
    yylex();
    lolex::flush();
    yylex_destroy();

    if (output != reference::narrate(bytes)) {
        std::fprintf(stderr, "lolex and the reference model differ on this input\n");
        std::abort();
    }
    return 0;
}
