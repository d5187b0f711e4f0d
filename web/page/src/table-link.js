// SPDX-License-Identifier: MIT
// An edited rule table as a link carries it: the field `table=`, the
// table ({definitions, rules}, construction.js's) as JSON in UTF-8, in
// base64url. With no browser in it. A field that cannot be read as a
// table (cut short, changed by hand, a row that is not a rule, a pattern
// the construction refuses) is no table: the link's program opens all the
// same, with the real table, and the page says so.
//
// Interface:
//   tableField(table) -> the field's text;
//   tableOfField(text) -> the table, or throws a DamagedTable with what is wrong, in words.
import {toBase64url, fromBase64url} from "./bytes.js";
import {KINDS} from "./tokens.js";
import {firstFault} from "./table-edits.js";

export class DamagedTable extends Error {}

export const tableField = (table) => toBase64url(new TextEncoder().encode(JSON.stringify(
  {definitions: table.definitions, rules: table.rules.map(({pattern, kind, text}) => ({pattern, kind, text}))})));

const isText = (t) => typeof t === "string";

export function tableOfField(text) {
  const packed = isText(text) ? fromBase64url(text) : null;
  if (!packed) throw new DamagedTable("the link's edited table is not base64url");
  let table;
  try {
    table = JSON.parse(new TextDecoder("utf-8", {fatal: true}).decode(packed));
  } catch {
    throw new DamagedTable("the link's edited table is not a table");
  }
  const definitions = table?.definitions, rules = table?.rules;
  if (!Array.isArray(definitions) || !definitions.every((d) => Array.isArray(d) && d.length === 2 && d.every(isText)))
    throw new DamagedTable("the link's edited table has a definition that is not a name and a pattern");
  if (!Array.isArray(rules) || !rules.length
      || !rules.every((r) => r && isText(r.pattern) && KINDS.includes(r.kind) && isText(r.text)))
    throw new DamagedTable("the link's edited table has a row that is not a rule");
  const clean = {definitions: definitions.map(([n, p]) => [n, p]),
                 rules: rules.map(({pattern, kind, text}) => ({pattern, kind, text}))};
  const fault = firstFault(clean);
  if (fault) throw new DamagedTable(`the link's edited table has a pattern that cannot be read (${fault.message})`);
  return clean;
}
