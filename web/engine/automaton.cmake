# SPDX-License-Identifier: MIT
# lolex_automaton_rules(<var> <name> <prefix> <ranks> <out>) writes the
# automaton's rule file: the rule table of the rule file read into <var> by
# lolex_read_rule_file() (cmake/rule_file.cmake; called <name>), as flex
# builds it into one deterministic automaton, with no action but the rule's
# rank, so that the automaton's states accept by rank. Its tables are what
# the page walks and draws (automaton.cpp).
#   <prefix>: the generated scanner's prefix
#   <ranks>:  how the rows give their rank:
#           "marked": the rows whose action is RANK(n); or LAST(n); (the
#             teaching table, rules.l), with rank n; its other rows (those
#             that say how far a rule got) are left out
#           "listed": every row, ranked 1, 2, ... in the order of the file,
#             and flex's default rule, which copies a byte, ranked last
#             (the textbook build, web/engine/textbook.l)
# The definitions section's named patterns are kept as they are.
function(lolex_automaton_rules var source PREFIX RANKS OUT)
    set(names "")
    foreach(name IN LISTS ${var}_names)
        string(APPEND names "${name}    ${${var}_definition_${name}}\n")
    endforeach()

    set(rules "")
    set(count 0)
    foreach(i RANGE 1 ${${var}_rules})
        set(pattern "${${var}_rule_${i}_pattern}")
        set(action "${${var}_rule_${i}_action}")
        if(RANKS STREQUAL "marked")
            if(NOT action MATCHES "^(RANK|LAST)\\(([0-9]+)\\);$")
                continue()
            endif()
            set(rank ${CMAKE_MATCH_2})
        elseif(RANKS STREQUAL "listed")
            set(rank ${i})
        else()
            message(FATAL_ERROR "automaton.cmake: unknown RANKS ${RANKS}")
        endif()
        math(EXPR count "${count} + 1")
        # flex numbers the rules in the order of the file, from 1: each rule's
        # number is its rank.
        if(NOT rank EQUAL count)
            message(FATAL_ERROR "automaton.cmake: ${source}: the rule of rank ${rank} stands ${count}th")
        endif()
        string(APPEND rules "${pattern}    return ${rank};\n")
    endforeach()
    if(count EQUAL 0)
        message(FATAL_ERROR "automaton.cmake: ${source} gives no rules")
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

    get_filename_component(source ${source} NAME)
    lolex_write_generated(${OUT} "/* Generated from ${source} by automaton.cmake: its ${ranks} rules, each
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
endfunction()
