// SPDX-License-Identifier: MIT
// The manual page and the documents tell the truth: the manual formats
// without a warning and fits 80 columns with its labels intact, its version
// and examples are the program's, its phrase table and docs/usage.md's are
// what the program prints, and both list every message that the program can
// write; the README's session is what the program prints; every link of the
// README and of docs/ leads to a file and a heading that are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include <unistd.h>

#include "messages.hpp"
#include "rule_table.hpp"
#include "run.hpp"

namespace lolex_test {
namespace {

using Table = std::vector<std::pair<std::string, std::string>>;

const std::string source_dir = LOLEX_SOURCE_DIR;
const std::string man_page = source_dir + "/man/lolex.1";
// The reference beside the manual: the rule and phrase tables, the messages.
const std::string usage = source_dir + "/docs/usage.md";

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether `tool` is a program on PATH.
bool installed(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0, end; start <= folders.size(); start = end + 1) {
        end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (::access((folder + "/" + tool).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// A test that needs an optional tool is skipped, naming it, when the tool
// is missing; with LOLEX_REQUIRE_ALL_TOOLS set (as CI sets it) it fails.
#define NEEDS_TOOL(tool)                                                                     \
    do {                                                                                     \
        if (installed(tool)) break;                                                          \
        const char* required = std::getenv("LOLEX_REQUIRE_ALL_TOOLS");                       \
        if (required && *required)                                                           \
            FAIL() << tool << " is not installed (tools/bootstrap installs it) and "         \
                      "LOLEX_REQUIRE_ALL_TOOLS is set";                                      \
        GTEST_SKIP() << tool << " is not installed";                                         \
    } while (false)

Result shell(const std::string& script, const std::string& arg) {
    Options how;
    how.binary = "/bin/sh";
    how.args = {"-c", script, "sh", arg};
    return run(how);
}

// A document's table of phrases must list the rule file's rows, in their
// order; and every phrase of it, each on a line of its own, must be narrated
// as the description beside it.
void expect_program_agrees(const Table& table, const std::string& document) {
    Table rows;
    for (const auto& phrase : lolex_table::phrases) rows.emplace_back(phrase.text, phrase.description);
    EXPECT_EQ(table, rows) << document << " lists other phrases or descriptions than the rows of src/lolex.l: "
                           << "update " << document;
    ASSERT_EQ(table.size(), rows.size());
    std::string input, expected = "Enter String: \n";
    for (const auto& [phrase, description] : table) {
        input += phrase + "\n";
        expected += description + "\n";
    }
    EXPECT_EQ(run(input).out, expected);
}

TEST(ManPage, FormatsWithoutWarnings) {
    NEEDS_TOOL("groff");
    Result r = shell("groff -man -ww -z \"$1\"", man_page);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ManPage, MandocFindsNothingToSay) {
    NEEDS_TOOL("mandoc");
    Result r = shell("mandoc -Tlint \"$1\"", man_page);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ManPage, VersionIsTheProjects) {
    const auto lines = lines_of(man_page);
    const std::string th = "\"lolex " LOLEX_VERSION "\"";
    const auto title = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.rfind(".TH ", 0) == 0; });
    ASSERT_NE(title, lines.end());
    EXPECT_NE(title->find(th), std::string::npos) << *title << " lacks " << th;
}

// The page as man shows it, `width` columns wide, in ASCII.
std::string rendered(int width) {
    Result r = shell("LC_ALL=C MANWIDTH=" + std::to_string(width) + " man -l -P cat \"$1\"", man_page);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(ManPage, FitsIn80Columns) {
    NEEDS_TOOL("man");
    for (const std::string& line : split_lines(rendered(80)))
        EXPECT_LE(line.size(), 80u) << line;
}

// How often `label` stands in `text` exactly, followed by something else
// than a space: no space of it stretched, the label neither hyphenated nor
// broken across lines.
int exact_occurrences(const std::string& text, const std::string& label) {
    int count = 0;
    for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
        if (at + label.size() < text.size() && text[at + label.size()] != ' ') ++count;
    return count;
}

// The labels that the program prints end in a space, which justification
// must not stretch: at 80 columns each stands as often as on a page so
// wide that no line is filled, and as often right after its opening quote
// (a line may not break between the two).
TEST(ManPage, LabelsKeepTheirSingleSpacesWhenJustified) {
    NEEDS_TOOL("man");
    const std::string narrow = rendered(80), wide = rendered(1000);
    for (const std::string label : {"Enter String: ", "String Literals ", "Number Literals ",
                                    "Single line comments ", "Multiple line comments "}) {
        EXPECT_GT(exact_occurrences(wide, label), 0) << label;
        EXPECT_EQ(exact_occurrences(narrow, label), exact_occurrences(wide, label)) << label;
        EXPECT_EQ(exact_occurrences(narrow, "\"" + label), exact_occurrences(wide, "\"" + label)) << label;
    }
}

// Each example that narrates a printf runs as the page shows it, with the
// lolex under test, and prints what the page shows below it.
TEST(ManPage, ExamplesShowWhatTheProgramPrints) {
    NEEDS_TOOL("man");
    const std::string lolex_dir = binary_path().substr(0, binary_path().rfind('/'));
    const auto lines = split_lines(rendered(80));
    int examples = 0;
    bool in_examples = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i][0] != ' ') in_examples = lines[i] == "EXAMPLES";
        const std::size_t indent = lines[i].find("$ printf ");
        if (!in_examples || indent == std::string::npos) continue;
        std::string shown;
        for (std::size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j)
            shown += lines[j].substr(std::min(indent, lines[j].size())) + "\n";
        Options how;
        how.binary = "/bin/sh";
        how.args = {"-c", lines[i].substr(indent + 2)};
        how.env = {"PATH=" + lolex_dir + ":/usr/bin:/bin"};
        Result r = run(how);
        EXPECT_EQ(r.out, shown) << lines[i];
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(shown.rfind("Enter String: $\n", 0), 0u) << "the prompt, with its space, comes first";
        ++examples;
    }
    EXPECT_EQ(examples, 2);
}

TEST(ManPage, ShowsWithMan) {
    NEEDS_TOOL("man");
    Result r = shell("MANWIDTH=80 man -l -P cat \"$1\"", man_page);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "PHRASES", "COMMENTS",
                                "EXIT STATUS", "DIAGNOSTICS", "EXAMPLES", "NOTES"})
        EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

TEST(ManPage, PhrasesAreWhatTheProgramPrints) {
    const auto lines = lines_of(man_page);
    Table table;
    bool in_phrases = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind(".SH", 0) == 0) in_phrases = lines[i] == ".SH PHRASES";
        if (in_phrases && lines[i].rfind(".B ", 0) == 0 && lines[i - 1].rfind(".TP", 0) == 0)
            table.emplace_back(lines[i].substr(3), lines[i + 1]);
    }
    expect_program_agrees(table, "man/lolex.1");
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

// docs/usage.md lists the messages that lolex prints, docs/development.md
// those of flex's skeleton that it cannot print.
TEST(Docs, MessageTablesListEveryMessage) {
    const std::string printable = section(usage, "## Exit status and messages", "## ");
    for (const std::string& message : messages::printable)
        EXPECT_NE(printable.find("`" + message), std::string::npos) << message;
    const std::string unreachable =
        section(source_dir + "/docs/development.md", "## Messages that cannot occur", "## ");
    for (const std::string& message : messages::unreachable)
        EXPECT_NE(unreachable.find("`" + message), std::string::npos) << message;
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

TEST(Docs, PhraseTableIsWhatTheProgramPrints) {
    Table table;
    for (const std::string& line : lines_of(usage))
        if (auto row = phrase_row(line)) table.push_back(*row);
    expect_program_agrees(table, "docs/usage.md");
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

// The anchor that a Markdown heading gets: lower case, spaces as hyphens,
// other punctuation dropped.
std::string anchor_of(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

// Each link "](target)" of the README and of the documents in docs/ that is
// not a web address names a file of the source tree, relative to the text,
// and its "#anchor", if any, a heading of that file.
TEST(Readme, LinksLeadToFilesAndHeadingsThatAreThere) {
    namespace fs = std::filesystem;
    std::vector<fs::path> texts = {fs::path(source_dir) / "README.md"};
    for (const auto& entry : fs::directory_iterator(fs::path(source_dir) / "docs"))
        if (entry.path().extension() == ".md") texts.push_back(entry.path());
    int links = 0;
    for (const fs::path& text : texts) {
        const std::string markdown = read_file(text.string());
        for (std::size_t at = markdown.find("]("); at != std::string::npos; at = markdown.find("](", at + 1)) {
            const std::string target = markdown.substr(at + 2, markdown.find(')', at) - at - 2);
            if (target.rfind("https://", 0) == 0) continue;
            ++links;
            const std::size_t hash = target.find('#');
            const fs::path file = target.substr(0, hash).empty() ? text : text.parent_path() / target.substr(0, hash);
            ASSERT_TRUE(fs::is_regular_file(file)) << text << " links to " << target;
            if (hash == std::string::npos) continue;
            bool found = false;
            for (const std::string& line : lines_of(file.string()))
                if (line.rfind("#", 0) == 0 && line.find("# ") != std::string::npos &&
                    anchor_of(line.substr(line.find("# ") + 2)) == target.substr(hash + 1))
                    found = true;
            EXPECT_TRUE(found) << text << " links to " << target << ", a heading that is not there";
        }
    }
    EXPECT_GT(links, 0);
}

}  // namespace
}  // namespace lolex_test
