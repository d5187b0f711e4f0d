// SPDX-License-Identifier: MIT
// The text-size control: how large the panes and the explanation are drawn
// (page.css's --text-scale), for a class reading them at a projector. The
// choice is kept in this browser and is there again after a reload.
import {keptChoice} from "./kept-choice.js";

// `select`'s options are the scales; changed() is told after a change, so
// that the panes measure their lines again.
export function textSizeControl(select, changed) {
  keptChoice(select, "lolex.text-size",
    (scale) => document.documentElement.style.setProperty("--text-scale", scale), changed);
}
