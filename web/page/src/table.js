// SPDX-License-Identifier: MIT
// The rule table of the usage guide (docs/usage.md), the one that the page
// teaches: its rules in rank order, with their flex patterns as the teaching table (web/engine/rules.l)
// writes them, which numbers them the same: the build makes the module
// rule-patterns from it. The browser test holds this list against the
// usage guide and rules.l.
import {PATTERNS} from "rule-patterns";

// The keyword phrases with their descriptions, in rank order, and the
// ranks: the build writes them from the rows of the program's rule file
// (src/lolex.l) into the module rule-table.
import {PHRASES, BLANK, LINE_COMMENT, BLOCK_COMMENT, FIRST_PHRASE, EXIT, WORD, NUMBER, COPY as LAST,
        BLOCK_CLOSER} from "rule-table";
export {PHRASES, BLANK, LINE_COMMENT, BLOCK_COMMENT, FIRST_PHRASE, EXIT, WORD, NUMBER, LAST, BLOCK_CLOSER};

// Each ranked rule: its rank, what the page calls it, its pattern (and the
// definitions, [name, pattern], that the pattern uses), what it prints,
// and the kind (scanner.js's KINDS) of the tokens it makes.
const RANKED_RULES = [
  {rank: BLANK, name: "the blank rule", prints: "nothing", kind: "dropped blank"},
  {rank: LINE_COMMENT, name: "the line comment rule", prints: "Single line comments and the comment", kind: "line comment"},
  {rank: BLOCK_COMMENT, name: "the block comment rule", prints: "Multiple line comments and the comment", kind: "block comment"},
  ...PHRASES.map(([phrase, description], i) => ({
    rank: FIRST_PHRASE + i, name: `the phrase ${phrase}`, prints: description, kind: "keyword phrase", phrase})),
  {rank: EXIT, name: "the exit rule", prints: "nothing; the scan ends", kind: "exit"},
  {rank: WORD, name: "the word rule", prints: "String Literals and the letters", kind: "word"},
  {rank: NUMBER, name: "the number rule", prints: "Number Literals and the digits", kind: "number"},
  {rank: LAST, name: "the copied-byte rule", prints: "the byte itself", kind: "copied byte"},
];
export const TABLE = RANKED_RULES.map((rule, i) => ({...rule, pattern: PATTERNS[i].pattern,
                                              definitions: PATTERNS[i].definitions}));
export const ruleOf = (rank) => TABLE[rank - 1];

// The rank of the keyword phrase that is `length` bytes of `input` from
// `start`, or 0: the phrases of that length and first byte are compared.
const BY_START = new Map();
PHRASES.forEach(([phrase], i) => {
  const key = phrase.length * 256 + phrase.charCodeAt(0);
  if (!BY_START.has(key)) BY_START.set(key, []);
  BY_START.get(key).push([FIRST_PHRASE + i, phrase]);
});
export function phraseRankAt(input, start, length) {
  for (const [rank, phrase] of BY_START.get(length * 256 + input[start]) || []) {
    let k = 1;
    while (k < length && input[start + k] === phrase.charCodeAt(k)) k++;
    if (k === length) return rank;
  }
  return 0;
}
