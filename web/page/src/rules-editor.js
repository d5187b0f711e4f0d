// SPDX-License-Identifier: MIT
// The Rules editor, a dialog over the page: the teaching table's
// definitions and its rows in rank order, each a flex pattern, what it
// reports and, for a keyword phrase, its description; a row moved, added
// or removed, a pattern changed; the program scanned with the edited
// table (lolex.tokens(input, {table})) and the first token where it parts
// from lolex's said in words; back to the real table in one step. The
// edits are table-edits.js's.
import {moveRule, changeRule, changePattern, addRule, removeRule, changeDefinition, isTeaching, firstFault, firstDifference}
  from "./table-edits.js";
import {KINDS} from "./tokens.js";

const element = (tag, props = {}, ...children) => {
  const e = Object.assign(document.createElement(tag), props);
  e.append(...children);
  return e;
};
const button = (text, label, onclick) => element("button", {type: "button", textContent: text, onclick,
                                                            ...(label ? {ariaLabel: label} : {})});

// What the edited table does to the program, in words.
export function differenceInWords(d, table) {
  if (!d) return "The edited table scans this program as lolex does.";
  const said = (t) => (t ? `${/^[aeiou]/.test(t.kind) ? "an" : "a"} ${t.kind} of ${t.length} byte${t.length === 1 ? "" : "s"}` : "nothing (its scan has ended)");
  const rule = !d.edited ? "" : d.edited.rank <= table.rules.length ? `, by rule ${d.edited.rank}`
    : ", copied by flex's default rule";
  return `They part at byte ${d.start}: lolex reads ${said(d.lolex)}, the edited table ${said(d.edited)}${rule}.`;
}

// `dialog` is the editor's dialog, `opener` the button that opens it,
// `lolex` window.lolex (table(), tokens(), input()).
export function createRulesEditor({dialog, opener, lolex}) {
  let table = lolex.table();
  let asked = 0;
  const rows = dialog.querySelector("tbody");
  const definitions = dialog.querySelector(".definitions");
  const says = dialog.querySelector(".says");

  async function scan() {
    const n = ++asked;
    const fault = firstFault(table);
    if (fault) { says.textContent = fault.message; return; }
    says.textContent = "Scanning…";
    try {
      const input = lolex.input();
      const [plain, edited] = await Promise.all([lolex.tokens(input), lolex.tokens(input, {table})]);
      if (n === asked) says.textContent = differenceInWords(firstDifference(plain, edited), table);
    } catch (e) {
      if (n === asked) says.textContent = e.message;
    }
  }

  function set(next, focus) {
    table = next;
    draw(focus);
    scan();
  }

  function draw(focus) {
    rows.replaceChildren(...table.rules.map((rule, k) => {
      const rank = k + 1;
      const pattern = element("input", {value: rule.pattern, spellcheck: false, ariaLabel: `Pattern of rule ${rank}`,
                                        className: "pattern"});
      pattern.addEventListener("change", () => set(changePattern(table, rank, pattern.value)));
      const kind = element("select", {ariaLabel: `What rule ${rank} reports`},
                           ...KINDS.map((k) => element("option", {value: k, textContent: k, selected: k === rule.kind})));
      kind.addEventListener("change", () => set(changeRule(table, rank, {kind: kind.value})));
      const text = element("input", {value: rule.text, ariaLabel: `Description of rule ${rank}`, disabled: rule.kind !== KINDS[3]});
      text.addEventListener("change", () => set(changeRule(table, rank, {text: text.value})));
      const up = button("↑", `Move rule ${rank} up`, () => set(moveRule(table, rank, rank - 1), [rank - 1, 0]));
      up.disabled = rank === 1;
      const down = button("↓", `Move rule ${rank} down`, () => set(moveRule(table, rank, rank + 1), [rank + 1, 1]));
      down.disabled = rank === table.rules.length;
      const remove = button("Remove", `Remove rule ${rank}`, () => set(removeRule(table, rank)));
      remove.disabled = table.rules.length === 1;
      return element("tr", {}, element("td", {textContent: String(rank)}), element("td", {}, pattern),
                     element("td", {}, kind), element("td", {}, text), element("td", {}, up, down, remove));
    }));
    definitions.replaceChildren(...table.definitions.map(([name, p]) => {
      const input = element("input", {value: p, spellcheck: false, ariaLabel: `Definition of ${name}`});
      input.addEventListener("change", () => set(changeDefinition(table, name, input.value)));
      return element("li", {}, element("code", {textContent: `{${name}}`}), " ", input);
    }));
    if (focus) rows.children[focus[0] - 1]?.querySelectorAll("button")[focus[1]]?.focus();
    dialog.querySelector(".back").disabled = isTeaching(table);
  }

  dialog.querySelector(".add").addEventListener("click", () =>
    set(addRule(table, table.rules.length, {pattern: "\"NEW\"", kind: KINDS[3], text: "A new phrase"})));
  dialog.querySelector(".back").addEventListener("click", () => set(lolex.table()));
  dialog.querySelector(".close").addEventListener("click", () => dialog.close());
  opener.addEventListener("click", () => {
    draw();
    dialog.showModal();
    scan();
  });
  // For scripts and tests: the table the editor holds.
  return {table: () => table};
}
