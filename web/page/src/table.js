// SPDX-License-Identifier: MIT
// The rule table of the usage guide (docs/usage.md), the one that the page
// teaches: 37 rules in rank
// order, with their flex patterns as the teaching table (web/engine/rules.l)
// writes them, which numbers them the same: the build makes the module
// rule-patterns from it. The browser test holds this list against the
// usage guide and rules.l.
import {PATTERNS} from "rule-patterns";

// The thirty keyword phrases, in the order of the usage guide's phrase table.
export const PHRASES = [
  ["HAI", "Program started"], ["KTHXBYE", "program Ended"], ["VISIBLE", "Printing a variable to output"],
  ["GIMMEH", "Take an input from the user"], ["I HAS A", "Declare a Variable"],
  ["ITZ", "Assign some value to the variable"], ["SUM OF", "Sum of two Operations"],
  ["DIFF OF", "Difference of two Operations"], ["PRODUKT OF", "Product of two Operations"],
  ["QUOSHUNT OF", "Division of two Operations"], ["MOD OF", "Modulo of two Operations"],
  ["BIGGR OF", "Larger of two Operations"], ["SMALLR OF", "Smaller of two Operations"],
  ["BOTH SAEM", "Both the operaters are same"], ["DIFFRNT", "Both the operaters are not same"],
  ["IM OUTTA YR", "Ending a Loop"], ["IM IN YR", "Starting a Loop"], ["BOTH OF", "AND operator"],
  ["EITHER OF", "OR operator"], ["WON OF", "XOR operator"], ["NOT", "NOT operator"],
  ["O RLY?", "Start IF condition"], ["YA RLY", "Start IF yes"], ["NO WAI", "Start IF not"],
  ["MEBBE", "Start IF maybe"], ["WTF?", "Start SWITCH CASE"], ["OMG", "CASE inside switch case"],
  ["OMGWTF", "DEFAULT case in switch case"], ["GTFO", "BREAK statement"], ["OIC", "Condition Ending"],
];
export const FIRST_PHRASE = 4, EXIT = 34, LAST = 37;

// Each ranked rule: its rank, what the page calls it, its pattern (and the
// definitions, [name, pattern], that the pattern uses), what it prints,
// and the kind (scanner.js's KINDS) of the tokens it makes.
const RANKED_RULES = [
  {rank: 1, name: "the blank rule", prints: "nothing", kind: "dropped blank"},
  {rank: 2, name: "the line comment rule", prints: "Single line comments and the comment", kind: "line comment"},
  {rank: 3, name: "the block comment rule", prints: "Multiple line comments and the comment", kind: "block comment"},
  ...PHRASES.map(([phrase, description], i) => ({
    rank: FIRST_PHRASE + i, name: `the phrase ${phrase}`, prints: description, kind: "keyword phrase", phrase})),
  {rank: EXIT, name: "the exit rule", prints: "nothing; the scan ends", kind: "exit"},
  {rank: 35, name: "the word rule", prints: "String Literals and the letters", kind: "word"},
  {rank: 36, name: "the number rule", prints: "Number Literals and the digits", kind: "number"},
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
