// SPDX-License-Identifier: MIT
// The Menu button of a narrow screen: it opens and closes the toolbar's
// controls used less often (page.css shows them in the toolbar itself on a
// wide screen, where the button is not shown). Escape, or a press outside
// the menu, closes it.
export function menuButton(button, menu) {
  const set = (open) => {
    button.setAttribute("aria-expanded", String(open));
    menu.classList.toggle("open", open);
  };
  button.addEventListener("click", () => set(!menu.classList.contains("open")));
  menu.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || !menu.classList.contains("open")) return;
    set(false);
    button.focus();
  });
  addEventListener("pointerdown", (event) => {
    if (!menu.contains(event.target) && !button.contains(event.target)) set(false);
  }, true);
}
