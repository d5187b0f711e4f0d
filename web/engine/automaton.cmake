# SPDX-License-Identifier: MIT
# Writes the automaton's rule file: the rule table of IN as flex builds it
# into one deterministic automaton, with no action but the rule's rank, so
# that the automaton's states accept by rank. Its tables are what the page
# walks and draws (automaton.cpp).
#   IN:     a rule file
#   OUT:    the rule file written
#   PREFIX: the generated scanner's prefix
#   RANKS:  how IN's rows give their rank:
#           "marked": the rows whose action is RANK(n); or LAST(n); (the
#             teaching table, rules.l), with rank n; its other rows (those
#             that say how far a rule got) are left out
#           "listed": every row, ranked 1, 2, ... in the order of the file,
#             and flex's default rule, which copies a byte, ranked last
#             (the textbook build, web/engine/textbook.l)
# The definitions section's named patterns are kept as they are.
cmake_policy(VERSION 3.20)
file(READ ${IN} text)

# The sections: definitions, rules, user code.
string(FIND "${text}" "\n%%\n" first)
if(first LESS 0)
    message(FATAL_ERROR "automaton.cmake: ${IN} has no rules section")
endif()
string(SUBSTRING "${text}" 0 ${first} definitions)
math(EXPR from "${first} + 4")
string(SUBSTRING "${text}" ${from} -1 rest)
string(FIND "${rest}" "\n%%" second)
if(second GREATER_EQUAL 0)
    string(SUBSTRING "${rest}" 0 ${second} rest)
endif()

# The lines of a text are handled one at a time, each in a variable of its
# own: a CMake list of them would split a line at its semicolons and
# brackets. lines() gives where each line starts and how long it is, as
# "start:length"; line_at() the line.
function(lines text var)
    set(found "")
    set(start 0)
    string(LENGTH "${text}" size)
    while(start LESS size)
        string(SUBSTRING "${text}" ${start} -1 tail)
        string(FIND "${tail}" "\n" length)
        if(length LESS 0)
            string(LENGTH "${tail}" length)
        endif()
        list(APPEND found "${start}:${length}")
        math(EXPR start "${start} + ${length} + 1")
    endwhile()
    set(${var} "${found}" PARENT_SCOPE)
endfunction()
function(line_at text index var)
    string(REPLACE ":" ";" at "${index}")
    list(GET at 0 start)
    list(GET at 1 length)
    string(SUBSTRING "${text}" ${start} ${length} line)
    set(${var} "${line}" PARENT_SCOPE)
endfunction()

# The named patterns: every line of the definitions section that begins
# with a name (not with %, a blank or a comment, and not inside a %{ %}
# or %top{ } block).
set(names "")
set(inside FALSE)
lines("${definitions}" definition_lines)
foreach(index IN LISTS definition_lines)
    line_at("${definitions}" ${index} line)
    if(line MATCHES "^(%top)?%?{")
        set(inside TRUE)
    elseif(inside AND line MATCHES "^%?}")
        set(inside FALSE)
    elseif(NOT inside AND line MATCHES "^[A-Za-z_][A-Za-z0-9_-]*[ \t]")
        string(APPEND names "${line}\n")
    endif()
endforeach()

# The pattern of a rule's line: up to the first blank outside quotes,
# brackets and escapes.
function(split_rule line pattern_var action_var)
    string(LENGTH "${line}" n)
    set(i 0)
    set(quoted FALSE)
    set(bracket FALSE)
    while(i LESS n)
        string(SUBSTRING "${line}" ${i} 1 c)
        if(c STREQUAL "\\")
            math(EXPR i "${i} + 1")
        elseif(quoted)
            if(c STREQUAL "\"")
                set(quoted FALSE)
            endif()
        elseif(bracket)
            if(c STREQUAL "]")
                set(bracket FALSE)
            endif()
        elseif(c STREQUAL "\"")
            set(quoted TRUE)
        elseif(c STREQUAL "[")
            set(bracket TRUE)
            # A ] first in a class (or after ^) is one of its bytes.
            math(EXPR j "${i} + 1")
            string(SUBSTRING "${line}" ${j} 1 d)
            if(d STREQUAL "^")
                math(EXPR i "${i} + 1")
                math(EXPR j "${j} + 1")
                string(SUBSTRING "${line}" ${j} 1 d)
            endif()
            if(d STREQUAL "]")
                math(EXPR i "${i} + 1")
            endif()
        elseif(c STREQUAL " " OR c STREQUAL "\t")
            break()
        endif()
        math(EXPR i "${i} + 1")
    endwhile()
    string(SUBSTRING "${line}" 0 ${i} pattern)
    string(SUBSTRING "${line}" ${i} -1 action)
    string(STRIP "${action}" action)
    set(${pattern_var} "${pattern}" PARENT_SCOPE)
    set(${action_var} "${action}" PARENT_SCOPE)
endfunction()

# The rules: each line that begins with a pattern (not with a blank, which
# is a comment or code, and not empty).
set(rules "")
set(count 0)
set(position 0)
lines("${rest}" rule_lines)
foreach(index IN LISTS rule_lines)
    line_at("${rest}" ${index} line)
    if(line STREQUAL "" OR line MATCHES "^[ \t]")
        continue()
    endif()
    split_rule("${line}" pattern action)
    if(RANKS STREQUAL "marked")
        if(NOT action MATCHES "^(RANK|LAST)\\(([0-9]+)\\);$")
            continue()
        endif()
        set(rank ${CMAKE_MATCH_2})
    elseif(RANKS STREQUAL "listed")
        math(EXPR position "${position} + 1")
        set(rank ${position})
    else()
        message(FATAL_ERROR "automaton.cmake: unknown RANKS ${RANKS}")
    endif()
    math(EXPR count "${count} + 1")
    # flex numbers the rules in the order of the file, from 1: each rule's
    # number is its rank.
    if(NOT rank EQUAL count)
        message(FATAL_ERROR "automaton.cmake: ${IN}: the rule of rank ${rank} stands ${count}th")
    endif()
    string(APPEND rules "${pattern}    return ${rank};\n")
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "automaton.cmake: ${IN} gives no rules")
endif()
# The marked table ends with a rule for any byte of its own; a listed one
# has flex's default rule after its rows, numbered next.
if(RANKS STREQUAL "marked")
    set(ranks ${count})
    set(default_rule "%option nodefault")
else()
    math(EXPR ranks "${count} + 1")
    set(default_rule "%option default")
endif()

get_filename_component(source ${IN} NAME)
file(WRITE ${OUT} "/* Generated from ${source} by automaton.cmake: its ${ranks} rules, each
 * returning its rank, for the tables of its automaton. */
%option prefix=\"${PREFIX}\"
%option reentrant
%option full
%option ecs
%option 8bit
${default_rule}
%option noyywrap nounput noinput
%option never-interactive
%option nounistd

%{
/* The scanner is never run: only its tables are read. */
#define YY_INPUT(buffer, result, room) (result) = YY_NULL
%}

${names}
%%
${rules}
%%
#include \"automaton.hpp\"

// The scanner's tables, for the walk and the page.
lolex_automaton::Tables lolex_automaton::${PREFIX}_tables() {
    Tables t;
    t.states = static_cast<int>(sizeof yy_nxt / sizeof yy_nxt[0]);
    t.width = static_cast<int>(sizeof yy_nxt[0] / sizeof yy_nxt[0][0]);
    t.ranks = ${ranks};
    for (const auto& row : yy_nxt)
        for (const auto next : row) t.next.push_back(static_cast<std::int32_t>(next));
    for (const auto c : yy_ec) t.classes.push_back(static_cast<std::int32_t>(c));
    for (const auto a : yy_accept) t.accept.push_back(static_cast<std::int32_t>(a));
    return t;
}
")
