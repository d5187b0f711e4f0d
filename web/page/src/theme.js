// SPDX-License-Identifier: MIT
// The Theme control: the page light or dark as the system is (the default),
// or light or dark whatever the system is, as a projector in a lit room
// needs. page.css gives every colour for both; the root's data-theme picks
// one. The choice is kept in this browser.
import {keptChoice} from "./kept-choice.js";

// `select`'s options: "" (the system's), "light" and "dark".
export function themeControl(select) {
  keptChoice(select, "lolex.theme", (theme) => {
    if (theme) document.documentElement.dataset.theme = theme;
    else delete document.documentElement.dataset.theme;
  });
}
