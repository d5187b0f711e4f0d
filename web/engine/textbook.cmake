# SPDX-License-Identifier: MIT
# Makes the textbook build's generated scanner (IN) count each byte that it
# examines (OUT): flex reads every byte of the matching, the first pass and
# any pass again over a match, through YY_SC_TO_UI, which its skeleton
# defines with no way to give another; here each use first calls
# lolex_textbook::examine() (textbook.hpp), which ends the scan at its
# bound.
file(READ ${IN} text)
set(plain "#define YY_SC_TO_UI(c) ((YY_CHAR) (c))")
string(FIND "${text}" "${plain}" at)
if(at LESS 0)
    message(FATAL_ERROR "textbook.cmake: ${IN} does not define YY_SC_TO_UI as flex 2.6 does")
endif()
string(REPLACE "${plain}" "#define YY_SC_TO_UI(c) (lolex_textbook::examine(), (YY_CHAR) (c))" text "${text}")
file(WRITE ${OUT} "${text}")
