# SPDX-License-Identifier: MIT
# The one reader of flex rule files. lolex_read_rule_file() takes a rule
# file apart once, into its definitions section, its named patterns, its
# rules (start conditions, pattern, action) and its user code; every file
# that the build makes from a rule file (the program's phrase list, the
# tests' header, the fuzzing dictionary, the benchmark's builds, the page's
# teaching table, automata and modules) is written from what it gives.
#
# Where things end, for every reader alike:
#   - the definitions section ends at the first line "%%", the rules section
#     at the next one (or at the end of the file);
#   - a named pattern is a line of the definitions section that begins with
#     a name, outside a %{ %} or %top{ } block; its pattern is the rest of
#     the line;
#   - a rule is a line of the rules section that begins with neither a blank
#     nor nothing; its pattern ends at the first blank outside quotes,
#     brackets and escapes, after its start conditions (<a,b>) if any; its
#     action is the rest of the line.
#
# The lines of a text are kept one a variable: a CMake list would split a
# line at its semicolons and brackets.

# Splits `text` into lines, set as <var>_count and <var>_1, <var>_2, ...
function(_lolex_lines text var)
    string(ASCII 1 semicolon)
    string(ASCII 2 open)
    string(ASCII 3 close)
    string(ASCII 4 backslash)
    string(REPLACE "\\" "${backslash}" text "${text}")
    string(REPLACE ";" "${semicolon}" text "${text}")
    string(REPLACE "[" "${open}" text "${text}")
    string(REPLACE "]" "${close}" text "${text}")
    string(REPLACE "\n" ";" text "${text}")
    set(n 0)
    foreach(line IN LISTS text)
        math(EXPR n "${n} + 1")
        string(REPLACE "${backslash}" "\\" line "${line}")
        string(REPLACE "${semicolon}" ";" line "${line}")
        string(REPLACE "${open}" "[" line "${line}")
        string(REPLACE "${close}" "]" line "${line}")
        set(${var}_${n} "${line}" PARENT_SCOPE)
    endforeach()
    set(${var}_count ${n} PARENT_SCOPE)
endfunction()

# A rule's line: its start conditions (without the angle brackets), its
# pattern and its action.
function(_lolex_split_rule line conditions_var pattern_var action_var)
    set(conditions "")
    if(line MATCHES "^<([^>]*)>")
        set(conditions "${CMAKE_MATCH_1}")
        string(LENGTH "${CMAKE_MATCH_0}" skip)
        string(SUBSTRING "${line}" ${skip} -1 line)
    endif()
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
    set(${conditions_var} "${conditions}" PARENT_SCOPE)
    set(${pattern_var} "${pattern}" PARENT_SCOPE)
    set(${action_var} "${action}" PARENT_SCOPE)
endfunction()

# lolex_parse_rule_file(<text> <name> <var>): reads the rule file `text`
# (called `name` in messages) and sets, in the caller's scope:
#   <var>_head        the definitions section, up to its "%%" line
#   <var>_rules_text  the rules section
#   <var>_tail        the user code after the second "%%" line ("" if none)
#   <var>_names       the named patterns, in the order of the file, and
#                     <var>_definition_<name> the pattern of each
#   <var>_rules       how many rules there are, and for each (from 1)
#                     <var>_rule_<i>_conditions, _pattern and _action
#   <var>_phrases     how many keyword phrase rows there are, and for each
#                     (from 1) <var>_phrase_<i> and <var>_description_<i>:
#                     the rows  "PHRASE"{blank}?  say("Description");
function(lolex_parse_rule_file text name var)
    string(FIND "${text}" "\n%%\n" first)
    if(first LESS 0)
        message(FATAL_ERROR "${name}: no rules section (a line \"%%\")")
    endif()
    string(SUBSTRING "${text}" 0 ${first} head)
    math(EXPR from "${first} + 4")
    string(SUBSTRING "${text}" ${from} -1 rules)
    set(tail "")
    string(FIND "${rules}" "\n%%" second)
    if(second GREATER_EQUAL 0)
        math(EXPR from "${second} + 4")   # past "%%" and its line feed
        string(LENGTH "${rules}" size)
        if(from LESS_EQUAL size)
            string(SUBSTRING "${rules}" ${from} -1 tail)
        endif()
        string(SUBSTRING "${rules}" 0 ${second} rules)
    endif()
    set(out ${var}_head ${var}_rules_text ${var}_tail ${var}_names ${var}_rules ${var}_phrases)
    set(${var}_head "${head}")
    set(${var}_rules_text "${rules}")
    set(${var}_tail "${tail}")

    set(names "")
    set(inside FALSE)
    _lolex_lines("${head}" line)
    foreach(k RANGE 1 ${line_count})
        set(l "${line_${k}}")
        if(l MATCHES "^(%top)?%?{")
            set(inside TRUE)
        elseif(inside AND l MATCHES "^%?}")
            set(inside FALSE)
        elseif(NOT inside AND l MATCHES "^([A-Za-z_][A-Za-z0-9_-]*)[ \t]+(.*)$")
            list(APPEND names ${CMAKE_MATCH_1})
            string(STRIP "${CMAKE_MATCH_2}" pattern)
            set(${var}_definition_${CMAKE_MATCH_1} "${pattern}")
            list(APPEND out ${var}_definition_${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(${var}_names "${names}")

    set(count 0)
    set(phrases 0)
    _lolex_lines("${rules}" line)
    foreach(k RANGE 1 ${line_count})
        set(l "${line_${k}}")
        if(l STREQUAL "" OR l MATCHES "^[ \t]")
            continue()
        endif()
        math(EXPR count "${count} + 1")
        _lolex_split_rule("${l}" conditions pattern action)
        if(pattern STREQUAL "")
            message(FATAL_ERROR "${name}: a rule without a pattern: ${l}")
        endif()
        foreach(part conditions pattern action)
            set(${var}_rule_${count}_${part} "${${part}}")
            list(APPEND out ${var}_rule_${count}_${part})
        endforeach()
        if(pattern MATCHES "^\"([^\"]+)\"{blank}\\?$" AND action MATCHES "^say\\(\"([^\"]*)\"\\);$")
            math(EXPR phrases "${phrases} + 1")
            set(${var}_description_${phrases} "${CMAKE_MATCH_1}")
            string(REGEX REPLACE "^\"([^\"]+)\".*" "\\1" ${var}_phrase_${phrases} "${pattern}")
            list(APPEND out ${var}_phrase_${phrases} ${var}_description_${phrases})
        endif()
    endforeach()
    set(${var}_rules ${count})
    set(${var}_phrases ${phrases})
    foreach(v IN LISTS out)
        set(${v} "${${v}}" PARENT_SCOPE)
    endforeach()
    set(${var}_variables "${out}" PARENT_SCOPE)
endfunction()

# lolex_read_rule_file(<file> <var>): lolex_parse_rule_file() of a file.
function(lolex_read_rule_file file var)
    file(READ "${file}" text)
    lolex_parse_rule_file("${text}" "${file}" parsed)
    foreach(v IN LISTS parsed_variables)
        string(REGEX REPLACE "^parsed_" "${var}_" to ${v})
        set(${to} "${${v}}" PARENT_SCOPE)
    endforeach()
endfunction()

# lolex_rule_table(<var>): the rule table of the program's rule file, read
# into <var> by lolex_read_rule_file(): the ranked rules, the rules as the
# usage guide, the reference model and the page number them. Each kind of
# rule takes its rank where its first row stands among the rule file's
# rules, each phrase one of its own; the rows that report how far a rule
# got (first_word() and the unclosed openers) take none. Sets
#   <var>_rank_blank, _line_comment, _block_comment, _first_phrase, _exit,
#   _word, _number, _copy, and <var>_ranks (how many there are);
#   <var>_block_opener, <var>_block_closer and <var>_block_terminators: the
#   text that opens a block comment, the word that closes it ("TLDR") and
#   the texts that end it (that word and a line break), from the named
#   pattern block_comment.
function(lolex_rule_table var)
    set(kinds blank line_comment block_comment first_phrase exit word number copy)
    set(rank 0)
    foreach(i RANGE 1 ${${var}_rules})
        set(action "${${var}_rule_${i}_action}")
        set(kind "")
        if(action MATCHES "^say\\(")
            set(kind first_phrase)
            if(DEFINED rank_first_phrase)
                math(EXPR rank "${rank} + 1")  # each phrase has a rank of its own
                continue()
            endif()
        elseif(action STREQUAL "" OR action MATCHES "^/\\*")
            set(kind blank)
        elseif(action MATCHES "^(line_comment|block_comment|word|number)\\(")
            set(kind ${CMAKE_MATCH_1})
        elseif(action MATCHES "end_of_scan\\(")
            set(kind exit)
        elseif(action MATCHES "^copy(_nuls)?\\(")
            set(kind copy)
        endif()
        if(kind AND NOT DEFINED rank_${kind})
            math(EXPR rank "${rank} + 1")
            set(rank_${kind} ${rank})
        endif()
    endforeach()
    foreach(kind IN LISTS kinds)
        if(NOT DEFINED rank_${kind})
            message(FATAL_ERROR "the rule file has no row of the ${kind} rule")
        endif()
        set(${var}_rank_${kind} ${rank_${kind}} PARENT_SCOPE)
    endforeach()
    set(${var}_ranks ${rank} PARENT_SCOPE)

    # "OBTW"{block_body}T{after_t}LDR\r?\n: the quoted opener, then the
    # bytes outside the names after it, with \r? and \n spelled out.
    set(block "${${var}_definition_block_comment}")
    string(REGEX REPLACE "{[A-Za-z_]+}" "" bare "${block}")
    if(NOT bare MATCHES "^\"([A-Z]+)\"([A-Z]+)\\\\r\\?\\\\n$")
        message(FATAL_ERROR "block_comment is not an opener, a body and a word and a line break: ${block}")
    endif()
    set(${var}_block_opener "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${var}_block_closer "${CMAKE_MATCH_2}" PARENT_SCOPE)
    set(${var}_block_terminators "${CMAKE_MATCH_2}\n" "${CMAKE_MATCH_2}\r\n" PARENT_SCOPE)
endfunction()

# lolex_definitions_used(<var> <pattern> <out>): the named patterns of the
# rule file read into <var> that `pattern` uses, and those that they use,
# in the order of the file. A name is {name} outside quotes and brackets.
function(lolex_definitions_used var pattern out)
    set(todo "${pattern}")
    set(found "")
    while(NOT todo STREQUAL "")
        list(POP_FRONT todo p)
        string(REGEX REPLACE "\\\\." "" p "${p}")
        string(REGEX REPLACE "\"[^\"]*\"|\\[[^]]*\\]" "" p "${p}")
        string(REGEX MATCHALL "{[A-Za-z_][A-Za-z0-9_-]*}" uses "${p}")
        foreach(use IN LISTS uses)
            string(REGEX REPLACE "[{}]" "" use "${use}")
            if(NOT DEFINED ${var}_definition_${use})
                message(FATAL_ERROR "{${use}} is not defined")
            endif()
            if(NOT use IN_LIST found)
                list(APPEND found ${use})
                list(APPEND todo "${${var}_definition_${use}}")
            endif()
        endforeach()
    endwhile()
    set(ordered "")
    foreach(name IN LISTS ${var}_names)
        if(name IN_LIST found)
            list(APPEND ordered ${name})
        endif()
    endforeach()
    set(${out} "${ordered}" PARENT_SCOPE)
endfunction()

# A text as a quoted JSON string (also a JavaScript and a Python string).
function(lolex_json_string text out)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(REPLACE "\r" "\\r" text "${text}")
    string(REPLACE "\t" "\\t" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Writes `content` to `file` only when it differs from what is there, so
# that what is built from the file is built again only then.
function(lolex_write_generated file content)
    if(EXISTS "${file}")
        file(READ "${file}" old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE "${file}" "${content}")
endfunction()
