// SPDX-License-Identifier: MIT
// Time and promises under the test's control, for the tests of the page's
// logic: a clock whose timers fire only when it is advanced, and what a
// promise has come to so far.

// A clock that moves only when told: timers fire at advance().
export function clock() {
  let now = 0, next = 1;
  const timers = new Map();
  return {
    setTimeout: (fn, ms) => { timers.set(next, {fn, at: now + ms}); return next++; },
    clearTimeout: (id) => { timers.delete(id); },
    advance(ms) {
      now += ms;
      for (const [id, t] of [...timers].sort((a, b) => a[1].at - b[1].at)) {
        if (t.at <= now && timers.has(id)) { timers.delete(id); t.fn(); }
      }
    },
    pending: () => [...timers.values()].map((t) => t.at - now),
  };
}

// What `promise` has come to: {state: "waiting", "resolved" (value) or "rejected" (error)}.
export const outcome = (promise) => {
  const seen = {state: "waiting"};
  promise.then((value) => Object.assign(seen, {state: "resolved", value}),
               (error) => Object.assign(seen, {state: "rejected", error}));
  return seen;
};
// After every promise that can go on now has.
export const settle = () => new Promise((resolve) => setImmediate(resolve));


// Lets the promises waiting go on until `check()` holds (bounded: a check
// that never holds fails, it does not hang).
export async function until(check, what) {
  for (let i = 0; i < 1000 && !check(); i++) await settle();
  if (!check()) throw new Error(`never came: ${what}`);
}
