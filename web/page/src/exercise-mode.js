// SPDX-License-Identifier: MIT
// The exercise mode on the page: what it hides (the narration, the
// explanation: the token's words, the automaton, the tokens' colours and
// the rule table's marks) made invisible, and in the explanation's place
// the question of the next match from the cursor, which rule makes it and
// how many bytes it takes, checked against the page's own scan under the
// Rules editor's table (exercise.js's checking).
//
// Interface:
//   createExercise({button, panel, hides, lolex, table}) -> {start(hidden), stop(), hidden()}:
//     `button` starts and ends it; `panel` holds the question (.ask, .rank, .length, .check,
//     .next, .end, .result); `hides` maps each of HIDDEN to the elements it hides; `lolex` is
//     window.lolex (input(), tokens(), caret(), moveCaret()); table() the Rules editor's table.
//     hidden() is what the exercise hides, or null where none runs.
import {HIDDEN, nextMatch, checkAnswer} from "./exercise.js";

export function createExercise({button, panel, hides, lolex, table}) {
  let hidden = null, asked = 0;
  const $ = (s) => panel.querySelector(s);
  const result = $(".result");

  function ask() {
    const at = lolex.caret();
    $(".ask").textContent = `The next match from the cursor (byte ${at.toLocaleString("en")}): which rule makes it, ` +
      "and how many bytes does it take?";
    result.textContent = "";
    delete panel.dataset.right;
  }

  async function match() {
    const t = table();
    return {match: nextMatch(await lolex.tokens(lolex.input(), {table: t}), lolex.caret()), t};
  }

  function show(list) {
    hidden = list;
    for (const what of HIDDEN) {
      for (const e of hides[what]) e.style.visibility = list?.includes(what) ? "hidden" : "";
    }
    if (list) document.body.dataset.exercise = list.join(" "); else delete document.body.dataset.exercise;
    panel.hidden = !list;
    button.setAttribute("aria-pressed", String(Boolean(list)));
    if (list) ask();
  }

  $(".check").addEventListener("click", async () => {
    const n = ++asked;
    const answer = {rank: Number($(".rank").value), length: Number($(".length").value)};
    try {
      const {match: m, t} = await match();
      if (n !== asked) return;
      const {right, words} = checkAnswer(m, answer, t);
      result.textContent = words;
      panel.dataset.right = String(right);
    } catch (e) {
      if (n === asked) result.textContent = e.message;
    }
  });
  $(".next").addEventListener("click", async () => {
    const {match: m} = await match();
    if (m) lolex.moveCaret(m.start + m.length);
    ask();
  });
  $(".end").addEventListener("click", () => show(null));
  button.addEventListener("click", () => show(hidden ? null : [...HIDDEN]));
  return {start: (list) => show(list), stop: () => show(null), hidden: () => hidden};
}
