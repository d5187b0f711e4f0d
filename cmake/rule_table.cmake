# SPDX-License-Identifier: MIT
# The rule table of the program's rule file (src/lolex.l), read by
# rule_file.cmake, written into the build tree for everything that needs the
# phrases, their descriptions or the ranks: each phrase row of the rule file
# is the one place where a phrase and its description are written, and its
# place among the rows gives its rank.
#
# lolex_write_rule_table(<var> <folder>), with <var> read by
# lolex_read_rule_file() and lolex_rule_table(), writes into <folder>:
#   rule_table.hpp    the phrases and descriptions, the ranks and the block
#                     comment's opener and terminators, for C++
#   rule-table.js     the same as an ES module, for the page
#   rule_table.json   the same, with the rule file's named patterns and
#                     rules, for the benchmark's scripts
# Each is written only when it changes.
function(lolex_write_rule_table var folder)
    set(kinds blank line_comment block_comment first_phrase exit word number copy)
    set(cpp_phrases "")
    set(js_phrases "")
    set(json_phrases "")
    set(comma "")
    foreach(i RANGE 1 ${${var}_phrases})
        lolex_json_string("${${var}_phrase_${i}}" phrase)
        lolex_json_string("${${var}_description_${i}}" description)
        string(APPEND cpp_phrases "    {${phrase}, ${description}},\n")
        string(APPEND js_phrases "  [${phrase}, ${description}],\n")
        string(APPEND json_phrases "${comma}[${phrase}, ${description}]")
        set(comma ",\n    ")
    endforeach()
    set(cpp_ranks "")
    set(js_ranks "")
    set(json_ranks "")
    foreach(kind IN LISTS kinds)
        string(APPEND cpp_ranks "constexpr int ${kind}_rank = ${${var}_rank_${kind}};\n")
        string(TOUPPER ${kind} upper)
        string(APPEND js_ranks "export const ${upper} = ${${var}_rank_${kind}};\n")
        list(APPEND json_ranks "\"${kind}\": ${${var}_rank_${kind}}")
    endforeach()
    list(JOIN json_ranks ", " json_ranks)
    lolex_json_string("${${var}_block_opener}" opener)
    lolex_json_string("${${var}_block_closer}" closer)
    set(terminators "")
    foreach(t IN LISTS ${var}_block_terminators)
        lolex_json_string("${t}" t)
        list(APPEND terminators "${t}")
    endforeach()
    list(JOIN terminators ", " terminators)
    set(json_definitions "")
    set(comma "")
    foreach(name IN LISTS ${var}_names)
        lolex_json_string("${${var}_definition_${name}}" pattern)
        string(APPEND json_definitions "${comma}[\"${name}\", ${pattern}]")
        set(comma ",\n    ")
    endforeach()
    set(json_rules "")
    set(comma "")
    foreach(i RANGE 1 ${${var}_rules})
        string(APPEND json_rules "${comma}{")
        set(between "")
        foreach(part conditions pattern action)
            lolex_json_string("${${var}_rule_${i}_${part}}" value)
            string(APPEND json_rules "${between}\"${part}\": ${value}")
            set(between ", ")
        endforeach()
        string(APPEND json_rules "}")
        set(comma ",\n    ")
    endforeach()
    list(LENGTH ${var}_block_terminators terminator_count)
    set(made "Generated from src/lolex.l by cmake/rule_table.cmake")

    lolex_write_generated(${folder}/rule_table.hpp "// ${made}.
#pragma once

#include <array>
#include <string_view>

namespace lolex_table {

// The keyword phrases and their descriptions, in the order of the rule file.
struct Phrase {
    std::string_view text;
    std::string_view description;
};
inline constexpr std::array<Phrase, ${${var}_phrases}> phrases = {{
${cpp_phrases}}};

// The ranks of the rule table: the phrases from first_phrase_rank on, in
// the order above.
${cpp_ranks}constexpr int ranks = ${${var}_ranks};

// What opens a block comment, and what ends one: \"TLDR\" (its closer) and a
// line break.
inline constexpr std::string_view block_opener = ${opener};
inline constexpr std::string_view block_closer = ${closer};
inline constexpr std::array<std::string_view, ${terminator_count}> block_terminators = {${terminators}};

}  // namespace lolex_table
")
    lolex_write_generated(${folder}/rule-table.js "// ${made}: the keyword phrases and
// their descriptions, the ranks of the rule table, and what opens and ends a
// block comment.
export const PHRASES = [
${js_phrases}];
${js_ranks}export const RANKS = ${${var}_ranks};
export const BLOCK_OPENER = ${opener}, BLOCK_CLOSER = ${closer}, BLOCK_TERMINATORS = [${terminators}];
")
    lolex_write_generated(${folder}/rule_table.json "{
  \"phrases\": [
    ${json_phrases}
  ],
  \"ranks\": {${json_ranks}, \"ranks\": ${${var}_ranks}},
  \"block_opener\": ${opener},
  \"block_closer\": ${closer},
  \"block_terminators\": [${terminators}],
  \"definitions\": [
    ${json_definitions}
  ],
  \"rules\": [
    ${json_rules}
  ]
}
")
endfunction()

# `text` with blanks after it up to `width` columns (one blank at least).
function(_lolex_padded text width out)
    string(LENGTH "${text}" n)
    set(padded "${text} ")
    while(n LESS width)
        string(APPEND padded " ")
        math(EXPR n "${n} + 1")
    endwhile()
    set(${out} "${padded}" PARENT_SCOPE)
endfunction()

# A pattern that matches the beginnings of `text` from its first `from`
# bytes to all of it but its last byte: "KT"(H(X(B(Y)?)?)?)? for KTHXBYE
# from 2.
function(_lolex_beginnings text from out)
    string(LENGTH "${text}" n)
    string(SUBSTRING "${text}" 0 ${from} head)
    set(pattern "\"${head}\"")
    set(closing "")
    math(EXPR last "${n} - 2")
    if(from LESS_EQUAL last)
        set(pattern "${pattern}(")
        foreach(i RANGE ${from} ${last})
            string(SUBSTRING "${text}" ${i} 1 c)
            if(c MATCHES "[A-Za-z]")
                string(APPEND pattern "${c}")
            else()
                string(APPEND pattern "\"${c}\"")
            endif()
            if(i LESS last)
                string(APPEND pattern "(")
            endif()
            string(APPEND closing ")?")
        endforeach()
    endif()
    set(${out} "${pattern}${closing}" PARENT_SCOPE)
endfunction()

# The ranks as variables rank_<kind> in the caller's scope, for templates.
macro(_lolex_rank_variables var)
    foreach(kind blank line_comment block_comment first_phrase exit word number copy)
        set(rank_${kind} ${${var}_rank_${kind}})
    endforeach()
endmacro()

# lolex_write_textbook(<var> <template> <out>): the textbook build's rule
# file, with a row for each phrase where the template says
# @textbook_phrase_rows@.
function(lolex_write_textbook var template out)
    set(textbook_phrase_rows "")
    foreach(i RANGE 1 ${${var}_phrases})
        _lolex_padded("\"${${var}_phrase_${i}}\"" 27 pattern)
        string(APPEND textbook_phrase_rows "${pattern}printf(\"${${var}_description_${i}}\");\n")
    endforeach()
    string(REGEX REPLACE "\n$" "" textbook_phrase_rows "${textbook_phrase_rows}")
    _lolex_rank_variables(${var})
    configure_file(${template} ${out} @ONLY)
endfunction()

# lolex_write_teaching_table(<var> <template> <out>): the page's teaching
# table (web/engine/rules.l), with where its template says so
#   @block_comment_definitions@  the named patterns of the program's block
#                                comment, as the rule file defines them
#   @tried_phrase_rows@          for each phrase that can be cut short, a
#                                row of its beginnings: a phrase of several
#                                words (or with its question mark) after its
#                                first word, then a phrase of one word after
#                                its first two letters
#   @ranked_phrase_rows@         each phrase with its rank
#   @rank_<kind>@                the ranks of the other rules
function(lolex_write_teaching_table var template out)
    lolex_definitions_used(${var} "{block_comment}{block_unclosed}" names)
    set(block_comment_definitions "")
    foreach(name IN LISTS names)
        _lolex_padded("${name}" 15 padded)
        string(APPEND block_comment_definitions "${padded}${${var}_definition_${name}}\n")
    endforeach()
    set(several "")
    set(one "")
    set(ranked "")
    foreach(i RANGE 1 ${${var}_phrases})
        set(phrase "${${var}_phrase_${i}}")
        math(EXPR rank "${${var}_rank_first_phrase} + ${i} - 1")
        string(REGEX MATCH "^[A-Za-z]+" word "${phrase}")
        string(LENGTH "${word}" word_length)
        string(LENGTH "${phrase}" length)
        if(length GREATER word_length)
            _lolex_beginnings("${phrase}" ${word_length} pattern)
            _lolex_padded("${pattern}" 35 pattern)
            string(APPEND several "${pattern}TRIED(${rank});\n")
        elseif(length GREATER 2)
            _lolex_beginnings("${phrase}" 2 pattern)
            _lolex_padded("${pattern}" 35 pattern)
            string(APPEND one "${pattern}TRIED(${rank});\n")
        endif()
        _lolex_padded("\"${phrase}\"" 19 pattern)
        string(APPEND ranked "${pattern}RANK(${rank});\n")
    endforeach()
    set(tried_phrase_rows "${several}${one}")
    set(ranked_phrase_rows "${ranked}")
    foreach(v block_comment_definitions tried_phrase_rows ranked_phrase_rows)
        string(REGEX REPLACE "\n$" "" ${v} "${${v}}")
    endforeach()
    _lolex_rank_variables(${var})
    configure_file(${template} ${out} @ONLY)
endfunction()
