// SPDX-License-Identifier: MIT
// The manual page and the README tell the truth: the manual formats without
// a warning, the phrase tables of both are what the program prints, and
// both list every message that the program can write.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>

#include "messages.hpp"
#include "run.hpp"

namespace lolex_test {
namespace {

using Table = std::vector<std::pair<std::string, std::string>>;

const std::string source_dir = LOLEX_SOURCE_DIR;
const std::string man_page = source_dir + "/man/lolex.1";

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Result shell(const std::string& script, const std::string& arg) {
    Options how;
    how.binary = "/bin/sh";
    how.args = {"-c", script, "sh", arg};
    return run(how);
}

// Every phrase of a table, each on a line of its own, must be narrated as the
// description beside it.
void expect_program_agrees(const Table& table) {
    ASSERT_EQ(table.size(), 30u);
    std::string input, expected = "Enter String: \n";
    for (const auto& [phrase, description] : table) {
        input += phrase + "\n";
        expected += description + "\n";
    }
    EXPECT_EQ(run(input).out, expected);
}

TEST(ManPage, FormatsWithoutWarnings) {
    Result r = shell("groff -man -ww -z \"$1\"", man_page);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The text between the line `from` and the next line that starts with
// `next` (or the end).
std::string section(const std::string& path, const std::string& from, const std::string& next) {
    std::string text;
    bool in = false;
    for (const std::string& line : lines_of(path)) {
        if (in && line.rfind(next, 0) == 0) break;
        if (in) text += line + "\n";
        if (line == from) in = true;
    }
    EXPECT_TRUE(in) << path << " has no " << from;
    return text;
}

std::vector<std::string> every_message() {
    std::vector<std::string> all = messages::printable;
    all.insert(all.end(), messages::unreachable.begin(), messages::unreachable.end());
    return all;
}

// In roff, a minus sign is written \-.
std::string roff(std::string text) {
    for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 2))
        text.insert(at, "\\");
    return text;
}

// Each message is the tag of an entry (.B or .BI; the write failure goes on
// with the reason).
TEST(ManPage, DiagnosticsListEveryMessage) {
    std::vector<std::string> tags;
    for (const std::string& line : split_lines(section(man_page, ".SH DIAGNOSTICS", ".SH"))) {
        if (line.rfind(".B", 0) != 0 || line.find(' ') == std::string::npos) continue;
        std::string tag = line.substr(line.find(' ') + 1);
        tags.push_back(tag[0] == '"' ? tag.substr(1) : tag);
    }
    for (const std::string& message : every_message()) {
        const std::string text = roff(message);
        EXPECT_TRUE(std::any_of(tags.begin(), tags.end(), [&](const std::string& tag) {
            return tag == text || tag.rfind(text + ": ", 0) == 0;
        })) << message;
    }
}

TEST(Readme, MessageTablesListEveryMessage) {
    const std::string part = section(source_dir + "/README.md", "## Exit status and messages", "## ");
    for (const std::string& message : every_message())
        EXPECT_NE(part.find("`" + message), std::string::npos) << message;
}

// Every message in the generated scanner and in the writer, each literal
// argument of YY_FATAL_ERROR() or fatal() and each text that starts with
// "fatal error" (the write failure is put together from one), is one that
// the README and the manual list.
TEST(Messages, EveryMessageInTheProgramIsListed) {
    const std::vector<std::string> listed = every_message();
    int found = 0;
    for (const std::string& path : {std::string(LOLEX_SCANNER_SOURCE), source_dir + "/src/io.cpp"}) {
        const std::string code = read_file(path);
        ASSERT_FALSE(code.empty()) << path;
        for (const std::string start : {"YY_FATAL_ERROR(", "fatal(", "\"fatal error"}) {
            for (std::size_t at = code.find(start); at != std::string::npos; at = code.find(start, at + 1)) {
                const std::size_t open = start[0] == '"' ? at : code.find_first_not_of(" \t\n", at + start.size());
                if (code[open] != '"') continue;  // a variable, not a text
                const std::string message = code.substr(open + 1, code.find('"', open + 1) - open - 1);
                EXPECT_NE(std::find(listed.begin(), listed.end(), message), listed.end())
                    << path << ": " << message;
                ++found;
            }
        }
    }
    EXPECT_GE(found, static_cast<int>(listed.size()));
}

// A row "| `PHRASE` | description |" whose phrase is capitals, spaces and
// question marks; nothing for any other line.
std::optional<std::pair<std::string, std::string>> phrase_row(const std::string& line) {
    const std::string open = "| `", middle = "` | ", close = " |";
    if (line.rfind(open, 0) != 0 || line.size() < open.size() + close.size()) return std::nullopt;
    if (line.compare(line.size() - close.size(), close.size(), close) != 0) return std::nullopt;
    const std::size_t split = line.find(middle);
    if (split == std::string::npos) return std::nullopt;
    std::string phrase = line.substr(open.size(), split - open.size());
    std::string description = line.substr(split + middle.size(),
                                          line.size() - close.size() - split - middle.size());
    if (phrase.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ ?") != std::string::npos) return std::nullopt;
    return std::make_pair(phrase, description);
}

TEST(Readme, PhraseTableIsWhatTheProgramPrints) {
    Table table;
    for (const std::string& line : lines_of(source_dir + "/README.md"))
        if (auto row = phrase_row(line)) table.push_back(*row);
    expect_program_agrees(table);
}

TEST(Readme, SampleSessionIsWhatTheProgramPrints) {
    const std::string command = "$ build/default/lolex < examples/hello.lol";
    std::string shown;
    bool in_session = false;
    for (const std::string& line : lines_of(source_dir + "/README.md")) {
        if (in_session && line.rfind("```", 0) == 0) break;
        if (in_session) shown += line + "\n";
        if (line == command) in_session = true;
    }
    ASSERT_TRUE(in_session) << "the README shows no session";
    EXPECT_EQ(run(read_file(source_dir + "/examples/hello.lol")).out, shown);
}

}  // namespace
}  // namespace lolex_test
