// What the browser benches share: their options (--name value, with a
// fallback when not given), a sleep, and the page's sign that its first
// menu is whole on the canvas.
'use strict';

const args = process.argv.slice(2);

function option(name, fallback) {
  const i = args.indexOf('--' + name);
  return i >= 0 ? args[i + 1] : fallback;
}

const sleep = ms => new Promise(r => setTimeout(r, ms));

// Evaluated in the page: the program has drawn and its menu's last line,
// "Q) Quit", is in the cells.
const menuShown = () => window.kvirbel && kvirbel.firstDraw !== null && kvirbel.screenText().includes('Q) Quit');

module.exports = { option, sleep, menuShown };
