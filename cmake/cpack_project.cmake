# SPDX-License-Identifier: MIT
# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE). For
# the source package, it gathers exactly the project's files (the list that
# source_files.cmake makes: in a git checkout the files that git tracks, as
# they are in the working tree; in an unpacked source package those of its
# MANIFEST) into a folder of their own, with a MANIFEST that lists them,
# which is then packed whole under lolex-<version>/. Build trees, earlier
# packages, the fuzzing corpus and git's own files are never on the list.

if(NOT CPACK_INSTALLED_DIRECTORIES)
    return()   # not the source package: its config alone sets this
endif()

set(source ${CPACK_LOLEX_SOURCE_DIR})
set(gathered ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/source-files)

include(${source}/cmake/source_files.cmake)
lolex_source_files(${source} files)

file(REMOVE_RECURSE ${gathered})
foreach(name IN LISTS files)
    if(NOT name STREQUAL "MANIFEST")
        get_filename_component(folder ${gathered}/${name} DIRECTORY)
        file(COPY ${source}/${name} DESTINATION ${folder})
    endif()
endforeach()
lolex_write_file_list("${files}" ${gathered}/MANIFEST)
set(CPACK_INSTALLED_DIRECTORIES "${gathered};/")
set(CPACK_IGNORE_FILES "")
