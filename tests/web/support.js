// The browser tests' shared support: the test's arguments, the skip when
// the driver, the web build or the browser is missing, and the helpers of
// several families: waiting in the page, its text and its notice, playing
// a game up to its hall of fame, and the tables stored and loaded.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [testName, webDir, simPath] = process.argv.slice(2);
const SKIP = 77;

let driver;
try {
  driver = require('./driver.js');
} catch (e) {
  console.log('skipped: the test driver is not installed (npm ci in tests/web): ' + e.message);
  process.exit(SKIP);
}
// A runner of another engine (engines_test.js) names it in KV_ENGINE and
// checks for its browser itself.
const otherEngine = process.env.KV_ENGINE;
if (!webDir || !fs.existsSync(path.join(webDir, 'kvirbel.wasm')) || (!otherEngine && !driver.chromiumPath())) {
  console.log('skipped: no web build in ' + webDir + (otherEngine ? '' : ' or no chromium'));
  process.exit(SKIP);
}

const sleep = ms => new Promise(r => setTimeout(r, ms));

// Waits until fn(arg) holds in the page; helpers' source is defined there
// first.
async function until(page, fn, arg, what, timeout = 10000, helpers) {
  try {
    if (helpers) await page.evaluate(helpers + '; window.playfieldBrick = playfieldBrick;');
    await page.waitForFunction(fn, { timeout, polling: 20 }, arg);
  } catch (e) {
    if (e.name === 'TimeoutError') throw new Error('timed out waiting for ' + what);
    throw new Error('failed waiting for ' + what + ': ' + e.message);
  }
}

// Loads a table (by default one in which every score is below 0, so that
// a game quit at once earns a place) through the page's Scores box,
// answering its question.
async function loadTable(page, name, table = belowZero) {
  await chooseTableFile(page, name, table);
  await (await page.waitForSelector('#notice button.load-table', { timeout: 10000 })).click();
  await untilNotice(page, 'Loaded ' + name);
}

// Chooses a file of the bytes, under the name, in the Scores box.
async function chooseTableFile(page, name, bytes) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-')), name);
  fs.writeFileSync(file, bytes);
  await (await page.$('#score-files')).uploadFile(file);
}

// The 60 bytes of a table of five [name, score] entries (names in latin1,
// which is code page 437 for ASCII).
function tableBytes(entries) {
  const table = Buffer.alloc(60);
  entries.forEach(([name, score], i) => {
    table.write(name, i * 12, 'latin1');
    table.writeInt16LE(score, i * 12 + 10);
  });
  return table;
}

const belowZero = tableBytes(Array(5).fill(['empty', -1]));

// From the menu: starts the game of menuKey, quits it at once and, when a
// name is given, enters it (through enter, which must press Enter); returns
// the hall of fame's text.
async function quitAndName(page, menuKey, name, enter) {
  await page.keyboard.press(menuKey);
  await untilText(page, 'Press any key to start', 'the game screen');
  await page.keyboard.press('Enter');
  await untilText(page, 'Press any key to start', 'the game to start', false);
  await page.keyboard.press('q');
  await untilText(page, 'Quit game? (Y/N)', 'the quit question');
  await page.keyboard.press('y');
  if (name !== null) {
    await untilText(page, 'Please enter your name:', 'the name to be asked');
    await page.keyboard.type(name);
    if (enter) return enter();
    await page.keyboard.press('Enter');
  }
  await untilText(page, 'Hall Of Fame', 'the hall of fame');
  return page.evaluate(() => kvirbel.screenText());
}

// The page's stored records, read straight from IndexedDB: key -> the
// contents' bytes (null for a record without contents).
function storedRecords(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const req = indexedDB.open('/kvirbel');
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const db = req.result, out = {};
      if (!db.objectStoreNames.contains('FILE_DATA')) return resolve(out);
      const cursor = db.transaction('FILE_DATA').objectStore('FILE_DATA').openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) {
          db.close();
          return resolve(out);
        }
        out[c.key] = c.value.contents ? Array.from(c.value.contents) : null;
        c.continue();
      };
    };
  }));
}

// The five names of a table's bytes.
function tableNames(bytes) {
  assert.ok(bytes && bytes.length === 60, 'a stored table of 60 bytes');
  const b = Buffer.from(bytes);
  return [0, 1, 2, 3, 4].map(i => b.toString('latin1', i * 12, i * 12 + 10).split('\0')[0]);
}

// Waits until the page's notice holds text.
function untilNotice(page, text) {
  return until(page, t => {
    const box = document.getElementById('notice');
    return box !== null && box.offsetParent !== null && box.textContent.includes(t);
  }, text, 'the notice "' + text + '"');
}

// Waits until the cell store shows text (or no longer shows it); the
// program may still be loading (a failed evaluation would end the wait).
function untilText(page, text, what, present = true) {
  return until(page, ([t, p]) => window.kvirbel && kvirbel.firstDraw !== null &&
                                 kvirbel.screenText().includes(t) === p, [text, present], what);
}

// The leftmost column of the full blocks inside the playfield (above its
// bottom border, between its side borders), or null when it holds none.
function playfieldBrick(cells) {
  const at = (x, y) => cells[(y * 80 + x) * 2];
  for (let y = 1; y < 24; y++) {
    const row = Array.from({ length: 80 }, (_, x) => String.fromCharCode(at(x, y))).join('');
    const border = /\+-{10,}\+/.exec(row);
    if (!border) continue;
    let min = null;
    for (let r = 0; r < y; r++)
      for (let x = border.index + 1; x < border.index + border[0].length - 1; x++)
        if (at(x, r) === 219 && (min === null || x < min)) min = x;
    return min;
  }
  return null;
}

const playfieldBrickSource = playfieldBrick.toString();

module.exports = {
  testName, webDir, simPath, driver, SKIP,
  sleep, until, loadTable, chooseTableFile, tableBytes, belowZero, quitAndName,
  storedRecords, tableNames, untilNotice, untilText, playfieldBrickSource,
};
