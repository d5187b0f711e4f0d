// SPDX-License-Identifier: MIT
// Runs the real scanner on bytes held in memory, as many times as asked in
// one process: the scanner is restarted from nothing for each input, and the
// input is handed over in reads of `read_size` bytes, so that refills fall
// wherever the caller likes, or
// line by line. The fuzz target and the in-process tests use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

// Everything lolex writes for `input`, prompt line included. With
// `read_size` set to `lines`, each read gives at most one line, as a
// terminal does.
inline constexpr std::size_t lines = 0;
std::string scan(std::string_view input, std::size_t read_size);

}  // namespace harness
