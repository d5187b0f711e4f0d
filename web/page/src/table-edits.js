// SPDX-License-Identifier: MIT
// The edits of a rule table that a Rules editor makes, with no browser in
// them: a row moved, a pattern changed, a row added or removed, a
// definition changed, each giving a new table and leaving the old one as
// it was; whether a table is the teaching table; a pattern checked where
// it stands; and the first token where a scan under an edited table
// differs from lolex's. A table is construction.js's {definitions, rules}.
import {teachingTable} from "./construction.js";
import {parseRules} from "../../engine/construct/nfa.js";
import {PatternError} from "../../engine/construct/pattern.js";

const copy = (table) => ({definitions: table.definitions.map(([n, p]) => [n, p]),
                          rules: table.rules.map((rule) => ({...rule}))});

// The row of rank `from` moved to rank `to` (1 is first).
export function moveRule(table, from, to) {
  const t = copy(table);
  const [row] = t.rules.splice(from - 1, 1);
  t.rules.splice(to - 1, 0, row);
  return t;
}

// The row of rank `rank` with `fields` ({pattern, kind, text}) changed.
export function changeRule(table, rank, fields) {
  const t = copy(table);
  Object.assign(t.rules[rank - 1], fields);
  return t;
}

export const changePattern = (table, rank, pattern) => changeRule(table, rank, {pattern});

// A new row {pattern, kind, text} at rank `at`; the rows from there on
// move one rank down.
export function addRule(table, at, rule) {
  const t = copy(table);
  t.rules.splice(at - 1, 0, {pattern: rule.pattern, kind: rule.kind, text: rule.text ?? ""});
  return t;
}

export function removeRule(table, rank) {
  const t = copy(table);
  t.rules.splice(rank - 1, 1);
  return t;
}

export function changeDefinition(table, name, pattern) {
  const t = copy(table);
  const row = t.definitions.find(([n]) => n === name);
  if (row) row[1] = pattern; else t.definitions.push([name, pattern]);
  return t;
}

// Whether `table` is the teaching table as it is.
export const isTeaching = (table) => JSON.stringify(copy(table)) === JSON.stringify(teachingTable());

// Null where every pattern of `table` can be read, or the first fault:
// {rank, definition, index, what, message} (pattern.js's PatternError).
export function firstFault(table) {
  try {
    parseRules(table);
    return null;
  } catch (e) {
    if (!(e instanceof PatternError)) throw e;
    return {rank: e.rank, definition: e.definition, index: e.index, what: e.what, message: `Rule ${e.rank}: ${e.message}`};
  }
}

// The first token where two scans differ, each a list of {start, length,
// kind, ...} covering the input in order: null where they agree, or
// {start, lolex, edited}: the byte where the tokens part and the token of
// each there (null past the end of a scan that ended sooner).
export function firstDifference(lolex, edited) {
  const n = Math.max(lolex.length, edited.length);
  for (let k = 0; k < n; k++) {
    const a = lolex[k] ?? null, b = edited[k] ?? null;
    if (a && b && a.start === b.start && a.length === b.length && a.kind === b.kind) continue;
    return {start: (a ?? b).start, lolex: a, edited: b};
  }
  return null;
}

// The first byte where two narrations differ (one ending sooner differs
// where it ends), or -1 where they are the same.
export function firstByteDiffering(a, b) {
  const n = Math.min(a.length, b.length);
  for (let k = 0; k < n; k++) if (a[k] !== b[k]) return k;
  return a.length === b.length ? -1 : n;
}

// What the edited table does to the program (firstDifference's `d`), in
// words.
export function differenceInWords(d, table) {
  if (!d) return "The edited table scans this program as lolex does.";
  const said = (t) => (t ? `${/^[aeiou]/.test(t.kind) ? "an" : "a"} ${t.kind} of ${t.length} byte${t.length === 1 ? "" : "s"}` : "nothing (its scan has ended)");
  const rule = !d.edited ? "" : d.edited.rank <= table.rules.length ? `, by rule ${d.edited.rank}`
    : ", copied by flex's default rule";
  return `They part at byte ${d.start}: lolex reads ${said(d.lolex)}, the edited table ${said(d.edited)}${rule}.`;
}
