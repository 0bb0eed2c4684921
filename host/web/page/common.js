// The page's common ground, which every other part may use: the page's
// query (the test mode and its options), the element lookup, the page's
// buttons and the reload that plays again.
//
// The parts of host/web/page/ are joined, in the order of page_parts in
// host/web/CMakeLists.txt, into one function of the served page.js: they
// share its scope and nothing of them is global but what they set on
// window. Each part keeps its state in one object named after it, which
// only that part writes; the others may read it. A part's top level only
// declares: what runs at the page's start is start.js.

const params = new URLSearchParams(location.search);
const testMode = params.get('clock') === 'sim';
const $ = id => document.getElementById(id);

// A button of the page (not a game key), with the class the tests find
// it by.
function pageButton(text, className) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  button.className = className;
  return button;
}

function restart() { location.reload(); }
