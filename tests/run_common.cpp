// SPDX-License-Identifier: MIT
// The parts of run.hpp that are the same on every system.
#include "run.hpp"

#include <fstream>
#include <sstream>

namespace lolex_test {

std::string binary_path() { return LOLEX_BINARY; }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

Result run(const std::string& input) {
    Options how;
    how.input = input;
    return run(how);
}

}  // namespace lolex_test
