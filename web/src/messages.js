// SPDX-License-Identifier: MIT
// Messages that stay: the page's one place for what it has to tell (a link
// that cannot be read, a program too large to keep, a link copied, a
// scanner started again). Each message has a subject, its key: a new
// message of a subject takes the place of the one before, and a message
// stays until the user dismisses it or the page takes it back.
const place = () => document.getElementById("messages");

// Shows `text` as the message of subject `key`.
export function say(key, text) {
  const list = place();
  let item = list.querySelector(`[data-key="${key}"]`);
  if (!item) {
    item = document.createElement("p");
    item.dataset.key = key;
    const words = document.createElement("span");
    const dismiss = document.createElement("button");
    dismiss.type = "button";
    dismiss.className = "dismiss";
    dismiss.textContent = "×";
    dismiss.setAttribute("aria-label", "Dismiss this message");
    dismiss.addEventListener("click", () => item.remove());
    item.append(words, dismiss);
    list.append(item);
  }
  item.firstChild.textContent = text;
}

// Takes back the message of subject `key`, if one is shown.
export function unsay(key) {
  place().querySelector(`[data-key="${key}"]`)?.remove();
}

// The message of subject `key`, or "".
export function shown(key) {
  return place().querySelector(`[data-key="${key}"]`)?.firstChild.textContent ?? "";
}
