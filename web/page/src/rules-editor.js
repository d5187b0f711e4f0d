// SPDX-License-Identifier: MIT
// The Rules editor, a dialog over the page: the teaching table's
// definitions and its rows in rank order, each a flex pattern, what it
// reports and, for a keyword phrase, its description; a row moved, added
// or removed, a pattern changed; the program scanned with the edited
// table (lolex.tokens(input, {table})) and the first token where it parts
// from lolex's said in words, the edited table's narration beside lolex's
// with the first byte where they differ marked in both (compare.js's
// marks); back to the real table in one step. The edits are
// table-edits.js's.
import {moveRule, changeRule, changePattern, addRule, removeRule, changeDefinition, isTeaching, firstFault, firstDifference,
  firstByteDiffering, differenceInWords} from "./table-edits.js";
import {KINDS} from "./tokens.js";
import {createNarration, showOutput} from "./narration.js";
import {compareMarks, markDifference} from "./compare.js";

const element = (tag, props = {}, ...children) => {
  const e = Object.assign(document.createElement(tag), props);
  e.append(...children);
  return e;
};
const button = (text, label, onclick) => element("button", {type: "button", textContent: text, onclick,
                                                            ...(label ? {ariaLabel: label} : {})});

// `dialog` is the editor's dialog, `opener` the button that opens it,
// `lolex` window.lolex (table(), tokens(), narrate(), input()).
// Returns {table(), use(table), edited()}: the table it holds; the table
// to hold (null for the real one); that table where it is edited, or null.
export function createRulesEditor({dialog, opener, lolex}) {
  let table = lolex.table();
  let asked = 0;
  const rows = dialog.querySelector("tbody");
  const definitions = dialog.querySelector(".definitions");
  const says = dialog.querySelector(".says");
  const narrations = [["lolex's narration", ".lolex-narration"], ["The edited table's narration", ".edited-narration"]]
    .map(([label, at]) => createNarration(dialog.querySelector(at), {label, extensions: [compareMarks]}));

  function showNarrations(outputs) {
    outputs.forEach((out, k) => showOutput(narrations[k], out));
    const mark = firstByteDiffering(...outputs);
    markDifference(narrations.map((v, k) => [v, outputs[k]]), mark);
    dialog.dataset.differs = String(mark);
  }

  async function scan() {
    const n = ++asked;
    const fault = firstFault(table);
    if (fault) { says.textContent = fault.message; return; }
    says.textContent = "Scanning…";
    try {
      const input = lolex.input();
      const [plain, edited, told, toldEdited] = await Promise.all([
        lolex.tokens(input), lolex.tokens(input, {table}), lolex.narrate(input), lolex.narrate(input, {table})]);
      if (n !== asked) return;
      says.textContent = differenceInWords(firstDifference(plain, edited), table);
      showNarrations([told, toldEdited]);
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
  return {
    table: () => table,
    use(next) {
      table = next ?? lolex.table();
      if (dialog.open) { draw(); scan(); }
    },
    edited: () => (isTeaching(table) ? null : table),
  };
}
