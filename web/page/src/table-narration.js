// SPDX-License-Identifier: MIT
// The narration of a program under an edited table, as lolex would write
// it with that table: the prompt line, then each token's report (a
// keyword phrase's description, a word, a number or a comment after its
// label, a copied byte as it is, nothing for dropped blanks and the end of
// the scan). The prompt and the labels are lolex's own, read from its scan
// of a program with a token of each kind (wordsOf), so that they are
// written once, in the program.
import {KINDS} from "./tokens.js";

// A program with a token of each labelled kind, for wordsOf.
export const PROBE = new Uint8Array([..."HAI abc 12\nBTW x\nOBTW y TLDR\n"].map((c) => c.charCodeAt(0)));
const [BLANK, , , PHRASE, EXIT, , , COPY] = KINDS;

// lolex's prompt line and the label of each kind that has one, from its
// scan of PROBE: {output, tokens} as lolex.scan gives them. A label is
// what a report holds before the token's own bytes.
export function wordsOf({output, tokens}, probe = PROBE) {
  const labels = new Map();
  for (const t of tokens) {
    if (t.kind === PHRASE || t.kind === COPY || t.report.length <= t.length) continue;
    const cut = t.report.start + t.report.length - t.length;
    const own = output.subarray(cut, t.report.start + t.report.length);
    if (own.every((b, k) => b === probe[t.start + k])) labels.set(t.kind, output.slice(t.report.start, cut));
  }
  const first = tokens.find((t) => t.report.length > 0);
  return {prompt: output.slice(0, first ? first.report.start : output.length), labels};
}

// The narration of `input` from its tokens under `table` (construction.js's
// tokensUnder), with lolex's words (wordsOf).
export function narrationUnder(input, tokens, table, {prompt, labels}) {
  const pieces = [prompt];
  for (const t of tokens) {
    if (t.kind === BLANK || t.kind === EXIT) continue;
    if (t.kind === PHRASE) {
      const rule = table.rules[t.rank - 1];
      pieces.push(Uint8Array.from(rule ? rule.text : "", (c) => c.charCodeAt(0) & 0xff));
      continue;
    }
    if (t.kind !== COPY) {
      if (!labels.has(t.kind)) throw new Error(`lolex: no label for the kind "${t.kind}"`);
      pieces.push(labels.get(t.kind));
    }
    pieces.push(input.subarray(t.start, t.start + t.length));
  }
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) { out.set(p, at); at += p.length; }
  return out;
}
