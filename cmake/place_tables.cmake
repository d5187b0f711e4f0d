# SPDX-License-Identifier: MIT
# Places the tables of a scanner that flex generated (yy_nxt, yy_accept,
# yy_NUL_trans, yy_ec, ...): each starts OFFSET bytes past a multiple of
# ALIGN, where the linker would put it wherever the data before it ends.
# Where the transition table starts within a cache line moves the time of
# the table walk by several per cent, so lolex and the builds that the
# benchmark sets beside it (bench/) place theirs alike, on purpose.
#
# With no offset, each table is declared alignas(ALIGN). With one, each is
# a member of a struct aligned to ALIGN, after a pad of OFFSET bytes. The
# table's own name is then, with GCC or clang on ELF, a symbol that the
# assembler sets at the member, so that the compiler sees a table of its
# own as before and writes the same code (it lays out the scanner's loop
# differently when the table sits at a displacement from another symbol,
# one jump more for every byte); elsewhere a reference to the member. The
# code that flex wrote reads the table by its name as before. Run as
#   cmake -DIN=<flex's output> -DOUT=<scanner.cc> -DALIGN=<bytes> -DOFFSET=<bytes> -P place_tables.cmake
file(READ "${IN}" text)
if(NOT ALIGN MATCHES "^[1-9][0-9]*$" OR NOT OFFSET MATCHES "^[0-9]+$" OR NOT OFFSET LESS ALIGN)
    message(FATAL_ERROR "place_tables.cmake: ALIGN must be a number of bytes and OFFSET a smaller one")
endif()
# A table's declaration, as flex writes it: type, name, dimensions, then its
# initializer, which ends at the first "} ;".
set(declaration "static const ([A-Za-z0-9_]+) (yy_[A-Za-z0-9_]+)\\[([0-9]*)\\](\\[[0-9]+\\])? =\n")
set(out "")
set(placed 0)
while(text MATCHES "${declaration}")
    set(type ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    set(rows ${CMAKE_MATCH_3})
    set(columns ${CMAKE_MATCH_4})
    string(FIND "${text}" "${CMAKE_MATCH_0}" at)
    string(LENGTH "${CMAKE_MATCH_0}" length)
    string(SUBSTRING "${text}" 0 ${at} before)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${text}" ${at} -1 text)
    string(FIND "${text}" "} ;" end)
    if(end EQUAL -1)
        message(FATAL_ERROR "place_tables.cmake: ${IN}: the initializer of ${name} does not end")
    endif()
    math(EXPR after "${end} + 3")
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" 0 ${end} initializer)
    string(SUBSTRING "${text}" ${after} -1 text)
    if("${rows}" STREQUAL "")
        # flex leaves the rows of a full table uncounted: each ends "    },".
        string(REGEX MATCHALL "\n    }," ends "${initializer}")
        list(LENGTH ends rows)
    endif()
    if(OFFSET EQUAL 0)
        string(APPEND out "${before}alignas(${ALIGN}) static const ${type} ${name}[${rows}]${columns} =\n"
            "${initializer} ;")
    else()
        string(APPEND out "${before}"
            "struct alignas(${ALIGN}) ${name}_placed { unsigned char pad[${OFFSET}]; ${type} table[${rows}]${columns}; };\n"
            "static const ${name}_placed ${name}_at LOLEX_TABLE_AT(${name}) = { {0}, ${initializer} }; "
            "LOLEX_TABLE(${type}, ${name}, [${rows}]${columns})")
    endif()
    math(EXPR placed "${placed} + 1")
endwhile()
if(placed EQUAL 0)
    message(FATAL_ERROR "place_tables.cmake: ${IN}: no table to place")
endif()
if(NOT OFFSET EQUAL 0)
    # Before the first table, on the line of flex's first table declaration.
    string(FIND "${out}" "struct alignas(" at)
    string(SUBSTRING "${out}" 0 ${at} before)
    string(SUBSTRING "${out}" ${at} -1 out)
    string(CONCAT out "${before}"
        "#if defined(__GNUC__) && defined(__ELF__) "
        "/* the tables' names: symbols at their members (place_tables.cmake) */\n"
        "#define LOLEX_TABLE_AT(name) __asm__(\"lolex_\" #name \"_at\") __attribute__((used))\n"
        "#define LOLEX_TABLE(type, name, dims) __asm__(\".set lolex_\" #name \", lolex_\" #name \"_at + ${OFFSET}\"); "
        "extern const type name dims __asm__(\"lolex_\" #name) __attribute__((visibility(\"hidden\")));\n"
        "#else\n"
        "#define LOLEX_TABLE_AT(name)\n"
        "#define LOLEX_TABLE(type, name, dims) static const type (&name) dims = name##_at.table;\n"
        "#endif\n"
        "${out}")
endif()
file(WRITE "${OUT}" "${out}${text}")
