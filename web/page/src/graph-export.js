// SPDX-License-Identifier: MIT
// The graph drawn (graph.js), as a file to put on a slide: an SVG that
// stands alone, drawn as the page draws it (the page's colours and marks
// written into it), at the size that Graphviz laid it out; and a PNG of
// that SVG, of the same size.
//
// Interface:
//   graphSvg(container) -> the SVG's text, or null where nothing is drawn.
//   graphPng(container) -> Promise of a PNG Blob of that SVG (null: none).
const SVG_NS = "http://www.w3.org/2000/svg";
// What the page's style sheet gives the drawing, written on each shape.
const DRAWN = ["fill", "stroke", "stroke-width", "stroke-dasharray", "opacity", "font-family", "font-size",
               "font-weight", "font-style"];
// What only the page's own buttons need.
const PAGE_ONLY = ["tabindex", "role", "aria-label", "aria-hidden"];

function standAlone(container) {
  const svg = container.querySelector("svg");
  if (!svg) return null;
  const copy = svg.cloneNode(true);
  const box = svg.viewBox.baseVal;
  copy.setAttribute("xmlns", SVG_NS);
  copy.setAttribute("width", String(Math.ceil(box.width)));
  copy.setAttribute("height", String(Math.ceil(box.height)));
  copy.removeAttribute("style");
  for (const name of PAGE_ONLY) copy.removeAttribute(name);
  const from = svg.querySelectorAll("*"), to = copy.querySelectorAll("*");
  from.forEach((element, i) => {
    const style = getComputedStyle(element);
    if (/^(path|polygon|polyline|ellipse|circle|rect|line|text)$/.test(element.localName)) {
      to[i].setAttribute("style", DRAWN.map((name) => `${name}:${style.getPropertyValue(name)}`).join(";"));
    }
    for (const name of PAGE_ONLY) to[i].removeAttribute(name);
  });
  return {copy, width: Math.ceil(box.width), height: Math.ceil(box.height)};
}

export function graphSvg(container) {
  const made = standAlone(container);
  return made && '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(made.copy);
}

export async function graphPng(container) {
  const made = standAlone(container);
  if (!made) return null;
  const image = new Image();
  image.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(new XMLSerializer().serializeToString(made.copy));
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = made.width;
  canvas.height = made.height;
  const context = canvas.getContext("2d");
  context.fillStyle = getComputedStyle(container).backgroundColor;  // the pane's: a picture with no holes
  context.fillRect(0, 0, made.width, made.height);
  context.drawImage(image, 0, 0, made.width, made.height);
  return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
}
