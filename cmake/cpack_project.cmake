# SPDX-License-Identifier: MIT
# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE). For
# the source package, it gathers exactly the project's files into a folder
# of their own, which is then packed whole under lolex-<version>/: in a git
# checkout the files that git tracks, as they are in the working tree;
# elsewhere (an unpacked source package) every file that .gitignore does not
# exclude. Build trees, the fuzzing corpus and git's own files stay out.

if(NOT CPACK_INSTALLED_DIRECTORIES)
    return()   # not the source package: its config alone sets this
endif()

set(source ${CPACK_LOLEX_SOURCE_DIR})
set(gathered ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/source-files)

# Git's list, with names as they are (no quoting of unusual bytes).
find_program(GIT git)
set(listed 1)
if(GIT)
    execute_process(COMMAND ${GIT} -c core.quotePath=false -C ${source} ls-files
                    RESULT_VARIABLE listed OUTPUT_VARIABLE files ERROR_QUIET)
endif()

if(listed EQUAL 0)
    string(REGEX REPLACE "\n$" "" files "${files}")
    string(REPLACE "\n" ";" files "${files}")
else()
    # No git: every file but those that a line of .gitignore names. Its
    # lines are names or globs (*), a trailing / for a folder, matched
    # against any part of the path as git does for lines without a /.
    file(GLOB_RECURSE files RELATIVE ${source} LIST_DIRECTORIES false ${source}/*)
    file(STRINGS ${source}/.gitignore patterns REGEX "^[^#]")
    list(APPEND patterns ".git" ".git/")
    foreach(pattern IN LISTS patterns)
        string(REGEX REPLACE "([.+?^$()])" "\\\\\\1" regex "${pattern}")
        string(REPLACE "*" "[^/]*" regex "${regex}")
        if(regex MATCHES "/$")
            list(FILTER files EXCLUDE REGEX "(^|/)${regex}")
        else()
            list(FILTER files EXCLUDE REGEX "(^|/)${regex}(/|$)")
        endif()
    endforeach()
endif()

file(REMOVE_RECURSE ${gathered})
foreach(name IN LISTS files)
    if(EXISTS ${source}/${name})   # a tracked file deleted from the working tree is left out
        get_filename_component(folder ${gathered}/${name} DIRECTORY)
        file(COPY ${source}/${name} DESTINATION ${folder})
    endif()
endforeach()
set(CPACK_INSTALLED_DIRECTORIES "${gathered};/")
set(CPACK_IGNORE_FILES "")
