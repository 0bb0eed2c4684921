// The browser edition's tests, in headless chromium:
//   screens  the test mode's canvas equals, pixel for pixel, the simulator's
//            screens drawn here in the VGA font, and its port writes equal
//            the simulator's;
//   play     in real time a player starts Stackle, moves, pauses, opens
//            help, quits and enters a name that is still there after a reload;
//   hidden   while the tab is hidden the clock stands still and the
//            speaker is silent;
//   audio    the menu tune's first notes reach the audio graph at their
//            frequencies, ticks and times;
//   keys     any keyboard layout gives the menu's digits, a name takes what
//            the keys type, and the browser and the page's own controls
//            keep their keys;
//   pixels   whole device pixels per VGA pixel where they fit, and the
//            screenshot shows what the canvas holds;
//   load     a page opened as a file, or whose program cannot be fetched,
//            says why in its error box;
//   quiet    a normal session, quit through the menu, logs no warning or
//            error and keeps no audio log.
//   tabs     two tabs saving different tables keep both, and each sees the
//            other's entry in its next hall of fame;
//   reload   a reload at the moment the report is drawn keeps the name;
//   refusal  storage the browser refuses, or a full quota, is told in the
//            page's notice, the game goes on and nothing stored is harmed;
//   damaged  a stored record that is no table, or longer than one, is set
//            aside with a notice and a button that removes it; the other
//            tables still load.
//   renamed  a download the browser renamed loads as its table after the
//            player has seen it and agreed, and the table it replaced can
//            be put back once;
//   garbage  files that are no table are refused, saying why, and nothing
//            stored changes.
//   offline  a reload with the server stopped shows the menu and plays;
//   update   a new build reaches the page whole, script and wasm together,
//            never one without the other, however it is put on the server;
//   copies   copies at two paths of one site keep their own caches;
//   bypass   a test-mode URL neither installs the worker nor is served
//            from its cache;
//   silent   the sound switched off lets the audio device go after the
//            quiet spell, and switched on again the tune sounds;
//   touch    touch alone plays Stackle on a phone and sets up a double-wide
//            Crazle with the on-screen keys;
//   touchfit the on-screen keys, all of them, big enough and beside the
//            screen upright and turned, and only asked for on a desk;
//   softkeys the soft keyboard's button while a name is read, its field
//            typing into the name;
//   gamepad  a standard gamepad's buttons and d-pad, listened for once the
//            player asks and polled once connected; the choice is kept.
// Usage: node web_test.js TEST WEB_DIR KVIRBEL_SIM. Exit status 0 passed,
// 1 failed, 77 skipped (no web build or no browser).
'use strict';

const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const [testName, webDir, simPath] = process.argv.slice(2);
const SKIP = 77;
const FONT_DIR = process.env.KV_FONT_DIR || '/usr/share/consolefonts';
const TICK_MS = 65536 * 1000 / 1193180;

let driver;
try {
  driver = require('./driver.js');
} catch (e) {
  console.log('skipped: the test driver is not installed (npm ci in tests/web): ' + e.message);
  process.exit(SKIP);
}
if (!webDir || !fs.existsSync(path.join(webDir, 'kvirbel.wasm')) || !driver.chromiumPath()) {
  console.log('skipped: no web build in ' + webDir + ' or no chromium');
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

// ---- the reference renderer -------------------------------------------------

// Reads an 8x16 PSF (version 1) font: its bitmaps, the glyph each character
// heads in the Unicode table, and a glyph each character is listed under.
function readFont(name) {
  const b = zlib.gunzipSync(fs.readFileSync(path.join(FONT_DIR, name + '.psf.gz')));
  assert.ok(b[0] === 0x36 && b[1] === 0x04 && b[3] === 16, name + ' is not an 8x16 PSF font');
  const count = b[2] & 1 ? 512 : 256;
  const own = new Map(), any = new Map();
  let pos = 4 + count * 16;
  for (let g = 0; g < count; g++) {
    let first = true, sequence = false;
    for (;;) {
      const u = b.readUInt16LE(pos);
      pos += 2;
      if (u === 0xFFFF) break;
      if (u === 0xFFFE) sequence = true;
      if (sequence) continue;
      if (first && !own.has(u)) own.set(u, g);
      if (!any.has(u)) any.set(u, g);
      first = false;
    }
  }
  return { bitmap: g => b.subarray(4 + g * 16, 4 + g * 16 + 16), own, any };
}

const fonts = ['Uni2-VGA16', 'FullGreek-VGA16'].map(readFont);
const sameLook = new Map([[0x25BA, 0x25B6], [0x25C4, 0x25C0]]);

// The 16 rows of the glyph for character u.
function glyphRows(u) {
  const tries = [[u, 'own'], [u, 'any'], [sameLook.get(u), 'own']];
  for (const [c, table] of tries)
    for (const f of fonts)
      if (c !== undefined && f[table].has(c)) return f.bitmap(f[table].get(c));
  throw new Error('no glyph for U+' + u.toString(16));
}

const PALETTE = ['000000', '0000aa', '00aa00', '00aaaa', 'aa0000', 'aa00aa', 'aa5500', 'aaaaaa',
                 '555555', '5555ff', '55ff55', '55ffff', 'ff5555', 'ff55ff', 'ffff55', 'ffffff']
  .map(h => [0, 2, 4].map(i => parseInt(h.substr(i, 2), 16)));

// Draws a screen of the simulator (25 lines of text, 25 lines of
// attributes) as the VGA shows it: 720x400 RGBA.
function render(textLines, attrLines) {
  const px = Buffer.alloc(720 * 400 * 4);
  for (let y = 0; y < 25; y++) {
    const chars = Array.from(textLines[y]);
    assert.strictEqual(chars.length, 80, 'line ' + y + ' of the simulator screen');
    for (let x = 0; x < 80; x++) {
      const u = chars[x].codePointAt(0);
      const attr = parseInt(attrLines[y].substr(x * 2, 2), 16);
      const fg = PALETTE[attr & 15], bg = PALETTE[(attr >> 4) & 7];
      const rows = glyphRows(u);
      const lineDrawing = isLineDrawingCode(chars[x]);
      for (let r = 0; r < 16; r++)
        for (let d = 0; d < 9; d++) {
          const on = d < 8 ? rows[r] & (0x80 >> d) : lineDrawing && rows[r] & 1;
          const c = on ? fg : bg;
          const i = ((y * 16 + r) * 720 + x * 9 + d) * 4;
          px[i] = c[0]; px[i + 1] = c[1]; px[i + 2] = c[2]; px[i + 3] = 255;
        }
    }
  }
  return px;
}

// The characters of codes 0xC0-0xDF, whose ninth dot column repeats the
// eighth: the lower half of the box-drawing block of code page 437.
const LINE_DRAWING = new Set(Array.from('└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀'));
function isLineDrawingCode(ch) { return LINE_DRAWING.has(ch); }

// The screens the simulator prints for ticks, keyed by tick.
function simScreens(keysFile, ticks, dir) {
  const args = ['--keys', keysFile, '--attrs', '--dir', dir];
  for (const t of ticks) args.push('--screen-at', String(t));
  const out = execFileSync(simPath, args, { encoding: 'utf8' }).split('\n');
  const screens = {};
  for (let i = 0; i < out.length; i++) {
    const m = /^screen tick=(\d+)$/.exec(out[i]);
    if (!m) continue;
    assert.strictEqual(out[i + 26], 'attrs tick=' + m[1]);
    screens[m[1]] = render(out.slice(i + 1, i + 26), out.slice(i + 27, i + 52));
  }
  return screens;
}

// Cells whose pixels differ, as "column,row" (1-based).
function differingCells(a, b) {
  const cells = new Set();
  for (let i = 0; i < a.length; i += 4)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
      const p = i / 4;
      cells.add((Math.floor((p % 720) / 9) + 1) + ',' + (Math.floor(p / 720 / 16) + 1));
    }
  return Array.from(cells);
}

// ---- the tests ----------------------------------------------------------------

const tests = {
  // The menu, each game, a confirm box, the hall of fame and the goodbye
  // screen, drawn by the page from the program's cells and here from the
  // simulator's text: the font, the ninth column, the colours and the cell
  // store must all agree.
  async screens(browser, server) {
    const ticks = [15, 80, 95, 120, 190, 340, 380, 430];
    const keys = path.join(__dirname, 'session.keys');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-'));
    const want = simScreens(keys, ticks, dir);
    const simPorts = execFileSync(simPath, ['--keys', keys, '--ports', '--dir', fs.mkdtempSync(dir + '-p')],
                                  { encoding: 'utf8' }).split('\n').filter(l => l.startsWith('port '));
    const page = await browser.newPage();
    await page.goto(server.url + '?clock=sim&keys=session.keys&shots=' + ticks.join(','));
    await until(page, () => window.kvirbel && kvirbel.done, null, 'the end of the scripted session', 60000);
    const done = await page.evaluate(() => kvirbel.done);
    assert.deepStrictEqual([done.status, done.aborted], [0, false], 'the program ended normally');
    for (const t of ticks) {
      const got = Buffer.from(await page.evaluate(t => kvirbel.shotBase64(t), t) || '', 'base64');
      assert.strictEqual(got.length, 720 * 400 * 4, 'the canvas was captured at tick ' + t);
      const bad = differingCells(got, want[t]);
      assert.deepStrictEqual(bad.slice(0, 10), [], 'cells that differ at tick ' + t + ' (' + bad.length + ')');
    }
    const pagePorts = await page.evaluate(() => kvirbel.ports);
    assert.ok(simPorts.length > 100, 'the session plays tunes');
    assert.deepStrictEqual(pagePorts, simPorts, 'port writes');
  },

  // A player's session in real time, with the hall of fame kept across a
  // reload. The loaded table's scores are all below 0, so that quitting at
  // once with 0 points earns a place and the name is asked.
  async play(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    const first = await page.evaluate(() => kvirbel.firstDraw);
    assert.ok(first < 1000, 'the menu appeared ' + first + ' ms after loading');

    await loadTable(page, 'stackle.dat');

    await page.keyboard.press('2');
    await untilText(page, 'Press any key to start', 'the Stackle screen');
    await page.keyboard.press('Enter');
    await until(page, () => playfieldBrick(kvirbel.cells()) !== null, null, 'the first brick',
                5000, playfieldBrickSource);
    const before = await page.evaluate(() => playfieldBrick(kvirbel.cells()));
    await page.keyboard.press('ArrowLeft');
    await until(page, x => playfieldBrick(kvirbel.cells()) < x, before, 'the brick to move left');

    for (const [key, text] of [['p', 'Paused'], ['h', 'The target of Stackle']]) {
      await page.keyboard.press(key);
      await untilText(page, text, 'the ' + key + ' key');
      await page.keyboard.press('x');
      await untilText(page, text, 'the box to close', false);
    }
    await page.keyboard.press('q');
    await untilText(page, 'Quit game? (Y/N)', 'the quit question');
    await page.keyboard.press('y');
    await untilText(page, 'Please enter your name:', 'the name to be asked');
    await page.keyboard.type('Ada');
    await page.keyboard.press('Enter');
    await untilText(page, 'Hall Of Fame', 'the hall of fame');
    await page.keyboard.press('x');
    await untilText(page, '1) Sumble', 'the menu again');

    await page.reload();
    await untilText(page, '1) Sumble', 'the menu after the reload');
    const stored = Buffer.from((await storedRecords(page))['/kvirbel/stackle.dat']);
    assert.strictEqual(stored.length, 60);
    assert.strictEqual(stored.toString('latin1', 0, 4), 'Ada\0', 'the first name stored');
    assert.strictEqual(stored.readInt16LE(10), 0, 'its score');
    const text = await quitAndName(page, '2', 'Bo');
    // Two scores of 0 now: the order of equal scores is not fixed.
    assert.match(text, /[12]\. Ada +\. \. \./, 'the stored name shown after the reload');
  },

  // Two tabs, both opened before either saves, each save a different
  // table: both are kept, and each tab's next hall of fame shows the other's
  // entry. The stored tables' scores are all below 0, so 0 points earn a place.
  async tabs(browser, server) {
    const seed = await browser.newPage();
    await seed.goto(server.url);
    await untilText(seed, '1) Sumble', 'the menu');
    await loadTable(seed, 'sumble.dat');
    await loadTable(seed, 'stackle.dat');
    await seed.close();
    const [a, b] = [await browser.newPage(), await browser.newPage()];
    for (const p of [a, b]) {
      await p.goto(server.url);
      await untilText(p, '1) Sumble', 'the menu');
    }
    await a.bringToFront();
    await quitAndName(a, '1', 'Ann');
    await b.bringToFront();
    await quitAndName(b, '2', 'Ben');
    const stored = await storedRecords(b);
    assert.deepStrictEqual(tableNames(stored['/kvirbel/sumble.dat']).slice(0, 1), ['Ann'], "A's Sumble table");
    assert.deepStrictEqual(tableNames(stored['/kvirbel/stackle.dat']).slice(0, 1), ['Ben'], "B's Stackle table");
    await b.keyboard.press('x');
    await untilText(b, '1) Sumble', 'the menu again');
    const report = await quitAndName(b, '1', 'Bea');
    assert.match(report, /[12]\. Ann +\. \. \./, "A's entry in B's next Sumble hall of fame");
  },

  // The name is stored before the report shows, so a reload at once keeps
  // it; and the browser was asked to keep the tables.
  async reload(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'stackle.dat');
    // The moment the report is drawn, the tab's storage ends as a reload
    // ends it: transactions not yet committed are undone, and no new one
    // starts.
    await page.evaluate(() => {
      const begun = [];
      const transaction = IDBDatabase.prototype.transaction;
      IDBDatabase.prototype.transaction = function () {
        const tx = transaction.apply(this, arguments);
        begun.push(tx);
        return tx;
      };
      const draw = kvirbel.draw;
      kvirbel.draw = function () {
        draw.apply(this, arguments);
        if (!kvirbel.screenText().includes('Hall Of Fame')) return;
        for (const tx of begun) try { tx.abort(); } catch (e) { /* committed */ }
        const gone = () => { throw new DOMException('the tab is gone', 'InvalidStateError'); };
        IDBFactory.prototype.open = IDBDatabase.prototype.transaction = gone;
      };
    });
    await quitAndName(page, '2', 'Ada');
    await page.reload();
    await untilText(page, '1) Sumble', 'the menu after the reload');
    assert.deepStrictEqual(tableNames((await storedRecords(page))['/kvirbel/stackle.dat']).slice(0, 1), ['Ada'],
                           'the name stored before the report');
    assert.ok(await page.evaluate(() => kvirbel.tables.persistAsked), 'persistent storage asked for');
  },

  // Storage the browser refuses is told beside the screen, the game goes
  // on, and what was stored is unharmed: a storage refused from the start,
  // and a write over the quota.
  async refusal(browser, server) {
    const refused = await browser.newPage();
    await refused.evaluateOnNewDocument(() => {
      IDBFactory.prototype.open = () => { throw new DOMException('refused here', 'SecurityError'); };
    });
    await refused.goto(server.url);
    await untilText(refused, '1) Sumble', 'the menu');
    await untilNotice(refused, 'refuses to keep the hall of fame');
    await quitAndName(refused, '2', null);
    await untilNotice(refused, 'stackle.dat: Permission denied');
    await refused.keyboard.press('x');
    await untilText(refused, '1) Sumble', 'the game to go on');

    const full = await browser.newPage();
    await full.goto(server.url);
    await untilText(full, '1) Sumble', 'the menu');
    await loadTable(full, 'stackle.dat');
    await full.evaluate(() => {
      IDBObjectStore.prototype.put = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    await quitAndName(full, '2', 'Cy');
    await untilNotice(full, 'stackle.dat: No space left on device: the score 0 was not saved');
    assert.deepStrictEqual(tableNames((await storedRecords(full))['/kvirbel/stackle.dat']),
                           ['empty', 'empty', 'empty', 'empty', 'empty'], 'the stored table unharmed');
  },

  // A stored record that is no table (a folder at sumble.dat) is set aside
  // with a notice and a button to remove it; a table whose time stamp is
  // damaged still loads.
  async damaged(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'stackle.dat');
    await page.evaluate(() => new Promise((resolve, reject) => {
      const req = indexedDB.open('/kvirbel');
      req.onsuccess = () => {
        const tx = req.result.transaction('FILE_DATA', 'readwrite');
        const s = tx.objectStore('FILE_DATA');
        s.put({ timestamp: new Date(), mode: 0o40755 }, '/kvirbel/sumble.dat');
        s.put({ timestamp: new Date(), mode: 0o100644, contents: new Uint8Array(256 << 10).fill(65) }, '/kvirbel/crazle3s.dat');
        const get = s.get('/kvirbel/stackle.dat');
        get.onsuccess = () => s.put(Object.assign(get.result, { timestamp: 'never' }), '/kvirbel/stackle.dat');
        tx.oncomplete = () => { req.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    }));
    await page.reload();
    await untilText(page, '1) Sumble', 'the menu after the reload');
    await untilNotice(page, 'sumble.dat is not a hall-of-fame table');
    await untilNotice(page, 'crazle3s.dat is longer than a hall-of-fame table');
    const report = await quitAndName(page, '1', null);
    assert.match(report, /1\. empty/, 'the Sumble report without the record set aside');
    await page.keyboard.press('x');
    await untilText(page, '1) Sumble', 'the menu again');
    await quitAndName(page, '2', 'Di');
    const kept = await storedRecords(page);
    assert.ok('/kvirbel/sumble.dat' in kept, 'the record set aside is kept');
    assert.strictEqual(kept['/kvirbel/crazle3s.dat'].length, 256 << 10, 'the long record kept whole');
    await page.click('#notice button.remove-table[data-table="sumble.dat"]');
    await untilNotice(page, 'Removed sumble.dat');
    const left = await storedRecords(page);
    assert.ok(!('/kvirbel/sumble.dat' in left), 'the record removed');
    assert.deepStrictEqual(tableNames(left['/kvirbel/stackle.dat']).slice(0, 1), ['Di'], 'the other table saved');
  },

  // A second download that the browser renamed loads as its table once the
  // player has seen it and said yes, and the hall of fame shows it; the
  // table it replaced is put back once, and its button then goes. A load
  // never writes over a save made while its question waited.
  async renamed(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'sumble.dat');
    const earlier = (await storedRecords(page))['/kvirbel/sumble.dat'];
    const download = tableBytes([['Zed', 300], ['R\x82a', 200], ['Xi', 100], ['Wu', 50], ['Vi', 10]]);
    await chooseTableFile(page, 'sumble (1).dat', download);
    await untilNotice(page, 'Load sumble (1).dat as sumble.dat, replacing the stored one?');
    const shown = await page.evaluate(() => ['new-table', 'stored-table'].map(c => {
      const offers = document.querySelectorAll('#notice .table-offer');
      const rows = offers[offers.length - 1].querySelectorAll('table.' + c + ' tr');
      return Array.from(rows, r => r.innerText.trim().split(/\s+/));
    }));
    assert.deepStrictEqual(shown[0], [['1.', 'Zed', '300'], ['2.', 'Réa', '200'], ['3.', 'Xi', '100'],
                                      ['4.', 'Wu', '50'], ['5.', 'Vi', '10']], 'the table offered, readable');
    assert.deepStrictEqual(shown[1].map(r => r.slice(1)), Array(5).fill(['empty', '-1']), 'the table it replaces');
    assert.deepStrictEqual((await storedRecords(page))['/kvirbel/sumble.dat'], earlier, 'nothing stored before the answer');

    await page.click('#notice button.load-table');
    await untilNotice(page, 'Loaded sumble (1).dat as sumble.dat.');
    assert.deepStrictEqual((await storedRecords(page))['/kvirbel/sumble.dat'], Array.from(download), 'the table stored');
    const report = await quitAndName(page, '1', null);
    assert.match(report, /1\. Zed +\. \. \..* 300 /, 'the loaded table in the hall of fame');
    assert.match(report, /5\. Vi +\. \. \..* 10 /, 'its fifth place');
    await page.keyboard.press('x');
    await untilText(page, '1) Sumble', 'the menu again');

    await page.click('#notice button.restore-table');
    await untilNotice(page, 'Restored the earlier sumble.dat.');
    assert.deepStrictEqual((await storedRecords(page))['/kvirbel/sumble.dat'], earlier, 'the earlier table back');
    assert.strictEqual(await page.$('#notice button.restore-table'), null, 'the restore button gone');

    // Another tab saves into the table while the question waits: the load
    // gives way, and that save is kept.
    await chooseTableFile(page, 'sumble (1).dat', download);
    await page.waitForSelector('#notice button.load-table');
    const theirs = Array.from(tableBytes([['Them', 7], ['empty', -1], ['empty', -1], ['empty', -1], ['empty', -1]]));
    await page.evaluate(bytes => new Promise((resolve, reject) => {
      const req = indexedDB.open('/kvirbel');
      req.onsuccess = () => {
        const tx = req.result.transaction('FILE_DATA', 'readwrite');
        tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o100644, contents: new Uint8Array(bytes) },
                                        '/kvirbel/sumble.dat');
        tx.oncomplete = () => { req.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    }), theirs);
    await page.click('#notice button.load-table');
    await untilNotice(page, 'Not loaded: sumble.dat changed meanwhile');
    assert.deepStrictEqual((await storedRecords(page))['/kvirbel/sumble.dat'], theirs, "the other tab's save kept");
  },

  // Files that are no table the game could have written (and one that is
  // the stored table already) are refused with the reason in the notice, no
  // question asked and nothing stored changed.
  async garbage(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'stackle.dat');
    const before = await storedRecords(page);
    let seed = 24;
    const random = Buffer.from(Array.from({ length: 60 }, () => (seed = (seed * 1103515245 + 12345) % 2147483648) >> 16 & 255));
    const unended = tableBytes([['Ann', 9], ['ABCDEFGHIJ', 8], ['Cy', 7], ['Di', 6], ['Ed', 5]]);
    const cases = [
      ['stackle.dat', random, 'Not loaded: stackle.dat is no table: the name of entry'],
      ['stackle (1).dat', unended, 'Not loaded: stackle (1).dat is no table: the name of entry 2 has no zero byte'],
      ['sumble(2).dat', unended.subarray(0, 59), 'Not loaded: sumble(2).dat is 59 bytes, not 60'],
      ['scores.dat', tableBytes([]), 'Not loaded: scores.dat is not named as a table'],
      ['stackle.dat', belowZero, 'Not loaded: stackle.dat is the stored stackle.dat already'],
    ];
    for (const [name, bytes, told] of cases) {
      await chooseTableFile(page, name, bytes);
      await untilNotice(page, told);
    }
    assert.strictEqual(await page.$('#notice button.load-table'), null, 'no question asked');
    assert.deepStrictEqual(await storedRecords(page), before, 'nothing stored changed');
  },

  // Hidden for two seconds (36 ticks), the game loses no more than the
  // ticks around the switches and the speaker falls silent; shown again,
  // its clock and its tune go on.
  async hidden(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url + '?log=audio');
    await untilText(page, '1) Sumble', 'the menu');
    await gesture(page);
    await until(page, () => kvirbel.audio.log.some(e => e.on), null, 'the tune to sound');
    const logged = await page.evaluate(() => kvirbel.audio.log.length);
    const other = await browser.newPage();
    await other.bringToFront();
    await until(page, () => document.hidden, null, 'the tab to be hidden');
    await sleep(300);
    const t0 = await page.evaluate(() => kvirbel.ticks());
    const screen0 = await page.evaluate(() => kvirbel.screenText());
    await sleep(2000);
    const t1 = await page.evaluate(() => kvirbel.ticks());
    assert.strictEqual(t1, t0, 'the clock stood still while hidden');
    assert.strictEqual(await page.evaluate(() => kvirbel.screenText()), screen0, 'nothing moved while hidden');
    const whileHidden = await page.evaluate(n => kvirbel.audio.log.slice(n), logged);
    const silenced = whileHidden.findIndex(e => e.kind === 'silence');
    assert.ok(silenced >= 0, 'the speaker was silenced when the tab was hidden');
    assert.deepStrictEqual(whileHidden.slice(silenced + 1).filter(e => e.kind === 'change'), [],
                           'no tone scheduled while hidden');
    await page.bringToFront();
    await until(page, () => !document.hidden, null, 'the tab to be shown');
    await sleep(1000);
    const t2 = await page.evaluate(() => kvirbel.ticks());
    assert.ok(t2 - t1 >= 10 && t2 - t1 <= 25, 'the clock went on after showing: ' + (t2 - t1) + ' ticks in 1 s');
    const after = await page.evaluate(n => kvirbel.audio.log.slice(n), logged);
    assert.ok(after.some(e => e.kind === 'change' && e.tick > t1), 'the tune went on after showing');
  },

  // The menu tune as the simulator plays it: the same divisors at the same
  // ticks reach the audio graph, spaced on the audio clock as the ticks are.
  async audio(browser, server) {
    const want = speakerChanges(execFileSync(simPath, ['--ports', '--ticks', '120', '--dir',
      fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-'))], { encoding: 'utf8' }));
    const firstNotes = want.filter(c => c.on).slice(0, 5).map(c => c.divisor);
    assert.deepStrictEqual(firstNotes, [2032, 1810, 1709, 1355, 1521], 'the menu tune of the simulator');
    const page = await browser.newPage();
    await page.goto(server.url + '?log=audio');
    await gesture(page);
    await until(page, n => kvirbel.audio.log.filter(e => e.on).length >= n, 5, 'five notes', 5000);
    const log = await page.evaluate(() => kvirbel.audio.log);
    // The sound starts at the click, somewhere in the tune: the changes
    // from then on are the simulator's from that tick on.
    const got = log.filter(e => e.kind === 'change').filter(e => e.tick <= want[want.length - 1].tick);
    const from = want.findIndex(c => got.length && c.tick === got[0].tick);
    assert.ok(from >= 0, 'the first change heard is one of the simulator\'s');
    assert.deepStrictEqual(got.map(e => [e.tick, e.on, e.on ? e.divisor : 0]),
                           want.slice(from, from + got.length).map(c => [c.tick, c.on, c.on ? c.divisor : 0]),
                           'speaker changes: tick, on, divisor');
    assert.ok(got.length >= 5, 'changes compared: ' + got.length);
    for (const e of got) {
      if (e.on) assert.ok(Math.abs(e.freq - 1193180 / e.divisor) < 1e-6, 'frequency of divisor ' + e.divisor);
      const late = (e.at - got[0].at) - (e.tick - got[0].tick) * TICK_MS / 1000;
      assert.ok(Math.abs(late) < 0.002, 'change at tick ' + e.tick + ' placed ' + late + ' s off its tick');
    }
  },

  // Keys as players' keyboards send them: AZERTY's top row (& at Digit1)
  // picks from the menu, yet types itself, like é, into a name; F5, F12 and
  // Ctrl+R are left to the browser; a key aimed at the page's own controls
  // is theirs.
  async keys(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await page.evaluate(() => {
      window.seenKeys = [];
      window.addEventListener('keydown', e => seenKeys.push([e.key, e.defaultPrevented]));
    });
    await page.keyboard.press('F5');
    await page.keyboard.press('F12');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyL');
    await page.keyboard.up('Control');
    await page.keyboard.press('ArrowLeft');
    assert.deepStrictEqual(await page.evaluate(() => seenKeys.filter(k => k[0] !== 'Control')),
                           [['F5', false], ['F12', false], ['l', false], ['ArrowLeft', true]],
                           'keys and whether the page stopped them');

    await page.focus('#crt');
    await page.keyboard.press('Space');
    assert.ok(await page.evaluate(() => document.getElementById('crt').checked), 'Space ticks the focused box');
    await page.focus('#scores-button');
    const t0 = await page.evaluate(() => kvirbel.ticks());
    await page.keyboard.press('1');
    await until(page, t => kvirbel.ticks() > t + 5, t0, 'some ticks');
    assert.ok((await page.evaluate(() => kvirbel.screenText())).includes('1) Sumble'),
              'a key on the page\'s button does not reach the menu');
    await page.evaluate(() => document.activeElement.blur());

    await loadTable(page, 'sumble.dat');
    const cdp = await page.target().createCDPSession();
    const typeKey = async (key, code, vk) => {
      for (const type of ['keyDown', 'keyUp'])
        await cdp.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: vk,
                                                   text: type === 'keyDown' ? key : undefined });
    };
    await typeKey('&', 'Digit1', 49);
    await until(page, () => kvirbel.screenText().split('\n')[10].substr(69, 6) === 'Score:', null,
                'the Sumble screen');
    await page.keyboard.press('Enter');
    await untilText(page, 'Press any key to start', 'the game to start', false);
    await page.keyboard.press('q');
    await untilText(page, 'Quit game? (Y/N)', 'the quit question');
    await page.keyboard.press('y');
    await untilText(page, 'Please enter your name:', 'the name to be asked');
    await typeKey('é', 'Digit2', 50);
    await typeKey('&', 'Digit1', 49);
    const nameAt = () => [0, 1].map(i => kvirbel.cells()[((11 * 80) + 27 + i) * 2]);
    await until(page, f => eval(f)()[1] !== 32, nameAt.toString(), 'the name to be typed');
    assert.deepStrictEqual(await page.evaluate(f => eval(f)(), nameAt.toString()), [130, 38],
                           'é and & typed into the name');
  },

  // The canvas on whole device pixels, measured as the browser lays it out
  // (device-pixel-content-box and the position times the pixel ratio), in
  // both pixel shapes; a phone's window below two device pixels per VGA
  // pixel is filled instead. The screenshot of the opaque, desynchronized
  // canvas shows what it holds. The full-screen button goes in and out.
  async pixels(browser, server) {
    const page = await browser.newPage();
    const layout = () => new Promise(resolve => new ResizeObserver((entries, o) => {
      o.disconnect();
      const box = entries[0].devicePixelContentBoxSize[0], r = entries[0].target.getBoundingClientRect();
      const dpr = devicePixelRatio;
      resolve({ w: box.inlineSize, h: box.blockSize, x: r.left * dpr, y: r.top * dpr,
                style: entries[0].target.style.cssText + ' at ' + dpr });
    }).observe(document.getElementById('screen'), { box: 'device-pixel-content-box' }));
    const cases = [
      { width: 1920, height: 1080, dpr: 1, crt: false, want: [1440, 800] },
      { width: 1920, height: 1080, dpr: 1, crt: true, want: [1440, 1080] },
      { width: 390, height: 844, dpr: 1, crt: false, want: [390, 217] },
      { width: 1000, height: 600, dpr: 2, crt: false, want: [1440, 800] },
      { width: 1000, height: 600, dpr: 2, crt: true, want: [1440, 1080] },
      { width: 1707, height: 960, dpr: 1.5, crt: false, want: [2160, 1200] },
    ];
    for (const dpr of [1, 2, 1.5]) {
      // The browser's own pixel ratio, in a window of the case's size.
      const other = dpr === 1 ? null : await driver.launch({ pixelRatio: dpr });
      const tab = other ? (await other.pages())[0] : page;
      const cdp = await tab.target().createCDPSession();
      try {
        for (const c of cases.filter(c => c.dpr === dpr)) {
          await cdp.send('Emulation.setDeviceMetricsOverride',
                         { width: c.width, height: c.height, deviceScaleFactor: 0, mobile: false });
          await tab.goto(server.url + '?clock=sim&ticks=40');
          await until(tab, () => window.kvirbel && kvirbel.done, null, 'the menu in the test mode');
          if (c.crt) await tab.click('#crt');
          const got = await tab.evaluate('(' + layout.toString() + ')()');
          const what = c.width + 'x' + c.height + ' at ' + c.dpr + (c.crt ? ' in 4:3' : '');
          assert.deepStrictEqual([got.w, got.h], c.want, 'device pixels of the canvas at ' + what + ': ' + got.style);
          for (const v of [got.x, got.y])
            // Layout counts in 64ths of a CSS pixel, hence the small tolerance.
            assert.ok(Math.abs(v - Math.round(v)) < 0.05, 'a whole device pixel position at ' + what + ': ' + v);
        }
      } finally {
        await cdp.detach();
        if (other) await other.close();
      }
    }

    await page.setViewport({ width: 1920, height: 1080 });
    await page.goto(server.url + '?clock=sim&ticks=40');
    await until(page, () => window.kvirbel && kvirbel.done, null, 'the menu in the test mode');
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    });
    const shot = await page.screenshot({ clip: box, encoding: 'base64' });
    const wrong = await page.evaluate(async png => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + png;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const seen = g.getImageData(0, 0, c.width, c.height).data;
      const held = document.getElementById('screen').getContext('2d').getImageData(0, 0, 720, 400).data;
      let wrong = 0;
      for (let y = 0; y < 400; y++)
        for (let x = 0; x < 720; x++)
          for (let k = 0; k < 3; k++)
            if (seen[((2 * y + 1) * c.width + 2 * x + 1) * 4 + k] !== held[(y * 720 + x) * 4 + k]) wrong++;
      return wrong;
    }, shot);
    assert.strictEqual(wrong, 0, 'screenshot values that differ from the canvas');

    await page.click('#full-button');
    await until(page, () => document.fullscreenElement === document.documentElement, null, 'full screen');
    await page.click('#full-button');
    await until(page, () => document.fullscreenElement === null, null, 'full screen to end');
  },

  // Opened as a file, the page says it must be served and how; a program
  // that cannot be fetched is told in the error box too.
  async load(browser, server) {
    const page = await browser.newPage();
    const errorBox = () => {
      const e = document.getElementById('error');
      return e && getComputedStyle(e).display !== 'none' ? e.textContent : null;
    };
    await page.goto('file://' + path.resolve(webDir, 'index.html'));
    await until(page, errorBox, null, 'the error box on file://');
    assert.match(await page.evaluate(errorBox), /file:\/\/.*scripts\/web/s, 'why and how to serve it');

    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-'));
    for (const f of ['index.html', 'page.js', 'kvirbel.js']) fs.copyFileSync(path.join(webDir, f), path.join(dir, f));
    const broken = await driver.serve(dir);
    try {
      await page.goto(broken.url);
      await until(page, errorBox, null, 'the error box without the wasm');
      assert.match(await page.evaluate(errorBox), /kvirbel\.wasm/, 'the missing program named');
    } finally {
      await broken.close();
    }
  },

  // The sound switched off (S) as the page's first key, as soon as the
  // menu is drawn: no audio context is made, so a silent page holds no
  // audio device. S again, and the tune sounds on a running context; S once
  // more, and after the quiet spell that context is closed; the next S
  // plays on a new one.
  async silent(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await until(page, () => window.kvirbel && kvirbel.firstDraw !== null, null, 'the first screen');
    await page.keyboard.press('s');
    await untilText(page, 'Sound: off', 'the sound off in the menu');
    await sleep(1000);
    assert.strictEqual(await page.evaluate(() => kvirbel.audio.ctx), null, 'no audio context for a silent page');
    await page.keyboard.press('s');
    await until(page, () => kvirbel.audio.ctx && kvirbel.audio.ctx.state === 'running' && kvirbel.audio.last.on,
                null, 'the tune on a running context');
    await page.evaluate(() => { window.firstContext = kvirbel.audio.ctx; });
    await page.keyboard.press('s');
    await until(page, () => kvirbel.audio.ctx === null && firstContext.state === 'closed', null,
                'the audio context to be closed after the quiet spell', 10000);
    await page.keyboard.press('s');
    await until(page, () => kvirbel.audio.ctx && kvirbel.audio.ctx.state === 'running' && kvirbel.audio.last.on,
                null, 'the tune on a new running context');
  },

  // A whole session of a player, from the load to the goodbye screen: the
  // console stays clean (no refused AudioContext, no uncaught exit), and no
  // audio log grows.
  async quiet(browser, server) {
    const page = await browser.newPage();
    const said = [];
    page.on('console', m => {
      if (['warn', 'warning', 'error'].includes(m.type())) said.push(m.type() + ': ' + m.text());
    });
    page.on('pageerror', e => said.push('uncaught: ' + e.message));
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await page.mouse.click(500, 300);
    await until(page, () => kvirbel.audio.last.on, null, 'the tune to sound');
    await page.keyboard.press('q');
    await untilText(page, 'Good Bye', 'the goodbye screen');
    await page.keyboard.press('x');
    await until(page, () => kvirbel.done, null, 'the end');
    await sleep(200);
    assert.deepStrictEqual(said, [], 'console messages');
    assert.deepStrictEqual(await page.evaluate(() => [kvirbel.done.status, kvirbel.audio.log.length]), [0, 0],
                           'a normal end, and no audio log');
    const head = await page.evaluate(() => [document.querySelector('meta[name=description]')?.content || '',
                                            document.querySelector('link[rel=icon]')?.href || '']);
    assert.ok(head[0].length > 20, 'a description');
    const icon = await page.evaluate(async href => (await fetch(href)).headers.get('content-type'), head[1]);
    assert.strictEqual(icon, 'image/png', 'a favicon');
  },

  // ---- touch: the on-screen keys, the soft keyboard and the gamepad ----

  // Touch alone on a phone held upright, no key pressed: the on-screen keys
  // start Stackle, move the brick (a held key repeats), pause, quit with q
  // and y, and set up a double-wide Crazle.
  async touch(browser, server) {
    const page = await phone(browser, 390, 844);
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await page.evaluate(() => {
      window.keydowns = 0;
      window.addEventListener('keydown', () => keydowns++, true);
    });
    await tapKey(page, '2');
    await untilText(page, 'Press any key to start', 'the Stackle screen');
    const standard = await page.evaluate('(' + playfieldWidth + ')(kvirbel.cells())');
    await tapKey(page, 'enter');
    await until(page, () => playfieldBrick(kvirbel.cells()) !== null, null, 'the first brick',
                5000, playfieldBrickSource);
    const start = await page.evaluate(() => playfieldBrick(kvirbel.cells()));
    await tapKey(page, 'left');
    await until(page, x => playfieldBrick(kvirbel.cells()) < x, start, 'the brick to move left');
    const left = await page.evaluate(() => playfieldBrick(kvirbel.cells()));
    const release = await holdKey(page, 'right');
    await until(page, x => playfieldBrick(kvirbel.cells()) >= x + 4, left, 'the held key to repeat');
    await release();
    await tapKey(page, 'p');
    await untilText(page, 'Paused', 'the pause');
    await tapKey(page, 'space');
    await untilText(page, 'Paused', 'the pause to end', false);
    await tapKey(page, 'q');
    await untilText(page, 'Quit game? (Y/N)', 'the quit question');
    await tapKey(page, 'y');
    await untilText(page, 'Hall Of Fame', 'the hall of fame');
    await tapKey(page, 'space');
    await untilText(page, '1) Sumble', 'the menu again');
    for (const [key, text] of [['3', 'Brick size?'], ['4', 'ouble wide?'], ['d', 'Press any key to start']]) {
      await tapKey(page, key);
      await untilText(page, text, 'the answer to ' + key);
    }
    const wide = await page.evaluate('(' + playfieldWidth + ')(kvirbel.cells())');
    assert.strictEqual(wide, 2 * standard, 'the Crazle playfield twice as wide as Stackle\'s');
    assert.strictEqual(await page.evaluate(() => keydowns), 0, 'no key was pressed');
  },

  // The keys are every key of the game, each labelled and named, at least
  // 40x40 and inside the window beside the screen, at 360x640 upright and
  // turned to 640x360 (re-fitted without a reload), clear of the safe
  // area's insets; the game takes no
  // scrolling, zooming, selection or long-press menu. Without a touch
  // screen they show only when the bar's button asks for them.
  async touchfit(browser, server) {
    const want = ['left', 'right', 'up', 'down', 'enter', 'escape', 'space', 'backspace',
                  'h', 'p', 'q', 'y', 'n', 's', 'd', '1', '2', '3', '4', '5', '6', '7', '8', '9'];
    const page = await phone(browser, 360, 640);
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    for (const [width, height] of [[360, 640], [640, 360], [360, 640]]) {
      await page.setViewport({ width, height, hasTouch: true, isMobile: true });
      // Turned, once the page has had its resize: everything inside.
      await until(page, w => innerWidth === w && Array.from(document.querySelectorAll('#screen, #keys')).every(e => {
        const r = e.getBoundingClientRect();
        return r.right <= innerWidth + 0.01 && r.bottom <= innerHeight + 0.01;
      }), width, 'the page to fit the turned window');
      const got = await page.evaluate(keyLayout);
      const what = ' at ' + width + 'x' + height;
      assert.deepStrictEqual(got.keys.map(k => k.key).sort(), want.slice().sort(), 'the keys' + what);
      const inside = (r, w, h) => r.left >= 0 && r.top >= 0 && r.right <= w + 0.01 && r.bottom <= h + 0.01;
      assert.ok(inside(got.screen, width, height), 'the screen inside the window' + what);
      for (const k of got.keys) {
        assert.ok(k.width >= 40 && k.height >= 40, k.key + ' is ' + k.width + 'x' + k.height + what);
        assert.ok(inside(k, width, height), k.key + ' inside the window' + what + ': ' + JSON.stringify(k));
        assert.ok(!overlap(k, got.screen), k.key + ' beside the screen' + what);
      }
      assert.ok(got.screen.width >= 0.6 * width, 'a screen ' + got.screen.width + ' wide' + what);
      if (height > width) {
        const bar = await page.evaluate(() => document.getElementById('bar').getBoundingClientRect().toJSON());
        assert.ok(!overlap(bar, got.screen), 'upright, the bar above the screen, not over it' + what);
      }
    }
    // A notch and rounded corners: nothing inside the insets.
    await page.addStyleTag({ content: '#safe-area { padding: 30px 12px 24px 18px !important; }' });
    await page.setViewport({ width: 640, height: 360, hasTouch: true, isMobile: true });
    await until(page, () => document.getElementById('screen').getBoundingClientRect().left >= 18 &&
                            document.getElementById('keys').getBoundingClientRect().bottom <= 336,
                null, 'the page to fit the safe area');
    const got = await page.evaluate(keyLayout);
    for (const r of got.keys.concat([got.screen]))
      assert.ok(r.left >= 18 && r.top >= 30 && r.right <= 628 && r.bottom <= 336,
                'inside the safe area: ' + JSON.stringify(r));
    assert.deepStrictEqual(got.keys.filter(k => ['left', 'down', 'q'].includes(k.key)).map(k => k.label),
                           ['Move left', 'Drop', 'Quit'], 'labels from the key table');
    assert.deepStrictEqual(got.styles, { overscroll: 'none', screen: ['none', 'none'], keys: ['none', 'none'],
                                         longPress: true }, 'no scrolling, zooming, selection or menu');

    const desk = await browser.newPage();
    await desk.goto(server.url);
    await untilText(desk, '1) Sumble', 'the menu on a desk');
    assert.deepStrictEqual((await desk.evaluate(keyLayout)).keys, [], 'no keys without a touch screen');
    const whole = (await desk.evaluate(keyLayout)).screen;
    await desk.click('#keys-button');
    const asked = await desk.evaluate(keyLayout);
    assert.strictEqual(asked.keys.length, want.length, 'the keys asked for');
    for (const k of asked.keys) assert.ok(!overlap(k, asked.screen), k.key + ' beside the screen on a desk');
    await desk.click('#keys-button');
    assert.deepStrictEqual((await desk.evaluate(keyLayout)).screen, whole, 'the whole window again');
  },

  // While a name is read, and only then, a button opens the soft keyboard:
  // its tap focuses a field whose typing, deletions included, goes into the
  // name; when the name is done the field lets go.
  async softkeys(browser, server) {
    const page = await phone(browser, 390, 844);
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'stackle.dat');
    const softShown = () => getComputedStyle(document.getElementById('soft-button')).visibility === 'visible';
    for (const [key, text, present] of [['2', 'Press any key to start', true], ['enter', 'Press any key to start', false],
                                        ['q', 'Quit game?', true]]) {
      await tapKey(page, key);
      await untilText(page, text, 'the answer to ' + key, present);
      assert.ok(!await page.evaluate(softShown), 'no soft keyboard before the name, after ' + key);
    }
    await tapKey(page, 'y');
    await untilText(page, 'Please enter your name:', 'the name to be asked');
    await until(page, softShown, null, 'the soft keyboard\'s button');
    // The keys hidden, the button stays, on its own, big enough for a
    // finger and inside the window; shown again, it is back among them.
    await tapKey(page, null, '#keys-button');
    await until(page, () => getComputedStyle(document.getElementById('keys')).display === 'none', null, 'the keys hidden');
    const alone = await page.evaluate(() => {
      const r = document.getElementById('soft-button').getBoundingClientRect();
      return { w: r.width, h: r.height, inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight };
    });
    assert.ok(await page.evaluate(softShown) && alone.w >= 40 && alone.h >= 40 && alone.inside,
              'the button with the keys hidden: ' + JSON.stringify(alone));
    await tapKey(page, null, '#keys-button');
    await until(page, () => document.getElementById('soft-button').parentNode.id === 'keys', null, 'the button among the keys');
    await tapKey(page, null, '#soft-button');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'soft-field', 'the field focused by the tap');
    await page.keyboard.type('Annék');
    await page.keyboard.press('Backspace');
    const name = () => kvirbel.screenText().split('\n')[11].substr(27, 9);
    // é is code 130, shown as ? here.
    await until(page, f => eval(f)().startsWith('Ann? '), name.toString(), 'the name typed');
    await tapKey(page, 'enter');
    await untilText(page, 'Hall Of Fame', 'the hall of fame');
    await until(page, f => !eval(f)(), softShown.toString(), 'the soft keyboard\'s button to go');
    assert.notStrictEqual(await page.evaluate(() => document.activeElement.id), 'soft-field', 'the field let go');
    assert.deepStrictEqual(tableNames((await storedRecords(page))['/kvirbel/stackle.dat']).slice(0, 1),
                           ['Ann\x82'], 'the name stored');
  },

  // A standard gamepad, polled only once connected: A starts the game, a
  // held d-pad moves the brick and repeats, Start pauses.
  async gamepad(browser, server) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      const button = () => ({ pressed: false, touched: false, value: 0 });
      window.pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                     axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, button) };
      window.padPolls = 0;
      Object.defineProperty(Navigator.prototype, 'getGamepads',
                            { value: () => { padPolls++; return [pad]; }, configurable: true });
      window.padButton = (i, down) => { pad.buttons[i] = { pressed: down, touched: down, value: down ? 1 : 0 }; };
    });
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await page.keyboard.press('2');
    await untilText(page, 'Press any key to start', 'the Stackle screen');
    await until(page, () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))),
                null, 'some frames');
    assert.strictEqual(await page.evaluate(() => padPolls), 0, 'no polling before a gamepad is connected');
    assert.deepStrictEqual(await padListeners(page), [], 'no listening for gamepads before the player asks');
    await page.click('#pad-button');
    await untilNotice(page, 'Gamepad: press one of its buttons.');
    assert.deepStrictEqual(await padListeners(page), ['gamepadconnected', 'gamepaddisconnected'], 'listening once asked');
    await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
    const push = async (i, text, present = true) => {
      await page.evaluate(i => padButton(i, true), i);
      await untilText(page, text, 'gamepad button ' + i, present);
      await page.evaluate(i => padButton(i, false), i);
    };
    await push(0, 'Press any key to start', false);
    await until(page, () => playfieldBrick(kvirbel.cells()) !== null, null, 'the first brick',
                5000, playfieldBrickSource);
    const start = await page.evaluate(() => playfieldBrick(kvirbel.cells()));
    await page.evaluate(() => padButton(14, true));
    await until(page, x => playfieldBrick(kvirbel.cells()) <= x - 4, start, 'the held d-pad to move the brick on');
    await page.evaluate(() => padButton(14, false));
    await push(9, 'Paused');
    await page.reload();
    await untilText(page, '1) Sumble', 'the menu after a reload');
    await until(page, () => document.getElementById('pad-button').getAttribute('aria-pressed') === 'true',
                null, 'the gamepad asked for at the last visit');
    assert.deepStrictEqual(await padListeners(page), ['gamepadconnected', 'gamepaddisconnected'], 'the choice kept');
  },

  // ---- offline: the service worker ----

  // The first visit keeps the build, and the browser finds the page
  // installable by its manifest; with the server gone, a reload shows the
  // menu and a game starts.
  async offline(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await untilWorker(page);
    const cdp = await page.target().createCDPSession();
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepStrictEqual(manifest.errors, [], 'the manifest read without errors');
    const fields = JSON.parse(manifest.data);
    assert.deepStrictEqual([fields.start_url, fields.scope, fields.background_color, fields.theme_color],
                           ['./', './', '#000000', '#000000'], 'a relative start and scope, black');
    assert.ok(['standalone', 'fullscreen'].includes(fields.display), 'displayed as an app: ' + fields.display);
    assert.deepStrictEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, [],
                           'installable');
    await cdp.detach();
    await server.close();
    assert.ok(await page.evaluate(u => fetch(u).then(() => false, () => true), server.url), 'the server is gone');
    await page.reload();
    await untilText(page, '1) Sumble', 'the menu with the server gone');
    await page.keyboard.press('2');
    await untilText(page, 'Press any key to start', 'the Stackle screen');
    await page.keyboard.press('Enter');
    await until(page, () => playfieldBrick(kvirbel.cells()) !== null, null, 'the first brick',
                5000, playfieldBrickSource);
  },

  // A new build put on the server piece by piece: a new script alone, then
  // the new worker while the old wasm is still there, then the new wasm.
  // Every visit runs the script and the wasm of one build, and the first
  // visit once the whole build is there runs the new one; the old build's
  // cache is gone then.
  async update(browser) {
    const dir = copyOfBuild();
    const site = await driver.serve(dir);
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(markOfWasm);
    const visit = async what => {
      await page.goto(site.url);
      await untilText(page, '1) Sumble', 'the menu, ' + what);
      return page.evaluate(() => [window.kvBuildJs || '1', window.kvBuildWasm, !!navigator.serviceWorker.controller]);
    };
    const check = async () => {
      await page.evaluate(async () => {
        const r = await navigator.serviceWorker.getRegistration();
        await r.update().catch(() => {});
        while (r.installing) await new Promise(resolve => setTimeout(resolve, 20));
      });
    };
    try {
      await visit('at the first visit');
      await untilWorker(page);
      assert.deepStrictEqual(await visit('kept'), ['1', '1', true], 'the first build, kept by the worker');
      const [js, wasm] = newBuild(dir, '2');
      fs.writeFileSync(path.join(dir, 'kvirbel.js'), js);
      assert.deepStrictEqual(await visit('with a new script alone'), ['1', '1', true], 'the script alone');
      fs.writeFileSync(path.join(dir, 'sw.js'), workerFor(dir, { 'kvirbel.js': js, 'kvirbel.wasm': wasm }));
      await check();
      const toldNew = () => document.getElementById('notice').textContent.includes('A new version of Kvirbel is ready');
      assert.ok(!await page.evaluate(toldNew), 'nothing told of a build whose wasm is not there');
      assert.deepStrictEqual(await visit('with the old wasm'), ['1', '1', true], 'a worker whose wasm is not there');
      fs.writeFileSync(path.join(dir, 'kvirbel.wasm'), wasm);
      await check();
      assert.ok(await page.evaluate(async () => !!(await navigator.serviceWorker.getRegistration()).waiting),
                'the new build installed');
      await untilNotice(page, 'A new version of Kvirbel is ready: it starts when the page is loaded again.');
      assert.deepStrictEqual(await visit('after the new build'), ['2', '2', true], 'the new build whole');
      await until(page, () => caches.keys().then(k => k.length === 1), null, 'the old cache to go');
    } finally {
      await site.close();
    }
  },

  // Two copies of the build at /a/ and /b/ of one site: each keeps its own
  // cache, and both still play with the site gone.
  async copies(browser) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-'));
    for (const sub of ['a', 'b']) fs.cpSync(webDir, path.join(root, sub), { recursive: true });
    const site = await driver.serve(root);
    const pages = [];
    for (const sub of ['a', 'b']) {
      const page = await browser.newPage();
      await page.goto(site.url + sub + '/');
      await untilText(page, '1) Sumble', 'the menu at /' + sub + '/');
      await untilWorker(page);
      pages.push(page);
    }
    const names = await pages[0].evaluate(() => caches.keys());
    assert.deepStrictEqual(names.map(n => n.split(' ')[1]).sort(), ['/a/', '/b/'], 'one cache per copy: ' + names);
    await site.close();
    for (const [i, page] of pages.entries()) {
      await page.reload();
      await untilText(page, '1) Sumble', 'the menu of copy ' + i + ' with the site gone');
    }
  },

  // A test-mode URL installs no worker and, once a plain visit has
  // installed one, still runs what the server has now: a newer script than
  // the cached one, which plain visits go on getting.
  async bypass(browser) {
    const dir = copyOfBuild();
    const site = await driver.serve(dir);
    const page = await browser.newPage();
    const testVisit = async () => {
      await page.goto(site.url + '?clock=sim&ticks=40');
      await until(page, () => window.kvirbel && kvirbel.done, null, 'the menu in the test mode');
      return page.evaluate(() => window.kvBuildJs || '1');
    };
    try {
      await testVisit();
      assert.deepStrictEqual(await page.evaluate(() => navigator.serviceWorker.getRegistrations().then(r => r.length)),
                             0, 'no worker installed by the test mode');
      await page.goto(site.url);
      await untilText(page, '1) Sumble', 'the menu');
      await untilWorker(page);
      fs.writeFileSync(path.join(dir, 'kvirbel.js'), newBuild(dir, '2')[0]);
      assert.strictEqual(await testVisit(), '2', 'the test mode runs the server\'s script');
      await page.goto(site.url);
      await untilText(page, '1) Sumble', 'the menu again');
      assert.strictEqual(await page.evaluate(() => window.kvBuildJs || '1'), '1', 'a plain visit runs the cached one');
    } finally {
      await site.close();
    }
  },
};

// Waits until the page's service worker is active.
function untilWorker(page) {
  return until(page, async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return !!(r && r.active && r.active.state === 'activated');
  }, null, 'the service worker to be active');
}

// A copy of the built page in a folder of its own, to change.
function copyOfBuild() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-'));
  fs.cpSync(webDir, dir, { recursive: true });
  return dir;
}

// The build in dir marked as build mark: its script sets kvBuildJs, and
// its wasm carries a custom section 'kvbuild' holding the mark. Returns
// the new script and wasm, not yet written.
function newBuild(dir, mark) {
  const js = fs.readFileSync(path.join(dir, 'kvirbel.js'), 'utf8') + '\nwindow.kvBuildJs = ' + JSON.stringify(mark) + ';\n';
  const name = Buffer.from('kvbuild'), payload = Buffer.from(mark);
  const section = Buffer.concat([Buffer.from([0, 1 + name.length + payload.length, name.length]), name, payload]);
  return [js, Buffer.concat([fs.readFileSync(path.join(dir, 'kvirbel.wasm')), section])];
}

// The worker in dir rewritten for a new build in which files (name ->
// contents) are replaced: their hashes and the build's version.
function workerFor(dir, files) {
  let text = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
  for (const [name, contents] of Object.entries(files)) {
    const hash = require('crypto').createHash('sha256').update(contents).digest('hex');
    text = text.replace(new RegExp("('" + name.replace('.', '\\.') + "': ')[0-9a-f]{64}'"), '$1' + hash + "'");
  }
  return text.replace(/const BUILD = '[0-9a-f]+'/, "const BUILD = 'f00d2222'");
}

// In the page before its scripts: kvBuildWasm becomes the mark of the
// wasm the program compiles ('1' without one).
function markOfWasm() {
  const mark = m => {
    const s = WebAssembly.Module.customSections(m, 'kvbuild');
    window.kvBuildWasm = s.length ? new TextDecoder().decode(s[0]) : '1';
  };
  for (const f of ['instantiateStreaming', 'instantiate']) {
    const original = WebAssembly[f];
    WebAssembly[f] = function () {
      return original.apply(this, arguments).then(r => {
        if (r && r.module) mark(r.module);
        return r;
      });
    };
  }
}

// A click on the page: the player's first gesture, which lets sound start.
function gesture(page) { return page.mouse.click(500, 300); }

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

// The gamepad events the page's window listens for, sorted.
async function padListeners(page) {
  const cdp = await page.target().createCDPSession();
  const win = await cdp.send('Runtime.evaluate', { expression: 'window' });
  const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: win.result.objectId });
  await cdp.detach();
  return listeners.map(l => l.type).filter(t => t.startsWith('gamepad')).sort();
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

// ---- touch helpers ----

// A tab as a phone shows it: a mobile viewport with a touch screen.
async function phone(browser, width, height) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, hasTouch: true, isMobile: true });
  return page;
}

// The centre of the on-screen key named (or of the element selector names).
async function keyCentre(page, name, selector) {
  const at = await page.evaluate(sel => {
    const b = document.querySelector(sel);
    if (!b || b.offsetParent === null) return null;
    const r = b.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  }, selector || '#keys button[data-key="' + name + '"]');
  assert.ok(at, 'an on-screen ' + (selector || name) + ' to tap');
  return at;
}

function tapKey(page, name, selector) {
  return keyCentre(page, name, selector).then(([x, y]) => page.touchscreen.tap(x, y));
}

// Puts a finger on the key and keeps it there; resolves to the lifting.
async function holdKey(page, name) {
  const [x, y] = await keyCentre(page, name);
  const finger = await page.touchscreen.touchStart(x, y);
  return () => finger.end();
}

// In the page: the screen's box, each on-screen key shown (its name, label
// and box), and the styles that keep the browser's gestures off the game.
function keyLayout() {
  const box = e => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  const keys = Array.from(document.querySelectorAll('#keys button[data-key]'))
    .filter(b => b.offsetParent !== null)
    .map(b => Object.assign(box(b), { key: b.dataset.key, label: b.getAttribute('aria-label') }));
  const style = e => getComputedStyle(e);
  const gestures = e => [style(e).touchAction, style(e).userSelect];
  const key = document.querySelector('#keys button[data-key]');
  const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  if (key) key.dispatchEvent(menu);
  return { screen: box(document.getElementById('screen')), keys,
           styles: { overscroll: style(document.documentElement).overscrollBehaviorY,
                     screen: gestures(document.getElementById('screen')), keys: key && gestures(key),
                     longPress: menu.defaultPrevented } };
}

function overlap(a, b) {
  return a.left < b.right - 0.01 && b.left < a.right - 0.01 && a.top < b.bottom - 0.01 && b.top < a.bottom - 0.01;
}

// The inner width of the playfield's bottom border (the lowest border on
// the screen), in characters.
function playfieldWidth(cells) {
  for (let y = 23; y > 0; y--) {
    const row = Array.from({ length: 80 }, (_, x) => String.fromCharCode(cells[(y * 80 + x) * 2])).join('');
    const border = /\+-{10,}\+/.exec(row);
    if (border) return border[0].length - 2;
  }
  return null;
}

// The speaker changes that port writes make: the gate bits of port 0x61
// and the divisor loaded low byte first into port 0x42.
function speakerChanges(simOutput) {
  const changes = [];
  let divisor = 0, high = false, on = false, last = { on: false, divisor: 0 };
  for (const line of simOutput.split('\n')) {
    const m = /^port tick=(\d+) 0x(\w+) 0x(\w+)$/.exec(line);
    if (!m) continue;
    const [tick, port, value] = [Number(m[1]), parseInt(m[2], 16), parseInt(m[3], 16)];
    if (port === 0x43) high = false;
    if (port === 0x42) {
      divisor = high ? (divisor & 0xFF) | value << 8 : (divisor & 0xFF00) | value;
      high = !high;
      if (high) continue;
    }
    if (port === 0x61) on = (value & 3) === 3;
    if (port !== 0x42 && port !== 0x61) continue;
    if (on !== last.on || (on && divisor !== last.divisor)) {
      changes.push({ tick, on, divisor });
      last = { on, divisor };
    }
  }
  return changes;
}

(async () => {
  const test = tests[testName];
  if (!test) {
    console.error('unknown test ' + testName + '; tests: ' + Object.keys(tests).join(' '));
    process.exit(2);
  }
  const server = await driver.serve(path.resolve(webDir), { '/session.keys': fs.readFileSync(path.join(__dirname, 'session.keys')) });
  const browser = await driver.launch({ autoplay: testName === 'audio' || testName === 'hidden' });
  let status = 0;
  try {
    await test(browser, server);
    console.log(testName + ': passed');
  } catch (e) {
    console.error(testName + ': FAILED: ' + (e.stack || e));
    status = 1;
  } finally {
    await browser.close();
    await server.close();
  }
  process.exit(status);
})();
