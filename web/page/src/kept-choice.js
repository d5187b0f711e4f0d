// SPDX-License-Identifier: MIT
// A choice of the page's made with a <select> and kept in this browser
// (localStorage), there again after a reload: the text size, the theme.
// apply(value) is told of the value now and after each change, changed()
// after each change only; where the browser keeps nothing, the choice lasts
// for this visit.
export function keptChoice(select, key, apply, changed = () => {}) {
  let kept = null;
  try { kept = localStorage.getItem(key); } catch { /* no storage here: the default */ }
  if ([...select.options].some((o) => o.value === kept)) select.value = kept;
  apply(select.value);
  select.addEventListener("change", () => {
    apply(select.value);
    changed();
    try { localStorage.setItem(key, select.value); } catch { /* kept for this visit only */ }
  });
}
