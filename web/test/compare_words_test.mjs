// SPDX-License-Identifier: MIT
// What the comparison with the textbook build says (src/compare-words.js),
// on the engine's own comparisons: which difference it is (the longest
// match of a block comment, a comment's NUL, another), where the textbook
// build stopped, and the remark on its work, made only where it examined
// many times the program.
import {test} from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {comparisonInWords, unscannedInWords} from "../page/src/compare-words.js";
import {bytes, compare} from "./engine.mjs";
// The ranks of the block comment and word rules, from the program's rule file.
import {BLOCK_COMMENT, WORD} from "rule-table";

const LF = '<span class="byte" title="line feed">¶</span>', NUL = '<span class="byte" title="NUL">∅</span>';
const remark = (examined, times, size) => ` To get this far it examined ${examined} bytes, ${times} times the ` +
  `${size} bytes of the program: each long match and each <code>OBTW</code> that never closes sends its scanner on ` +
  "to the end of the match or of the input and back, again after every refill, so its work grows with the square " +
  "of the input.";
const nulIn = (what, start, shown, nul, length, printed) => `The first difference is the ${what} at byte ${start} of ` +
  `the program, <code>${shown}</code>, which holds a NUL byte at byte ${nul}. Both automata match the same ` +
  `${length} bytes, but the textbook build prints <code>yytext</code> with <code>printf</code>, which stops at the ` +
  `first NUL: it prints <code>${printed}</code> and none of the rest, its line break included. lolex prints the ` +
  "comment whole.";

test("why the narrations differ", async () => {
  // [program, kind, text]
  const cases = [
    ["HAI\nOBTW \0 x\nTLDR\n", "nul", nulIn("comment", 4, `OBTW ${NUL} x${LF}TLDR${LF}`, 9, 14, "OBTW␣")],
    ["OBTW \0\nTLDR\n", "nul", nulIn("comment", 0, `OBTW ${NUL}${LF}TLDR${LF}`, 5, 12, "OBTW␣")],
    ["BTW a\0b\n", "nul", nulIn("comment", 0, `BTW a${NUL}b${LF}`, 5, 8, "BTW a")],
    ["HAI\nOBTW x\nTLDR\nVISIBLE 1\nOBTW y\nTLDR\n", "longest",
     `The first difference is the block comment at byte 4 of the program, <code>OBTW x${LF}TLDR${LF}</code>. ` +
     "lolex's automaton ends it at its first terminator: it read 13 bytes, and the comment is 12 bytes. " +
     "The textbook build's rule <code>\"OBTW\"(.|\\n)*\"TLDR\"\\r?\\n</code> takes the longest match: its automaton " +
     "went on through the comment's body to the end of the input (34 bytes from the opener), remembering as an " +
     "accepting state each <code>TLDR</code> and line break that it passed, then backed up 0 bytes to the last of " +
     "them: one comment of 34 bytes, with all the program between as comment text."],
    ["HAI x\n", "same", "The textbook build narrates this program exactly as lolex does."],
  ];
  for (const [program, kind, text] of cases) {
    const input = bytes(program);
    assert.deepEqual(comparisonInWords(input, await compare(input)), {kind, text}, JSON.stringify(program));
  }
  // A difference that is neither: the two matches named.
  const input = bytes("OBTW x");
  const other = {examined: 6, difference: {offset: 0, kind: "match",
                                           textbook: {start: 0, length: 6, rank: BLOCK_COMMENT},
                                           walks: {lolex: {length: 4, rank: WORD, count: 6}}}};
  assert.deepEqual(comparisonInWords(input, other), {kind: "other", text: "The first difference is at byte 0 of the " +
    `program, <code>OBTW</code>: lolex's automaton matches rule ${WORD} (the word rule), 4 bytes; the textbook build's ` +
    `rule ${BLOCK_COMMENT} (the block comment rule), 6 bytes.`});
});

test("the remark on the textbook build's work: only where it is many times the program", async () => {
  // Openers that never close: its work grows with the square of the input.
  const input = bytes("HAI\n" + "OBTW x\n".repeat(300));
  const whole = await compare(input);
  assert.equal(whole.examined, 633909);
  assert.deepEqual(comparisonInWords(input, whole), {kind: "same", text: "The textbook build narrates this program " +
    "exactly as lolex does." + remark(633909, 301, 2104)});
  const stopped = await compare(input, 100000);
  assert.ok(stopped.stopped && stopped.stopped.examined > 100000);
  const {kind, text} = comparisonInWords(input, stopped);
  assert.equal(kind, "stopped");
  assert.match(text, /^The textbook build stopped at its bound, after examining \d+ bytes, in the match that begins at byte \d+ of the program's 2104 bytes; what it narrated before that is the same as lolex's narration\. That is \d+ times the 2104 bytes of the program: /);
  assert.equal(text.match(/[\d,]+ bytes, in the match/)[0].split(" ")[0], String(stopped.stopped.examined),
               "the bytes examined, said once");
  assert.equal(text.split(String(stopped.stopped.examined)).length, 2, "the bytes examined, said once");
  // Where a limit of the page's stopped it instead, that limit, in words.
  const limits = [
    [{matches: 2 ** 25}, "when it had made 33,554,432 matches, the most that the page keeps of its matches"],
    [{narration: 2 ** 29 - 24}, "when its narration reached 512 MiB, the longest that the page shows"],
  ];
  for (const [limit, words] of limits) {
    const at = comparisonInWords(input, {...stopped, stopped: {...stopped.stopped, limit}});
    assert.equal(at.kind, "stopped");
    assert.ok(at.text.startsWith(`The textbook build stopped ${words}, in the match that begins at byte ` +
      `${stopped.stopped.offset} of the program's 2104 bytes;`), at.text);
  }
  // Ordinary programs, the examples among them: no remark, though the
  // textbook build reads each byte about twice (and up to nearly four times).
  const examples = path.join(import.meta.dirname, "..", "..", "examples");
  const programs = [bytes("HAI x\n"), bytes("OBTW " + "x".repeat(100)),
                    ...fs.readdirSync(examples).filter((f) => f.endsWith(".lol"))
                      .map((f) => fs.readFileSync(path.join(examples, f)))];
  for (const program of programs) {
    const result = await compare(program);
    assert.ok(result.examined >= program.length, "it reads every byte");
    assert.doesNotMatch(comparisonInWords(program, result).text, /To get this far/,
                        `${program.length} bytes, ${result.examined} examined`);
  }
});

test("a program that lolex did not scan: no comparison, and lolex's reason", () => {
  const head = "The textbook build's narration cannot be compared with lolex's: lolex did not narrate this program, " +
    "and the textbook build was not run on it. ";
  // [lolex's reason, what follows the head]
  const cases = [
    ["This program is 64 MiB: the page scans programs of up to 64 MiB. The program lolex itself reads programs of " +
     "any size: lolex < program.lol", "This program is 64 MiB: the page scans programs of up to 64 MiB. The program " +
     "lolex itself reads programs of any size: lolex &lt; program.lol"],
    ["This program has 67,108,864 tokens: the page holds at most 67,108,863.",
     "This program has 67,108,864 tokens: the page holds at most 67,108,863."],
    ['the scanner stopped: <b>"x" & y</b>', "the scanner stopped: &lt;b&gt;&quot;x&quot; &amp; y&lt;/b&gt;"],
  ];
  for (const [reason, rest] of cases) assert.deepEqual(unscannedInWords(reason), {kind: "unscanned", text: head + rest}, reason);
});
