// SPDX-License-Identifier: MIT
// The explanation of a match (src/explain.js), on the engine's own
// answers: which rules matched and why the winner won, where a rule tried
// and failed, where lolex differs from a plain flex build, and which bytes
// the scanner read to decide. Each explanation is compared whole, as its
// text: a paragraph a line, a listed rule a line that begins with "- ".
import {test} from "node:test";
import assert from "node:assert/strict";
import {describe} from "../page/src/explain.js";
import {tokenIndexAt, tokenAt} from "../page/src/tokens.js";
import {bytes, scan, explain} from "./engine.mjs";
import {BLANK, LINE_COMMENT, BLOCK_COMMENT, EXIT, WORD, COPY} from "rule-table";
import {phraseRank} from "./ranks.mjs";

const ENTITIES = {"&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"'};
const textOf = (html) => html.replace(/<li[^>]*>/g, "\n- ").replace(/<\/(p|ul)>/g, "\n").replace(/<[^>]+>/g, "")
  .replace(/&(amp|lt|gt|quot);/g, (e) => ENTITIES[e]).replace(/\n+/g, "\n").trim();

// What the panel says of the match at byte `at` of `program`.
async function said(program, at) {
  const input = bytes(program), {output, fields} = await scan(input), answer = await explain(input, at);
  const i = tokenIndexAt(fields, 0, answer.start);
  return textOf(describe(answer, {input, output, report: i < 0 ? null : tokenAt(fields, i).report}));
}

const COMPLETE = "The match is complete at its last byte: the automaton's state there has no transition on any " +
  "byte, so no further byte is needed to decide it. flex's full-table loop ";
const AT_ONCE = "; lolex, on a pipe or a terminal, narrates the match as soon as its last byte has arrived.";
const WAITS = " After the match's last byte the automaton's state still has transitions, so a further byte decides " +
  "it, and lolex too waits for that byte.";
const TO_THE_END = (n) => `To decide, the scanner read on to the end of the input (${n} bytes from here): until then ` +
  "a rule could still have gone on.";
const TIE = (a, b, n) => `Rule ${a} (${b}) and rule ${WORD} (the word rule) both match ${n} bytes, the longest here. ` +
  `Between equal lengths the rule listed first wins: rule ${a} stands before rule ${WORD} in the table.`;
const LONGEST = (rank, name, n, next) => `Rule ${rank}, ${name}, wins by length: its ${n} bytes are the longest match ` +
  `here (the next longest is ${next}), and the longest match wins.`;
const NULS = "The comment holds NUL bytes, and lolex prints it whole on purpose: a plain flex build, printing yytext " +
  "with printf, would stop at the first NUL.";

// An OBTW that no block comment follows: a word.
const OBTW_A_WORD = [
  `Rule ${WORD}, the word rule [a-zA-Z]+ (word): OBTW, bytes 0 to 3; it prints String Literals OBTW.`,
  "Every rule that matches at byte 0:", `- rule ${WORD} [a-zA-Z]+: 4 bytes, OBTW (wins)`,
  `- rule ${COPY} .|\\n: 1 byte, O`,
  LONGEST(WORD, "the word rule", 4, "1 byte"),
];

// [program, byte, what the panel says]
const CASES = [
  ["x.exit more", 2, [
    `Rule ${EXIT}, the exit rule (exit): exit, bytes 2 to 5; it prints nothing: the scan ends here, and the 5 bytes ` +
      "after it get no token: the scanner looked at the first only to decide (a space) and never scans the other 4.",
    "Every rule that matches at byte 2:",
    `- rule ${EXIT} "exit": 4 bytes, exit (wins)`, `- rule ${WORD} [a-zA-Z]+: 4 bytes, exit`,
    `- rule ${COPY} .|\\n: 1 byte, e`,
    TIE(EXIT, "the exit rule", 4),
    "To decide, the scanner read 5 bytes from here, exit␣: at a space, byte 6, no rule could go on." + WAITS]],
  ["HAI\n", 3, [
    `Rule ${COPY}, the copied-byte rule .|\\n (copied byte): ¶, byte 3; it prints ¶.`,
    "Every rule that matches at byte 3:", `- rule ${COPY} .|\\n: 1 byte, ¶ (wins)`,
    `Only rule ${COPY}, the copied-byte rule, matches here: no other rule can start with this byte.`,
    COMPLETE + "looks for the byte after it anyway, and finds the end of the input" + AT_ONCE]],
  ["HAI", 0, [
    `Rule ${phraseRank("HAI")}, the phrase HAI (keyword phrase): HAI, bytes 0 to 2; it prints Program started.`,
    "Every rule that matches at byte 0:",
    `- rule ${phraseRank("HAI")} "HAI": 3 bytes, HAI (wins)`, `- rule ${WORD} [a-zA-Z]+: 3 bytes, HAI`,
    `- rule ${COPY} .|\\n: 1 byte, H`,
    TIE(phraseRank("HAI"), "the phrase HAI", 3), TO_THE_END(3)]],
  ["BTW z\r", 0, [
    `Rule ${WORD}, the word rule [a-zA-Z]+ (word): BTW, bytes 0 to 2; it prints String Literals BTW.`,
    "Every rule that matches at byte 0:", `- rule ${WORD} [a-zA-Z]+: 3 bytes, BTW (wins)`,
    `- rule ${COPY} .|\\n: 1 byte, B`,
    LONGEST(WORD, "the word rule", 3, "1 byte"),
    `Rule ${LINE_COMMENT}, the line comment rule, tried: it read BTW z↵ and then the input ends before a line feed ` +
      "comes, so it matches nothing here.",
    TO_THE_END(6)]],
  ["IM IN x", 0, [
    `Rule ${WORD}, the word rule [a-zA-Z]+ (word): IM, bytes 0 to 1; it prints String Literals IM.`,
    "Every rule that matches at byte 0:", `- rule ${WORD} [a-zA-Z]+: 2 bytes, IM (wins)`,
    `- rule ${COPY} .|\\n: 1 byte, I`,
    LONGEST(WORD, "the word rule", 2, "1 byte"),
    `Rule ${phraseRank("IM OUTTA YR")}, the phrase IM OUTTA YR, was cut short: it read IM␣, then found I where it ` +
      "needs O, so it matches nothing here.",
    `Rule ${phraseRank("IM IN YR")}, the phrase IM IN YR, was cut short: it read IM IN␣, then found x where it ` +
      "needs Y, so it matches nothing here.",
    "To decide, the scanner read 7 bytes from here, IM IN x: at x, byte 6, no rule could go on." + WAITS]],
  ["OBTW x\nTLDR\nOBTW y\nTLDR\n", 0, [
    `Rule ${BLOCK_COMMENT}, the block comment rule {block_comment} (block comment): OBTW x¶TLDR¶, bytes 0 to 11; ` +
      "it prints Multiple line comments OBTW x¶TLDR¶.",
    "Every rule that matches at byte 0:", `- rule ${BLOCK_COMMENT} {block_comment}: 12 bytes, OBTW x¶TLDR¶ (wins)`,
    `- rule ${WORD} [a-zA-Z]+: 4 bytes, OBTW`, `- rule ${COPY} .|\\n: 1 byte, O`,
    LONGEST(BLOCK_COMMENT, "the block comment rule", 12, "4 bytes"),
    "Here lolex differs from a plain flex build on purpose: it ends a block comment at its first terminator, where " +
      'a plain flex build of "OBTW"(.|\\n)*"TLDR"\\r?\\n would take the longest match, 24 bytes, to the last ' +
      "terminator of the input, with all the code in between as comment text.",
    COMPLETE + "reads the byte after it anyway, O (byte 12), looking up its transition before it sees there is none" +
      AT_ONCE]],
  ["OBTW x TLDR", 0, [
    ...OBTW_A_WORD,
    `Rule ${BLOCK_COMMENT}, the block comment rule, tried: it read all 11 bytes to the end of the input, and the one ` +
      "TLDR after this OBTW, at byte 7, has no line break after it (the input ends after it), and a block comment " +
      "ends only at a TLDR and a line break, so it matches nothing here.",
    TO_THE_END(11)]],
  ["OBTW TLDR\rx TLDR", 0, [
    ...OBTW_A_WORD,
    `Rule ${BLOCK_COMMENT}, the block comment rule, tried: it read all 16 bytes to the end of the input, and none of ` +
      "the 2 TLDRs after this OBTW has a line break after it (the last, at byte 12: the input ends after it), and a " +
      "block comment ends only at a TLDR and a line break, so it matches nothing here.",
    TO_THE_END(16)]],
  ["BTW a\0b\n", 0, [
    `Rule ${LINE_COMMENT}, the line comment rule "BTW"[^\\r\\n]*\\r?\\n (line comment): BTW a∅b¶, bytes 0 to 7; ` +
      "it prints Single line comments BTW a∅b¶.",
    "Every rule that matches at byte 0:", `- rule ${LINE_COMMENT} "BTW"[^\\r\\n]*\\r?\\n: 8 bytes, BTW a∅b¶ (wins)`,
    `- rule ${WORD} [a-zA-Z]+: 3 bytes, BTW`, `- rule ${COPY} .|\\n: 1 byte, B`,
    LONGEST(LINE_COMMENT, "the line comment rule", 8, "3 bytes"), NULS,
    COMPLETE + "looks for the byte after it anyway, and finds the end of the input" + AT_ONCE]],
  ["OBTW \0\nTLDR\n", 0, [
    `Rule ${BLOCK_COMMENT}, the block comment rule {block_comment} (block comment): OBTW ∅¶TLDR¶, bytes 0 to 11; ` +
      "it prints Multiple line comments OBTW ∅¶TLDR¶.",
    "Every rule that matches at byte 0:", `- rule ${BLOCK_COMMENT} {block_comment}: 12 bytes, OBTW ∅¶TLDR¶ (wins)`,
    `- rule ${WORD} [a-zA-Z]+: 4 bytes, OBTW`, `- rule ${COPY} .|\\n: 1 byte, O`,
    LONGEST(BLOCK_COMMENT, "the block comment rule", 12, "4 bytes"), NULS,
    COMPLETE + "looks for the byte after it anyway, and finds the end of the input" + AT_ONCE]],
  ["a b", 1, [
    `Rule ${BLANK}, the blank rule [ \\t] (dropped blank): ␣, byte 1; it prints nothing.`,
    "Every rule that matches at byte 1:", `- rule ${BLANK} [ \\t]: 1 byte, ␣ (wins)`, `- rule ${COPY} .|\\n: 1 byte, ␣`,
    `Rule ${BLANK} (the blank rule) and rule ${COPY} (the copied-byte rule) both match 1 byte, the longest here. ` +
      `Between equal lengths the rule listed first wins: rule ${BLANK} stands before rule ${COPY} in the table.`,
    COMPLETE + "reads the byte after it anyway, b (byte 2), looking up its transition before it sees there is none."]],
];

test("what the panel says of a match", async () => {
  for (const [program, at, lines] of CASES) assert.equal(await said(program, at), lines.join("\n"), JSON.stringify(program));
});
