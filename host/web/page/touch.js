// Touch and gamepad: the on-screen keys, laid out beside or below the
// screen, the soft keyboard while a name is read, and a standard gamepad.

// The program offers its keys (its one key table) as it starts; each
// becomes a button that sends that key's very codes, again and again while
// held, at the PC keyboard's own rate: the AT keyboard's default
// typematic, 500 ms before the first repeat, then 10.9 keys a second. The
// keys show on a touch screen, elsewhere when asked for (the bar's Keys
// button). While the program reads a name, one more button opens the soft
// keyboard: a text field whose typing goes in key by key. A standard
// gamepad's d-pad and left stick are the arrows (repeating while held), A
// Enter, B Escape, Start p, Back q, Y y and X n, so a pad alone can play,
// quit a game and leave; a pad of another layout is told, not used. The
// page listens for gamepads only once the player has asked (the bar's
// Gamepad button), and polls them once one is connected.
const TYPEMATIC_DELAY_MS = 500;
const TYPEMATIC_PERIOD_MS = 1000 / 10.9;
const KEY_MIN = 44, KEY_MAX = 64, KEY_GAP = 6;  // CSS px: a finger needs 40 at least
const KEY_CAPS = { left: '\u2190', right: '\u2192', up: '\u2191', down: '\u2193', enter: '\u21b5',
                   escape: 'Esc', space: 'Spc', backspace: '\u232b' };
// Buttons of the standard gamepad mapping, or the left stick's direction
// (axis, sign), and the PC keys they are.
const PAD_KEYS = [[12, 'up', true, 1, -1], [13, 'down', true, 1, 1], [14, 'left', true, 0, -1],
                  [15, 'right', true, 0, 1], [0, 'enter', false], [1, 'escape', false], [9, 'p', false],
                  [8, 'q', false], [3, 'y', false], [2, 'n', false]];
const STICK_DEAD_ZONE = 0.5;  // of the stick's travel, before it counts as pushed

const touch = {
  keys: new Map(),  // PC key name -> {code, scan, label, made: whether it has its button}
  shown: false,
  asked: false,     // the player asked for the keys (or to hide them)
  reading: false,
  held: null,       // the button held and its repeat timer
  refit: false,     // a fit is due once the keys offered so far are in
  padsFollowed: false,  // listening for gamepads
  pads: 0,
  padState: new Map(),  // button index -> {down, next}
  padLines: [],         // the notice's lines about gamepads
  padsTold: new Set(),  // the pads of another layout told of, by id
};

function touchScreen() {
  return matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
}

// Sends the PC key name's codes to the program; after the end, any key
// plays again.
function pressKey(name) {
  const k = touch.keys.get(name);
  if (!k) return;
  resumeAudio();
  if (program.ended) return restart();
  if (name === 'enter') nameEnding();
  if (Module._kv_press && Module._kv_press(k.code, k.scan)) kvirbel.wake();
}

function releaseKey() {
  if (!touch.held) return;
  clearTimeout(touch.held.timer);
  touch.held.button.classList.remove('down');
  touch.held = null;
}

// Holds the button: its key now, then repeats until it is let go.
function holdKey(button, e) {
  e.preventDefault();
  releaseKey();
  try { button.setPointerCapture(e.pointerId); } catch (err) { /* a synthetic pointer */ }
  button.classList.add('down');
  const repeat = delay => setTimeout(() => {
    pressKey(button.dataset.key);
    touch.held.timer = repeat(TYPEMATIC_PERIOD_MS);
  }, delay);
  touch.held = { button, timer: repeat(TYPEMATIC_DELAY_MS) };
  pressKey(button.dataset.key);
}

// A key's accessible name: what it does, which holds the text on it (a
// word the label does not hold goes first: "Esc (Escape)"); a symbol's
// name is what it does alone.
function keyName(cap, label) {
  if (!/^[A-Za-z0-9]+$/.test(cap)) return label;
  const words = label.toLowerCase().split(/[^a-z0-9]+/);
  const c = cap.toLowerCase();
  if (c.length === 1 ? label.toLowerCase().startsWith(c) : words.includes(c)) return label;
  return cap + ' (' + label + ')';
}

function keyButton(name, label) {
  const cap = KEY_CAPS[name] || name.toUpperCase();
  const b = pageButton(cap, 'key');
  b.dataset.key = name;
  b.setAttribute('aria-label', keyName(cap, label));
  b.addEventListener('pointerdown', e => holdKey(b, e));
  for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) b.addEventListener(end, releaseKey);
  // A click without a pointer (a screen reader, the keyboard) presses once.
  b.addEventListener('click', e => { if (e.detail === 0) pressKey(name); });
  return b;
}

// Takes the key; its button is made once the keys show (at once on a
// touch screen, in one go after the program has offered them all), so a
// desk without them makes none.
function offerKey(name, label, code, scan) {
  // The program offers its keys just before it draws its first screen;
  // gamepads the player asked for are listened for after that screen is
  // out.
  if (touch.keys.size === 0 && padsChosen()) setTimeout(() => followPads(true), 0);
  touch.keys.set(name, { code, scan, label, made: false });
  if (!touch.shown || touch.refit) return;
  touch.refit = true;
  queueMicrotask(() => {
    touch.refit = false;
    makeButtons();
    fit();
  });
}

// Makes the buttons of the keys offered that have none yet.
function makeButtons() {
  for (const [name, k] of touch.keys) {
    if (k.made) continue;
    $('keys').insertBefore(keyButton(name, k.label), $('soft-button'));
    k.made = true;
  }
}

function showKeys(on) {
  touch.shown = on;
  placeSoftButton();
  if (on) makeButtons();
  $('keys').style.display = on ? 'grid' : 'none';
  $('keys-button').setAttribute('aria-pressed', String(on));
  releaseKey();
  fit();
}

// The safe area's insets (a notch, rounded corners), in CSS px.
function safeInsets() {
  const s = getComputedStyle($('safe-area'));
  return ['Top', 'Right', 'Bottom', 'Left'].map(side => parseFloat(s['padding' + side]) || 0);
}

// The keys laid out in the window beside or below the screen, whichever
// leaves the screen larger, with the largest keys that do not shrink it,
// neither in a room of its own nor beside the page's bands (bands CSS px
// high in all): {x, y, width, height} of the screen's room and the keys'
// grid.
function layKeys(rows, bands) {
  const [top, right, bottom, left] = safeInsets();
  const W = innerWidth - left - right, H = innerHeight - top - bottom;
  // Room for every key the program has, offered yet or not, and abc.
  const n = Math.max($('keys').children.length, PROGRAM_KEYS + 1);
  // Below the screen the keys fill rows across the window, beside it
  // columns down the window; room is the depth of those lines.
  const plan = (size, below) => {
    const cell = size + KEY_GAP;
    const perLine = Math.max(1, Math.floor(((below ? W : H) - KEY_GAP) / cell));
    const lines = Math.ceil(n / perLine);
    const room = lines * cell + KEY_GAP;
    const screen = below ? { x: left, y: top, width: W, height: H - room }
                         : { x: left, y: top, width: W - room, height: H };
    const grid = below ? { x: left, y: top + H - room, columns: perLine, width: W, height: room }
                       : { x: left + W - room, y: top, columns: lines, width: room, height: H };
    return { size, screen, grid, alone: canvasScale(screen.width, screen.height, rows),
             scale: canvasScale(screen.width, screen.height - bands, rows) };
  };
  let best = null;
  for (const below of [true, false]) {
    const least = plan(KEY_MIN, below);
    let chosen = least;
    for (let size = KEY_MAX; size > KEY_MIN; size -= 2) {
      const p = plan(size, below);
      if (p.scale >= least.scale * 0.999 && p.alone >= least.alone * 0.999) { chosen = p; break; }
    }
    if (!best || chosen.scale > best.scale) best = chosen;
  }
  return best;
}

// The room the screen may fill, in CSS px: the window less the safe
// area's insets (none on a desk) and, while they show, the keys, laid out
// for a room that holds bands CSS px of the page's bands too.
function screenArea(rows, bands) {
  if (!touch.shown) {
    const [top, right, bottom, left] = safeInsets();
    return { x: left, y: top, width: innerWidth - left - right, height: innerHeight - top - bottom };
  }
  const p = layKeys(rows, bands);
  const box = $('keys').style;
  box.left = p.grid.x + 'px';
  box.top = p.grid.y + 'px';
  box.width = p.grid.width + 'px';
  box.height = p.grid.height + 'px';
  box.gridTemplateColumns = 'repeat(' + p.grid.columns + ', ' + p.size + 'px)';
  box.gridAutoRows = p.size + 'px';
  box.gap = box.padding = KEY_GAP + 'px';
  return p.screen;
}

// The program starts or stops reading a name: the soft keyboard's button
// and its field show meanwhile, and the field lets go when the name is
// done.
function readingText(on) {
  touch.reading = !!on;
  // Only then is the field in the page (and told to screen readers).
  $('soft-field').hidden = !on;
  placeSoftButton();
  if (!on && document.activeElement === $('soft-field')) $('soft-field').blur();
}

// The abc button shows while a name is read: last among the keys while
// they show, and on a touch screen whose player hid them, on its own at
// the window's bottom right, so a name can still be typed.
function placeSoftButton() {
  const button = $('soft-button');
  const home = touch.shown ? $('keys') : document.body;
  if (button.parentNode !== home) home.appendChild(button);
  button.classList.toggle('alone', !touch.shown);
  const wanted = touch.reading && (touch.shown || touchScreen());
  button.style.visibility = wanted ? 'visible' : 'hidden';
}

// The field stays empty: what is typed into it goes to the program, and
// a deletion is Backspace, a line break Enter.
function softField() {
  const field = $('soft-field');
  field.addEventListener('keydown', e => {
    if (!['Enter', 'Escape', 'Backspace'].includes(e.key)) return;
    e.preventDefault();
    e.stopPropagation();
    sendDomKey(e.key);
  });
  field.addEventListener('beforeinput', e => {
    const kind = e.inputType;
    if (kind === 'insertText' && e.data) typeText(e.data);
    else if (kind === 'deleteContentBackward') sendDomKey('Backspace');
    else if (kind === 'insertLineBreak' || kind === 'insertParagraph') sendDomKey('Enter');
    else return;  // a composition ends in its text, taken below
    e.preventDefault();
  });
  field.addEventListener('compositionend', e => {
    if (e.data) typeText(e.data);
    field.value = '';
  });
  // Focused by the tap itself: iOS opens its keyboard only so.
  $('soft-button').addEventListener('click', () => field.focus());
}

// Whether the standard pad holds the button at index down, or its left
// stick pushed past the dead zone along axis in the sign's direction.
function padHolds(pad, index, axis, sign) {
  if (pad.buttons[index] && pad.buttons[index].pressed) return true;
  return axis !== undefined && pad.axes[axis] * sign > STICK_DEAD_ZONE;
}

// A pad of another layout than the standard one: its buttons mean nothing
// the page knows, so it is told once and left alone.
function tellOtherPad(pad) {
  if (touch.padsTold.has(pad.id)) return;
  touch.padsTold.add(pad.id);
  touch.padLines.push(tell('The gamepad "' + pad.id + '" has no standard layout, so its buttons cannot be ' +
                           'told apart: it is not used. A pad the browser knows (most USB and Bluetooth ' +
                           'pads) works.'));
}

// Polls the gamepads once a frame while one is connected: a button's key
// when it goes down, and a held d-pad's or stick's key again at the
// typematic rate.
function pollPads() {
  if (touch.pads === 0) return;
  const now = performance.now();
  const all = Array.from(navigator.getGamepads ? navigator.getGamepads() : []).filter(p => p);
  for (const p of all) if (p.mapping !== 'standard') tellOtherPad(p);
  const pads = all.filter(p => p.mapping === 'standard');
  for (const [index, name, repeats, axis, sign] of PAD_KEYS) {
    const down = pads.some(p => padHolds(p, index, axis, sign));
    const state = touch.padState.get(index) || { down: false, next: 0 };
    if (down && !state.down) {
      pressKey(name);
      state.next = now + TYPEMATIC_DELAY_MS;
    } else if (down && repeats && now >= state.next) {
      pressKey(name);
      state.next = Math.max(state.next + TYPEMATIC_PERIOD_MS, now);
    }
    state.down = down;
    touch.padState.set(index, state);
  }
  requestAnimationFrame(pollPads);
}

// A page that listens for gamepads makes the browser poll its devices for
// as long as it is open (about a point of a core in Chromium, the game's
// own cost again), so the page listens only once the player has asked with
// the bar's Gamepad button; the choice is kept for the next visits.
const PAD_CHOICE = 'kvirbel gamepad';

function padsChosen() {
  try { return localStorage.getItem(PAD_CHOICE) === 'on'; } catch (e) { return false; }
}

function padConnected(e) {
  if (e.gamepad && e.gamepad.mapping !== 'standard') tellOtherPad(e.gamepad);
  if (touch.pads++ === 0) requestAnimationFrame(pollPads);
}

function padGone() {
  touch.pads = Math.max(0, touch.pads - 1);
  if (touch.pads === 0) touch.padState.clear();
}

function followPads(on) {
  touch.padsFollowed = on;
  const follow = on ? window.addEventListener : window.removeEventListener;
  follow.call(window, 'gamepadconnected', padConnected);
  follow.call(window, 'gamepaddisconnected', padGone);
  if (!on) {
    touch.pads = 0;
    touch.padState.clear();
    for (const line of touch.padLines) untell(line);
    touch.padLines = [];
    touch.padsTold.clear();
  }
  $('pad-button').setAttribute('aria-pressed', String(on));
}

function choosePads() {
  const on = !touch.padsFollowed;
  followPads(on);
  try { localStorage.setItem(PAD_CHOICE, on ? 'on' : 'off'); } catch (err) { /* kept for this visit only */ }
  if (on)
    touch.padLines.push(tell('Gamepad: press one of its buttons. The d-pad or the left stick moves, A is Enter, ' +
                             'B is Escape, Start pauses, Back quits, Y and X answer yes and no.'));
  focusScreen();
}

// The soft keyboard, the bar's Keys and Gamepad buttons, the keys' own
// events, and the keys shown at once on a touch screen.
function startTouch() {
  softField();
  $('keys').addEventListener('contextmenu', e => e.preventDefault());
  canvas.addEventListener('contextmenu', e => e.preventDefault());
  $('pad-button').addEventListener('click', choosePads);
  $('keys-button').addEventListener('click', () => {
    touch.asked = true;
    showKeys(!touch.shown);
    focusScreen();
  });
  // A phone turned, or a touch screen plugged in: the keys follow, and
  // the page's controls are a finger's size.
  matchMedia('(pointer: coarse)').addEventListener('change', () => {
    document.documentElement.classList.toggle('touch', touchScreen());
    if (!touch.asked) showKeys(touchScreen());
  });
  document.documentElement.classList.toggle('touch', touchScreen());
  window.addEventListener('orientationchange', fit);
  // A key held while the tab goes away is let go: its repeats would only
  // fill the queue of a program that stands still meanwhile.
  document.addEventListener('visibilitychange', releaseKey);
  window.addEventListener('blur', releaseKey);
  showKeys(touchScreen());
}
