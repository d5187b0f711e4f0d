# SPDX-License-Identifier: MIT
# The package that a Windows user downloads: `cpack -G ZIP` (the default
# generator here) in the build tree gives lolex-<version>-win64.zip, one
# folder of the same name that holds lolex.exe, the licence, a README of
# its own (packaging/windows-README.txt), the changelog, an example and the
# manual as HTML, rendered from man/lolex.1 with mandoc (or groff with its
# html device). Files that Windows opens with a double click: the texts are
# named .txt, the licence and the changelog with their bytes unchanged.
find_program(LOLEX_MAN_RENDERER NAMES mandoc groff)
if(LOLEX_MAN_RENDERER)
    set(manual_html ${CMAKE_CURRENT_BINARY_DIR}/lolex.html)
    add_custom_command(OUTPUT ${manual_html}
        COMMAND ${CMAKE_COMMAND} -DRENDERER=${LOLEX_MAN_RENDERER} -DIN=${PROJECT_SOURCE_DIR}/man/lolex.1
                -DOUT=${manual_html} -P ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/man/lolex.1 ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
        COMMENT "Rendering the manual as lolex.html" VERBATIM)
    add_custom_target(manual_html ALL DEPENDS ${manual_html})
    install(FILES ${manual_html} DESTINATION .)
else()
    message(WARNING "Neither mandoc nor groff was found: the zip package goes without the manual.")
endif()

install(TARGETS lolex RUNTIME DESTINATION .)
foreach(text IN ITEMS LICENSE CHANGELOG.md)
    get_filename_component(stem ${text} NAME_WE)
    install(FILES ${PROJECT_SOURCE_DIR}/${text} DESTINATION . RENAME ${stem}.txt)
endforeach()
# The README of the zip is its own, for a Windows user, with the CR LF line
# ends that Notepad has always shown; the example that it tries is beside it.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-README.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/examples/hello.lol DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(windows_bits 64)
else()
    set(windows_bits 32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lolex)
set(CPACK_PACKAGE_VENDOR "the lolex developers")
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win${windows_bits})
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
