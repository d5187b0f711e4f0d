# SPDX-License-Identifier: MIT
# Renders the manual page as HTML, for people without man(1):
#   cmake -DRENDERER=<mandoc or groff> -DIN=<page> -DOUT=<file.html> -P render_manual.cmake
# Both take the same options; groff needs its html device (Debian's full
# groff package, not groff-base).
cmake_minimum_required(VERSION 3.19)   # COMMAND_ERROR_IS_FATAL
execute_process(COMMAND ${RENDERER} -man -Thtml ${IN} OUTPUT_FILE ${OUT} COMMAND_ERROR_IS_FATAL ANY)
