# SPDX-License-Identifier: MIT
# Puts together the page's generated scripts.
#   MODE=worker:   MODULE (the scanner's module) and SCRIPT (worker.js) in
#                  one function, lolexWorker, which the page starts as a
#                  worker from its source text.
#   MODE=examples: DIR/*.lol as lolexExamples, their names and bytes (in
#                  hexadecimal: exact, whatever the bytes).
if(MODE STREQUAL "worker")
    file(READ ${MODULE} module)
    file(READ ${SCRIPT} script)
    set(text "// Generated from the scanner's module and web/worker.js.\nfunction lolexWorker() {\n${module}\n${script}}\n")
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
else()
    message(FATAL_ERROR "assemble.cmake: unknown MODE ${MODE}")
endif()
file(WRITE ${OUT} "${text}")
