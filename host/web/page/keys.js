// The keyboard's keys: a key the page's own controls do not take goes to
// the program as the DOM names it (host/web/keymap.cpp decodes it), and
// after the program's end any plain key, or a tap on the screen or the
// end's banner, plays again. Every key and click also allows sound.

const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);
const KEY_TEXT = 64;  // bytes for each of a key's two names, as UTF-8

const keys = {
  buffer: 0,  // the program's memory for a key's two names, once it is loaded
};

// The program is loaded: its memory for the keys is taken.
function keysLoaded() { keys.buffer = Module._malloc(2 * KEY_TEXT); }

// A key aimed at one of the page's own controls (its buttons, fields and
// links) is theirs, so they work from the keyboard.
function ownControl(target) {
  return target instanceof Element && target !== document.body &&
    target.closest('button, input, select, textarea, a, label, [contenteditable]') !== null;
}

// After the end any plain key plays again; the browser keeps the rest,
// Tab among them (it moves the focus).
function playAgainKey(e) {
  return !modifierKeys.has(e.key) && e.key !== 'Tab' && !/^F\d+$/.test(e.key) &&
    !e.ctrlKey && !e.altKey && !e.metaKey;
}

// Hands a DOM key (its key and code) to the program; true when the
// program takes it, and then wakes it.
function sendKey(key, code, ctrl, alt, meta) {
  stringToUTF8(key, keys.buffer, KEY_TEXT);
  stringToUTF8(code, keys.buffer + KEY_TEXT, KEY_TEXT);
  if (!Module._kv_key(keys.buffer, keys.buffer + KEY_TEXT, ctrl, alt, meta)) return false;
  kvirbel.wake();
  return true;
}

// The player's Enter (a key or a tap) while the program reads a name ends
// its dialog: the moment to ask the browser to keep the tables.
function nameEnding() {
  if (touch.reading) askPersist();
}

// Feeds typed text to the program one character at a time, as the keys
// that type them.
function typeText(text) {
  for (const ch of text) sendDomKey(ch);
}

function sendDomKey(key) {
  if (!keys.buffer || program.ended) return;
  if (key === 'Enter') nameEnding();
  sendKey(key, '', false, false, false);
}

// The page's keys and clicks, listened for on the whole window (keys
// before any element sees them).
function startKeys() {
  window.addEventListener('keydown', e => {
    if (ownControl(e.target)) return;
    resumeAudio();
    if (program.ended) {
      if (playAgainKey(e)) {
        e.preventDefault();
        restart();
      }
      return;
    }
    if (!keys.buffer || e.isComposing) return;
    if (e.key === 'Enter') nameEnding();
    if (sendKey(e.key, e.code, e.ctrlKey, e.altKey, e.metaKey)) e.preventDefault();
  }, true);
  window.addEventListener('pointerdown', e => {
    resumeAudio();
    if (program.ended && (e.target === canvas || $('again').contains(e.target))) restart();
  });
}
