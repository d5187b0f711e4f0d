// SPDX-License-Identifier: MIT
// The text-size control: how large the panes and the explanation are drawn
// (page.css's --text-scale), for a class reading them at a projector. The
// choice is kept in this browser and is there again after a reload.
const KEY = "lolex.text-size";

// `select`'s options are the scales; changed() is told after a change, so
// that the panes measure their lines again.
export function textSizeControl(select, changed) {
  const apply = () => document.documentElement.style.setProperty("--text-scale", select.value);
  let kept = null;
  try { kept = localStorage.getItem(KEY); } catch { /* no storage here: the default size */ }
  if ([...select.options].some((o) => o.value === kept)) select.value = kept;
  apply();
  select.addEventListener("change", () => {
    apply();
    changed();
    try { localStorage.setItem(KEY, select.value); } catch { /* kept for this visit only */ }
  });
}
