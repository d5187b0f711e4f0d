// SPDX-License-Identifier: MIT
// The page's build of the scanner records every action: forced into the
// generated scanner (and nothing else changes in it), these macros run
// before and after each rule's action. flex leaves YY_USER_ACTION and
// YY_BREAK to the program where it defines neither.
#pragma once

namespace lolex_web {
// `length` is yyleng: before the action the length of the match, after it
// the length that the action kept (yyless() may have cut it).
void before_action(int length);
void after_action(int length);
}  // namespace lolex_web

#define YY_USER_ACTION lolex_web::before_action(yyleng);
#define YY_BREAK lolex_web::after_action(yyleng); break;
