# SPDX-License-Identifier: MIT
# The project's files: what the source package holds and what the licence
# test reads. In a git checkout of its own (the source folder is git's top
# level), the files that git tracks, and MANIFEST; elsewhere (an unpacked
# source package, perhaps inside another git work tree), the list in
# MANIFEST, which the source package carries for that. Build trees and
# anything else made in the folder are never listed. An empty list, or a
# folder with neither, is an error.
#
# include()d, it defines lolex_source_files(SOURCE_DIR OUT_VAR) and
# lolex_write_file_list(FILES PATH), which writes the list as MANIFEST holds
# it. Run as
#   cmake -DSOURCE=<dir> -DOUT=<file> -P source_files.cmake
# it writes the list to OUT, one name a line.

function(lolex_source_files source out)
    get_filename_component(source "${source}" REALPATH)
    find_program(LOLEX_GIT git)
    set(top "")
    if(LOLEX_GIT)
        execute_process(COMMAND "${LOLEX_GIT}" -C "${source}" rev-parse --show-toplevel
                        RESULT_VARIABLE status OUTPUT_VARIABLE top ERROR_VARIABLE said
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(status EQUAL 0)
            get_filename_component(top "${top}" REALPATH)
        else()
            set(top "")
        endif()
    endif()

    if(top STREQUAL source)
        # Names as they are, with no quoting of unusual bytes.
        execute_process(COMMAND "${LOLEX_GIT}" -c core.quotePath=false -C "${source}" ls-files
                        RESULT_VARIABLE status OUTPUT_VARIABLE listed)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "git ls-files failed in ${source}")
        endif()
        set(from "git ls-files")
    elseif(EXISTS "${source}/MANIFEST")
        file(READ "${source}/MANIFEST" listed)
        set(from "${source}/MANIFEST")
    elseif(EXISTS "${source}/.git" AND NOT LOLEX_GIT)
        message(FATAL_ERROR "${source} is a git checkout, and git is not installed")
    elseif(EXISTS "${source}/.git")
        message(FATAL_ERROR "${source} is a git checkout, and git cannot read it: ${said}")
    else()
        message(FATAL_ERROR "${source} is neither a git checkout of its own nor an unpacked "
            "source package (with its MANIFEST): which files are the project's is not known. "
            "An export made by git archive, such as a forge's source download, is neither; "
            "make the source package from a git checkout or from an unpacked source package.")
    endif()

    string(REPLACE "\n" ";" listed "${listed}")
    set(files MANIFEST)
    foreach(name IN LISTS listed)
        # A tracked file deleted from the working tree is left out.
        if(NOT name STREQUAL "" AND EXISTS "${source}/${name}")
            list(APPEND files "${name}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES files)
    list(SORT files)
    list(LENGTH files count)
    if(count LESS 2)
        message(FATAL_ERROR "${from} lists none of the project's files in ${source}")
    endif()
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

function(lolex_write_file_list files path)
    string(REPLACE ";" "\n" lines "${files}")
    file(WRITE "${path}" "${lines}\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    lolex_source_files("${SOURCE}" files)
    lolex_write_file_list("${files}" "${OUT}")
endif()
