// SPDX-License-Identifier: MIT
// The teaching table as a table that can be edited, and the page's own
// construction of a table's automaton (web/engine/construct/, run in the
// scanner's worker): lolex.table(), lolex.construct(table),
// lolex.tokens(input, {table}) and lolex.narrate(input, {table}).
import {TABLE} from "./table.js";
import {KINDS, tokenList} from "./tokens.js";
import {PROBE, wordsOf, narrationUnder} from "./table-narration.js";
import {ENDS_SCAN} from "../../engine/construct/construct.js";

// The copied byte: the kind of flex's default rule, which copies a byte
// that no rule of the table matches.
const DEFAULT_KIND = KINDS[KINDS.length - 1];
const BLANK_KIND = KINDS[0];

// The teaching table: {definitions: [[name, pattern], ...], rules:
// [{pattern, kind, text}, ...]} in rank order, each pattern as
// web/engine/rules.l writes it; `text` is a keyword phrase's description
// ("" for the other kinds, whose report their kind says). A new object
// each time, for the caller to change.
export function teachingTable() {
  const definitions = new Map();
  for (const rule of TABLE) for (const [name, pattern] of rule.definitions) definitions.set(name, pattern);
  return {
    definitions: [...definitions],
    rules: TABLE.map((rule) => ({pattern: rule.pattern, kind: rule.kind, text: rule.phrase ? rule.prints : ""})),
  };
}

// The construction of `table`: {nfa, dfa, steps, stopped}, or {error}
// (see web/engine/construct/construct.js); with {only: [rank, ...]}, of
// those rules alone, each keeping its rank. `post` is the worker client's.
export function construct(post, table, {only} = {}) {
  return post("construct", new Uint8Array(0), only === undefined ? {table} : {table, only})
    .then((r) => r.construction);
}

// The tokens of `input` under `table`: [{start, length, rank, kind}, ...],
// rank one more than the table's last rule where flex's default rule copied
// a byte that no rule matches. As in lolex's tokens, the matches of one
// rule that drops blanks, one after another, are one token, and the token
// of a rule that ends the scan holds the rest of the input, never read.
export async function tokensUnder(post, input, table) {
  const {tableTokens: t} = await post("tableTokens", input, {table});
  const tokens = [];
  for (let k = 0; k < t.length; k += 3) {
    const [start, length, rank] = [t[k], t[k + 1], t[k + 2]];
    const rule = table.rules[rank - 1], kind = rule ? rule.kind : DEFAULT_KIND, last = tokens[tokens.length - 1];
    if (kind === BLANK_KIND && last && last.rank === rank) last.length += length;
    else tokens.push({start, length, rank, kind});
    if (kind === ENDS_SCAN) tokens[tokens.length - 1].length = input.length - start;
  }
  return tokens;
}

// lolex's prompt and labels (table-narration.js), from its scan of the
// probe, asked once.
let words = null;

// The narration of `input` under `table`, as lolex would write it with
// that table, prompt line included.
export async function narrateUnder(post, input, table) {
  if (!words) {
    words = post("tokens", PROBE).then((r) => wordsOf({output: r.output, tokens: tokenList(r.tokens)}),
                                       (e) => { words = null; throw e; });
  }
  const [w, tokens] = await Promise.all([words, tokensUnder(post, input, table)]);
  return narrationUnder(input, tokens, table, w);
}
