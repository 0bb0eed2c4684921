// The screen for screen readers: a text of the screen, kept in the page's
// accessibility tree and hidden from the eye, made from the cells at most
// four times a second; and a polite live region that says, once each,
// what a box opening on the screen holds (the menu's choices, a question,
// the name prompt, the hall of fame). The text holds what a player reads:
// the box shown, the status panel, the menu's and the goodbye screen's
// lines of text; it leaves out row 25 (the credits ticker) and every
// picture, by the place each screen has them.

const MIRROR_MS = 250;     // the text is made anew at most this often
const BOX_ATTR = 0x0b;     // a dialog's frame: light cyan on black
const FRAME_ATTR = 0x0d;   // a playfield's sides: light magenta on black

// Each screen: how it is known (a playfield side at column, row 3, or a
// line of its box) and the rectangles of text it shows beside its
// pictures: [column, row, width, height], 1-based.
const SCREENS = [
  { name: 'Sumble', side: 46, texts: [[70, 11, 11, 5]] },
  { name: 'Stackle', side: 38, texts: [[66, 10, 11, 5]] },
  { name: 'Crazle', side: 39, texts: [[3, 10, 11, 5]] },
  { name: 'Main menu', boxLine: '1) Sumble', texts: [[17, 22, 64, 1]] },
  { name: 'Goodbye', boxLine: 'Good Bye', texts: [[71, 24, 10, 1]] },
];
const ROW_TEXT = 256;  // bytes for one row's text in UTF-8

const mirror = {
  timer: 0,
  last: -Infinity,  // when the text was last made
  buffer: 0,        // the program's memory for a row's text
  shown: '',        // the text in the page now
  box: null,        // the box last told of: its place and first line
};

const utf8 = new TextDecoder();

// Whether the cell at column x, row y holds the character ch in attr.
function isFrame(cells, x, y, ch, attr) {
  const i = ((y - 1) * 80 + (x - 1)) * 2;
  return cells[i] === ch.charCodeAt(0) && cells[i + 1] === attr;
}

// The framed box of a dialog on the screen (its corners "+", its edges
// "-" and "|" in the dialog's colours): {x, y, w, h}, or null.
function findBox(cells) {
  for (let y = 1; y < 24; y++)
    for (let x = 1; x < 79; x++) {
      if (!isFrame(cells, x, y, '+', BOX_ATTR) || !isFrame(cells, x + 1, y, '-', BOX_ATTR)) continue;
      let w = 2;
      while (x + w - 1 <= 80 && isFrame(cells, x + w - 1, y, '-', BOX_ATTR)) w++;
      if (!isFrame(cells, x + w - 1, y, '+', BOX_ATTR)) continue;
      let h = 2;
      while (y + h - 1 <= 24 && isFrame(cells, x, y + h - 1, '|', BOX_ATTR)) h++;
      if (h > 2 && isFrame(cells, x, y + h - 1, '+', BOX_ATTR) && isFrame(cells, x + w - 1, y + h - 1, '+', BOX_ATTR))
        return { x, y, w, h };
    }
  return null;
}

// The glyphs of w cells of row y from column x on.
function cellText(x, y, w) {
  if (!mirror.buffer) mirror.buffer = Module._malloc(ROW_TEXT);
  const n = Module._kv_row_text(y, x, w, mirror.buffer, ROW_TEXT);
  return utf8.decode(HEAPU8.subarray(mirror.buffer, mirror.buffer + n));
}

// A line as a reader should hear it: no dotted leaders, no rules of
// dashes and equals signs around a title, one space between words.
function readable(line) {
  return line.replace(/(?: ?\.){3,} ?/g, ' ').replace(/ \.\. /g, ': ').replace(/^[-= ]{3,}|[-= ]{3,}$/g, '')
    .replace(/\s+/g, ' ').trim();
}

// The non-blank lines of the rectangle, readable.
function rectLines([x, y, w, h]) {
  const lines = [];
  for (let r = y; r < y + h; r++) {
    const line = readable(cellText(x, r, w));
    if (line) lines.push(line);
  }
  return lines;
}

// The box's lines inside its frame.
function boxLines(box) { return rectLines([box.x + 2, box.y + 1, box.w - 4, box.h - 2]); }

// Which screen this is, by its playfield or by its box.
function whichScreen(cells, lines) {
  return SCREENS.find(s => (s.side && isFrame(cells, s.side, 3, '|', FRAME_ATTR)) ||
                           (s.boxLine && lines.includes(s.boxLine))) || null;
}

// The screen as text now: {lines, box: the box's key or null, boxText}.
function screenLines() {
  const base = Module._kv_cells();
  const cells = HEAPU8.subarray(base, base + 80 * 25 * 2);
  const box = findBox(cells);
  const inBox = box ? boxLines(box) : [];
  const screen = whichScreen(cells, inBox);
  let lines = screen ? [screen.name] : [];
  if (screen) for (const rect of screen.texts) lines = lines.concat(rectLines(rect));
  lines = lines.concat(inBox);
  const key = box && [box.x, box.y, box.w, box.h, inBox[0]].join(' ');
  return { lines, key, inBox };
}

// Makes the text anew from the cells and, when a box has opened, says it.
function updateMirror() {
  mirror.timer = 0;
  mirror.last = performance.now();
  if (!program.loaded) return;
  const now = screenLines();
  const text = now.lines.join('\n');
  if (text !== mirror.shown) {
    mirror.shown = text;
    $('mirror').replaceChildren(...now.lines.map(lineElement));
  }
  if (now.key !== mirror.box) {
    mirror.box = now.key;
    if (now.key) $('announce').replaceChildren(...now.inBox.map(lineElement));
  }
}

function lineElement(text) {
  const p = document.createElement('p');
  p.textContent = text;
  return p;
}

// A frame was drawn: the text is made anew now if the last is MIRROR_MS
// old, else MIRROR_MS after the last. Made at once within the frame, it
// wakes the page no more often than the frames do.
function mirrorDue() {
  if (mirror.timer) return;
  const wait = mirror.last + MIRROR_MS - performance.now();
  if (wait <= 0) updateMirror();
  else mirror.timer = setTimeout(updateMirror, wait);
}
