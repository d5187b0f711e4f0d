# SPDX-License-Identifier: MIT
# Makes the documentation files that the install rules put beside the
# program, as Debian wants them. Run as
#   cmake -DMODE=<mode> -DIN=<file> -DOUT=<file> [...] -P package_docs.cmake
# with MODE one of
#   manual     the manual page, compressed with gzip -9n;
#   changelog  a Debian changelog made from CHANGELOG.md, compressed the
#              same way; also needs PACKAGE, VERSION (which must be the
#              newest release in CHANGELOG.md) and MAINTAINER;
#   copyright  a machine-readable copyright file made from LICENSE; also
#              needs PACKAGE.
cmake_minimum_required(VERSION 3.19)   # COMMAND_ERROR_IS_FATAL

foreach(required IN ITEMS MODE IN OUT)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "package_docs.cmake: ${required} is not set")
    endif()
endforeach()

# Compresses `from` into OUT, as Debian compresses documentation: the
# highest level, and no name or time stamp, so that builds are reproducible.
function(compress from)
    find_program(GZIP gzip REQUIRED)
    execute_process(COMMAND ${GZIP} -9n -c ${from} OUTPUT_FILE ${OUT}
                    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Semicolons and brackets would break CMake's lists: in a list of lines they
# stand as placeholders. `placeholders(text out ON)` puts them in, OFF takes
# them out again.
function(placeholders text out in)
    set(codes 59 91 93)
    set(names semicolon open close)
    foreach(code name IN ZIP_LISTS codes names)
        string(ASCII ${code} char)
        if(in)
            string(REPLACE "${char}" "<${name}>" text "${text}")
        else()
            string(REPLACE "<${name}>" "${char}" text "${text}")
        endif()
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The lines of a text as a CMake list; line() gives one back as it was.
function(lines_of text out)
    placeholders("${text}" text ON)
    string(REPLACE "\n" ";" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(line listed out)
    placeholders("${listed}" listed OFF)
    set(${out} "${listed}" PARENT_SCOPE)
endfunction()

# The date of a changelog trailer (RFC 5322, noon UTC) for YYYY-MM-DD, with
# its day of the week (Sakamoto's method).
function(changelog_date iso out)
    string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" _ "${iso}")
    if(NOT CMAKE_MATCH_0)
        message(FATAL_ERROR "package_docs.cmake: not a date: ${iso}")
    endif()
    math(EXPR year "${CMAKE_MATCH_1}")
    math(EXPR month "${CMAKE_MATCH_2}")
    math(EXPR day "${CMAKE_MATCH_3}")
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    set(names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    math(EXPR m "${month} - 1")
    list(GET offsets ${m} offset)
    list(GET names ${m} month_name)
    set(y ${year})
    if(month LESS 3)
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR w "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
    list(GET weekdays ${w} weekday)
    if(day LESS 10)
        set(day "0${day}")
    endif()
    set(${out} "${weekday}, ${day} ${month_name} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "manual")
    compress(${IN})

elseif(MODE STREQUAL "changelog")
    # Each "## VERSION (YYYY-MM-DD)" section becomes an entry; its list
    # items "- text", with their continuation lines, become "  * text".
    file(READ ${IN} markdown)
    set(debian "")
    set(newest "")
    set(trailer "")
    lines_of("${markdown}" lines)
    foreach(listed IN LISTS lines)
        line("${listed}" line)
        if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
            set(version "${CMAKE_MATCH_1}")
            changelog_date("${CMAKE_MATCH_2}" date)
            if(newest STREQUAL "")
                set(newest "${version}")
            endif()
            string(APPEND debian "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
            set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
        elseif(trailer STREQUAL "" OR line STREQUAL "")
            # before the first release, or between items
        elseif(line MATCHES "^- (.*)$")
            string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^  (.*)$")
            string(APPEND debian "    ${CMAKE_MATCH_1}\n")
        else()
            message(FATAL_ERROR "${IN}: neither a list item nor its continuation: ${line}")
        endif()
    endforeach()
    string(APPEND debian "${trailer}")
    if(NOT newest STREQUAL VERSION)
        message(FATAL_ERROR "${IN}: the newest release is '${newest}', but the project's "
                            "version is ${VERSION}: add an entry for it")
    endif()
    string(REGEX REPLACE "\n\n$" "\n" debian "${debian}")
    file(WRITE ${OUT}.text "${debian}")
    compress(${OUT}.text)
    file(REMOVE ${OUT}.text)

elseif(MODE STREQUAL "copyright")
    # LICENSE is "MIT License", a blank line, the copyright line, and the
    # licence text; the copyright file holds the text as its License field,
    # a blank line standing as " ." (Debian's name for this licence is Expat).
    file(READ ${IN} licence)
    if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
        message(FATAL_ERROR "${IN}: not the MIT licence with one copyright line")
    endif()
    set(holder "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\n+$" "" text "${CMAKE_MATCH_2}")
    set(body "")
    lines_of("${text}" lines)
    foreach(listed IN LISTS lines)
        line("${listed}" line)
        if(line STREQUAL "")
            string(APPEND body " .\n")
        else()
            string(APPEND body " ${line}\n")
        endif()
    endforeach()
    file(WRITE ${OUT}
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: ${PACKAGE}\n"
        "\n"
        "Files: *\n"
        "Copyright: ${holder}\n"
        "License: Expat\n"
        "${body}")

else()
    message(FATAL_ERROR "package_docs.cmake: unknown MODE ${MODE}")
endif()
