// SPDX-License-Identifier: MIT
// The patterns of the teaching table (rules.l), for the page's Rules pane
// and its explanations: writes an ES module of each rank's flex pattern as
// rules.l writes it, with the definitions that it uses.
//
// node patterns.js RULES_L OUT
"use strict";
const fs = require("node:fs");

const [source, out] = process.argv.slice(2);
if (!source || !out) throw new Error("usage: node patterns.js RULES_L OUT");
const text = fs.readFileSync(source, "latin1");
const [head, rules] = text.split(/^%%$/m);
if (rules === undefined) throw new Error(`${source}: no rules section`);

// A flex pattern ends at the first blank outside quotes and brackets.
function patternAt(line) {
  let quoted = false, bracket = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (c === "\\") i++;
    else if (quoted) quoted = c !== '"';
    else if (bracket) bracket = c !== "]";
    else if (c === '"') quoted = true;
    else if (c === "[") bracket = true;
    else if (c === " " || c === "\t") return [line.slice(0, i), line.slice(i).trim()];
  }
  return [line, ""];
}

// The definitions: a name at the start of a line, then its pattern.
const definitions = new Map();
for (const line of head.slice(head.lastIndexOf("%}")).split("\n")) {
  const m = /^([A-Za-z_][\w-]*)\s+(\S.*)$/.exec(line);
  if (m) definitions.set(m[1], m[2].trim());
}

// The ranked rules: each action names its rank, RANK(n) or (the last)
// LAST(n).
const ranked = [];
for (const line of rules.split("\n")) {
  if (!line || /^\s/.test(line)) continue;
  const [pattern, action] = patternAt(line);
  const m = /^(?:RANK|LAST)\((\d+)\);/.exec(action);
  if (m) ranked.push({rank: Number(m[1]), pattern});
}
ranked.forEach((r, i) => { if (r.rank !== i + 1) throw new Error(`${source}: rank ${r.rank} stands at ${i + 1}`); });

// The definitions that a pattern uses, and those that they use, in the
// order of the file.
function used(pattern) {
  const names = new Set();
  const visit = (p) => {
    for (const [, name] of patternNames(p)) {
      if (!definitions.has(name)) throw new Error(`${source}: {${name}} is not defined`);
      if (!names.has(name)) { names.add(name); visit(definitions.get(name)); }
    }
  };
  visit(pattern);
  return [...definitions].filter(([name]) => names.has(name));
}
// {name} outside quotes and brackets (a {n,m} repeat has no letters).
function* patternNames(p) {
  const bare = p.replace(/\\./g, "").replace(/"[^"]*"|\[[^\]]*\]/g, "");
  yield* bare.matchAll(/\{([A-Za-z_][\w-]*)\}/g);
}

const table = ranked.map(({rank, pattern}) => ({rank, pattern, definitions: used(pattern)}));
fs.writeFileSync(out, "// Made from web/engine/rules.l by web/engine/patterns.js: the pattern of each rank, and\n" +
  "// the definitions that it uses.\n" +
  `export const PATTERNS = [\n${table.map((r) => `  ${JSON.stringify(r)},\n`).join("")}];\n`);
