# SPDX-License-Identifier: MIT
# Puts together the page's generated scripts.
#   MODE=worker:   MODULE (the scanner's module) and SCRIPT (worker.js) in
#                  one function, lolexWorker, which the page starts as a
#                  worker from its source text; RANKS, the number of ranks
#                  of the rule table, is the constant RANKS there.
#   MODE=examples: DIR/*.lol as lolexExamples, their names and bytes (in
#                  hexadecimal: exact, whatever the bytes).
#   MODE=licences: appends to OUT, in a comment, the licence of each npm
#                  package that esbuild's METAFILE says OUT was bundled from
#                  (packages under MODULES); for a package that ships no
#                  licence file, LICENCES/<its name, @ dropped and / as ->.txt.
if(MODE STREQUAL "worker")
    file(READ ${MODULE} module)
    file(READ ${SCRIPT} script)
    set(text "// Generated from the scanner's module and web/engine/worker.js.\nfunction lolexWorker() {\n${module}\nconst RANKS = ${RANKS};\n${script}}\n")
elseif(MODE STREQUAL "examples")
    file(GLOB files ${DIR}/*.lol)
    list(SORT files)
    set(text "// Generated from examples/*.lol.\nwindow.lolexExamples = [\n")
    foreach(file IN LISTS files)
        get_filename_component(name ${file} NAME)
        file(READ ${file} bytes HEX)
        string(APPEND text "  {name: \"${name}\", hex: \"${bytes}\"},\n")
    endforeach()
    string(APPEND text "];\n")
elseif(MODE STREQUAL "licences")
    file(READ ${METAFILE} meta)
    string(JSON inputs GET "${meta}" inputs)
    string(JSON count LENGTH "${inputs}")
    set(packages "")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON input MEMBER "${inputs}" ${i})
        if(input MATCHES "node_modules/(@[^/]+/[^/]+|[^@/][^/]*)/")
            list(APPEND packages ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES packages)
    list(SORT packages)
    set(text "\n/* This script holds these packages of npm, under their licences:\n")
    foreach(package IN LISTS packages)
        file(GLOB licence ${MODULES}/${package}/LICENSE*)
        if(NOT licence)
            string(REGEX REPLACE "^@" "" own ${package})
            string(REPLACE "/" "-" own ${own})
            file(GLOB licence ${LICENCES}/${own}.txt)
        endif()
        if(NOT licence)
            message(FATAL_ERROR "assemble.cmake: ${package} has no LICENSE file")
        endif()
        file(READ ${MODULES}/${package}/package.json about)
        string(JSON version GET "${about}" version)
        file(READ ${licence} words)
        string(REPLACE "*/" "* /" words "${words}")
        string(APPEND text "\n---- ${package} ${version}\n\n${words}")
    endforeach()
    string(APPEND text "*/\n")
    file(APPEND ${OUT} "${text}")
    return()
else()
    message(FATAL_ERROR "assemble.cmake: unknown MODE ${MODE}")
endif()
file(WRITE ${OUT} "${text}")
