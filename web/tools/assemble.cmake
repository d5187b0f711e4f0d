# SPDX-License-Identifier: MIT
# Puts together the page's generated scripts.
#   MODE=worker:   MODULE (the scanner's module) and SCRIPT (the worker's
#                  modules, bundled) in one function, lolexWorker, which
#                  runs when the file is a worker's script (and the page
#                  starts as a worker from its source text where it may not
#                  start one from the file).
#   MODE=examples: DIR/*.lol as lolexExamples, their names and bytes (in
#                  hexadecimal: exact, whatever the bytes).
#   MODE=kinds:    the kinds of report of HEADER (src/kinds.hpp), by the
#                  names that the page gives them, as the module token-kinds.
#   MODE=offline:  TEMPLATE (the service worker) as OUT, with the names of
#                  the files of SITE (the page's folder, but OUT) for
#                  @FILES@ and, for @VERSION@, a hash of their names and
#                  bytes.
#   MODE=licences: appends to OUT, in a comment, the licence of each npm
#                  package that esbuild's METAFILE says OUT was bundled from
#                  (packages under MODULES); for a package that ships no
#                  licence file, LICENCES/<its name, @ dropped and / as ->.txt.
if(MODE STREQUAL "worker")
    file(READ ${MODULE} module)
    file(READ ${SCRIPT} script)
    set(text "// Generated from the scanner's module and web/engine/worker/.\nfunction lolexWorker() {\n${module}\n${script}}\nif (typeof WorkerGlobalScope !== \"undefined\" && self instanceof WorkerGlobalScope) lolexWorker();\n")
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
elseif(MODE STREQUAL "kinds")
    file(READ ${HEADER} header)
    string(REGEX MATCHALL "X\\([a-z_]+, \"[a-z ]+\"\\)" rows "${header}")
    string(REGEX REPLACE "X\\([a-z_]+, (\"[a-z ]+\")\\)" "\\1" names "${rows}")
    if(NOT names)
        message(FATAL_ERROR "assemble.cmake: no kinds X(name, \"text\") in ${HEADER}")
    endif()
    list(JOIN names ", " names)
    set(text "// Generated from src/kinds.hpp: the kinds of report, numbered as the engine numbers them.\nexport const KINDS = [${names}];\n")
elseif(MODE STREQUAL "offline")
    get_filename_component(own ${OUT} NAME)
    file(GLOB files RELATIVE ${SITE} ${SITE}/*)
    list(REMOVE_ITEM files ${own})
    list(SORT files)
    set(names "")
    set(hashes "")
    foreach(name IN LISTS files)
        file(SHA256 ${SITE}/${name} hash)
        string(APPEND hashes "${name} ${hash}\n")
        list(APPEND names "\"${name}\"")
    endforeach()
    string(SHA256 version "${hashes}")
    string(SUBSTRING ${version} 0 16 version)
    list(JOIN names ", " names)
    file(READ ${TEMPLATE} text)
    string(REPLACE "@FILES@" "${names}" text "${text}")
    string(REPLACE "@VERSION@" "${version}" text "${text}")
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
