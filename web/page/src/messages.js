// SPDX-License-Identifier: MIT
// Messages that stay: the page's one place for what it has to tell (a link
// that cannot be read, a program too large to keep, a link copied, a
// scanner started again). Each message has a subject, its key: a new
// message of a subject takes the place of the one before, and a message
// stays until the user dismisses it, acts on it, or the page takes it back.
const place = () => document.getElementById("messages");

// Shows `text` as the message of subject `key`, with a button for each
// of `actions` ({label, act}): choosing one does it and takes the message
// back.
export function say(key, text, actions = []) {
  const list = place();
  let item = list.querySelector(`[data-key="${key}"]`);
  if (!item) {
    item = document.createElement("p");
    item.dataset.key = key;
    const words = document.createElement("span");
    const buttons = document.createElement("span");
    buttons.className = "actions";
    const dismiss = document.createElement("button");
    dismiss.type = "button";
    dismiss.className = "dismiss";
    dismiss.textContent = "×";
    dismiss.setAttribute("aria-label", "Dismiss this message");
    dismiss.addEventListener("click", () => item.remove());
    item.append(words, buttons, dismiss);
    list.append(item);
  }
  item.firstChild.textContent = text;
  item.children[1].replaceChildren(...actions.map(({label, act}) => {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = label;
    button.addEventListener("click", () => { item.remove(); act(); });
    return button;
  }));
}

// Takes back the message of subject `key`, if one is shown.
export function unsay(key) {
  place().querySelector(`[data-key="${key}"]`)?.remove();
}

// The message of subject `key`, or "".
export function shown(key) {
  return place().querySelector(`[data-key="${key}"]`)?.firstChild.textContent ?? "";
}
