// SPDX-License-Identifier: MIT
// libFuzzer target: the real scanner on arbitrary bytes, fed in reads of a
// few bytes, against the reference model; any difference aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "harness.hpp"
#include "reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (harness::scan(bytes, 1 + size % 61) != reference::narrate(bytes)) {
        std::fprintf(stderr, "lolex and the reference model differ on this input\n");
        std::abort();
    }
    return 0;
}
