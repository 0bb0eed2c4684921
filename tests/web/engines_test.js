// The browser edition's tests that run in every engine, Firefox ESR and
// WebKitGTK beside chromium, through engines.js and no DevTools protocol:
//   menu     the menu drawn in the cells and on the canvas, where it belongs;
//   play     a Stackle game by keys: moves, a drop, pause, help, quit;
//   name     a name entered in the hall of fame is there after a reload;
//   offline  with the server gone, a reload shows the menu and plays;
//   touch    the on-screen keys, by finger in Firefox and by pointer in
//            WebKit, play Stackle and set up a double-wide Crazle;
//   quiet    a whole session logs no warning, error or uncaught error.
// Usage: node engines_test.js TEST WEB_DIR ENGINE (firefox or webkit).
// Exit status 0 passed, 1 failed, 77 skipped (no web build, no test
// driver, or the engine's browser, driver or X server not installed).
'use strict';

const [testName, webDir, engine] = process.argv.slice(2);
const SKIP = 77;
const engines = require('./engines.js');
const absent = engines.missing(engine);
if (absent) {
  console.log('skipped: ' + absent);
  process.exit(SKIP);
}
// support.js checks the web build and the driver, and leaves the browser
// to this runner.
process.env.KV_ENGINE = engine;

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {
  driver, sleep, until, belowZero, quitAndName, storedRecords, untilNotice, untilText, playfieldBrickSource,
} = require('./support.js');

// Waits for the first brick of a game just started; resolves to its
// leftmost column.
async function firstBrick(page) {
  await until(page, () => playfieldBrick(kvirbel.cells()) !== null, null, 'the first brick', 5000,
              playfieldBrickSource);
  return page.evaluate(() => playfieldBrick(kvirbel.cells()));
}

// Waits until test(the brick's leftmost column, from) holds in the page.
function brickMoved(page, test, from, what) {
  return until(page, ([t, x]) => eval(t)(playfieldBrick(kvirbel.cells()), x), [test.toString(), from], what);
}

// The test's own folder, removed at its end.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-engines-'));

// Loads the table of scores below 0 as name through the Scores box, so a
// game quit at once earns a place.
async function loadTable(page, name) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, belowZero);
  await page.upload('#score-files', file);
  await until(page, () => document.querySelector('#notice button.load-table') !== null, null, 'the question');
  await page.click('#notice button.load-table');
  await untilNotice(page, 'Loaded ' + name);
}

// In the page: the colours of the canvas's pixels in the cell at column
// x, row y (1-based), as '#rrggbb' strings, sorted.
function cellColours([x, y]) {
  const canvas = document.getElementById('screen');
  const w = canvas.width / 80, h = canvas.height / 25;
  const data = canvas.getContext('2d').getImageData((x - 1) * w, (y - 1) * h, w, h).data;
  const seen = new Set();
  for (let i = 0; i < data.length; i += 4)
    seen.add('#' + [0, 1, 2].map(c => data[i + c].toString(16).padStart(2, '0')).join(''));
  return Array.from(seen).sort();
}

// Reloads the page, and makes sure a new document came.
async function reload(page) {
  await page.evaluate(() => { window.kvOld = true; });
  await page.reload();
  assert.ok(!await page.evaluate(() => window.kvOld === true), 'a new document after the reload');
}

// Waits until the page's service worker is active.
function untilWorker(page) {
  return until(page, async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return !!(r && r.active && r.active.state === 'activated');
  }, null, 'the service worker to be active', 20000);
}

// What the page showed when a test failed: its screen and what its
// console was told, or why they could not be read.
async function lastLook(page) {
  try {
    const [text, ticks] = await page.evaluate(() => window.kvirbel && kvirbel.firstDraw !== null
      ? [kvirbel.screenText(), kvirbel.ticks()] : ['(no screen drawn)', 0]);
    return 'the screen at tick ' + ticks + ':\n' + text + '\nthe console: ' + JSON.stringify(await page.messages());
  } catch (e) {
    return 'the page could not be read: ' + e.message;
  }
}

const tests = {
  // The menu box stands centred on rows 6 to 18 with its five lines, and
  // the canvas shows it: white text, the light cyan border, black around;
  // the canvas fills the window one way and is centred the other.
  async menu(page, server) {
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    const rows = (await page.evaluate(() => kvirbel.screenText())).split('\n');
    const blank = '|                |';
    const box = ['+----------------+', blank, '|  1) Sumble     |', blank, '|  2) Stackle    |', blank,
                 '|  3) Crazle     |', blank, '|  S) Sound: on  |', blank, '|  Q) Quit       |', blank,
                 '+----------------+'];
    assert.deepStrictEqual(rows.slice(5, 18).map(r => r.slice(30, 48)), box, 'the menu box, columns 31 to 48');
    const pixels = ([x, y]) => page.evaluate(cellColours, [x, y]);
    assert.deepStrictEqual(await pixels([34, 8]), ['#000000', '#ffffff'], 'the 1 of "1) Sumble" white on black');
    assert.ok((await pixels([31, 6])).includes('#55ffff'), 'the box\'s corner light cyan');
    assert.deepStrictEqual(await pixels([32, 7]), ['#000000'], 'a blank cell black');
    // Fitted to the window: inside it, clear of the bar, centred across
    // (unless the bar stands upright beside it), and as wide as the window
    // or as high as the room the bar's band (the bar and a gap of 4 px each
    // side) leaves it.
    // Read once the page has fitted again after its bands last moved.
    await page.evaluate(() => new Promise(r => {
      requestAnimationFrame(() => requestAnimationFrame(r));
      setTimeout(r, 500);  // a page the browser does not draw just now
    }));
    const [fitted, bar, w, h] = await page.evaluate(() => [
      document.getElementById('screen').getBoundingClientRect().toJSON(),
      document.getElementById('bar').getBoundingClientRect().toJSON(), innerWidth, innerHeight]);
    const near = (a, b) => Math.abs(a - b) <= 1;
    const { left, top, right, bottom, width, height } = fitted;
    const clear = bottom <= bar.top + 0.01 || top >= bar.bottom - 0.01 || right <= bar.left + 0.01 ||
                  left >= bar.right - 0.01;
    assert.ok(left >= 0 && top >= 0 && right <= w + 0.01 && bottom <= h + 0.01 && clear &&
              (near(left, w - right) || bar.height > bar.width) && (near(width, w) || near(height, h) || height >= h - bar.bottom - 9),
              'the screen fitted to ' + w + 'x' + h + ' beside the bar ' + JSON.stringify(bar) + ': ' +
              JSON.stringify(fitted));
  },

  // Stackle by keys in real time: the brick moves both ways, drops to the
  // floor and the next comes; pause and help open and close; q and y quit
  // to the hall of fame, which any key closes.
  async play(page, server) {
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await page.keyboard.press('2');
    await untilText(page, 'Press any key to start', 'the Stackle screen');
    await page.keyboard.press('Enter');
    const start = await firstBrick(page);
    await page.keyboard.press('ArrowLeft');
    await brickMoved(page, (x, from) => x < from, start, 'the brick to move left');
    const left = await page.evaluate(() => playfieldBrick(kvirbel.cells()));
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await brickMoved(page, (x, from) => x > from, left, 'the brick to move right');
    // Whether a full block lies on the playfield's floor, above its bottom border.
    const floor = () => {
      const rows = kvirbel.screenText().split('\n'), cells = kvirbel.cells();
      const y = rows.findIndex(r => /\+-{10,}\+/.test(r));
      const border = /\+-{10,}\+/.exec(rows[y]);
      for (let x = border.index + 1; x < border.index + border[0].length - 1; x++)
        if (cells[((y - 1) * 80 + x) * 2] === 219) return true;
      return false;
    };
    assert.ok(!await page.evaluate(floor), 'nothing on the floor yet');
    await page.keyboard.press('ArrowDown');
    await until(page, floor, null, 'the dropped brick on the floor');
    for (const [key, text] of [['p', 'Paused'], ['h', 'The target of Stackle']]) {
      await page.keyboard.press(key);
      await untilText(page, text, 'the ' + key + ' key');
      await page.keyboard.press('x');
      await untilText(page, text, 'the box to close', false);
    }
    await page.keyboard.press('q');
    await untilText(page, 'Quit game? (Y/N)', 'the quit question');
    await page.keyboard.press('y');
    await untilText(page, 'Hall Of Fame', 'the hall of fame');
    await page.keyboard.press('x');
    await untilText(page, '1) Sumble', 'the menu again');
  },

  // A name entered after a loaded table's scores is stored and, after a
  // reload, shown in the next hall of fame.
  async name(page, server) {
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'stackle.dat');
    await quitAndName(page, '2', 'Ada');
    await page.keyboard.press('x');
    await untilText(page, '1) Sumble', 'the menu again');
    await reload(page);
    await untilText(page, '1) Sumble', 'the menu after the reload');
    const stored = Buffer.from((await storedRecords(page))['/kvirbel/stackle.dat'] || []);
    assert.strictEqual(stored.toString('latin1', 0, 4), 'Ada\0', 'the first name stored');
    const text = await quitAndName(page, '2', 'Bo');
    // Two scores of 0 now: the order of equal scores is not fixed.
    assert.match(text, /[12]\. Ada +\. \. \./, 'the stored name shown after the reload');
  },

  // The first visit keeps the build; with the server gone a reload shows
  // the menu and a game starts.
  async offline(page, server) {
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await untilWorker(page);
    await server.close();
    assert.ok(await page.evaluate(u => fetch(u).then(() => false, () => true), server.url), 'the server is gone');
    await reload(page);
    await untilText(page, '1) Sumble', 'the menu with the server gone');
    await page.keyboard.press('2');
    await untilText(page, 'Press any key to start', 'the Stackle screen');
    await page.keyboard.press('Enter');
    await firstBrick(page);
  },

  // The on-screen keys asked for with the bar's button: pressed (a finger
  // in Firefox, the mouse in WebKit) they start Stackle, move the brick
  // (held, it repeats), pause, quit with q and y, and choose a double-wide
  // Crazle; no key of the keyboard is pressed.
  async touch(page, server) {
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await page.evaluate(() => {
      window.keydowns = 0;
      window.pointers = new Set();
      addEventListener('keydown', () => keydowns++, true);
      addEventListener('pointerdown', e => pointers.add(e.pointerType), true);
    });
    await page.click('#keys-button');
    const key = name => '#keys button[data-key="' + name + '"]';
    await until(page, k => document.querySelector(k) !== null, key('2'), 'the on-screen keys');
    await page.evaluate(() => pointers.clear());
    await page.tap(key('2'));
    await untilText(page, 'Press any key to start', 'the Stackle screen');
    await page.tap(key('enter'));
    const start = await firstBrick(page);
    await page.tap(key('left'));
    await brickMoved(page, (x, from) => x < from, start, 'the brick to move left');
    const left = await page.evaluate(() => playfieldBrick(kvirbel.cells()));
    await page.hold(key('right'), 1000);
    await brickMoved(page, (x, from) => x >= from + 4, left, 'the held key to repeat');
    await page.tap(key('p'));
    await untilText(page, 'Paused', 'the pause');
    await page.tap(key('space'));
    await untilText(page, 'Paused', 'the pause to end', false);
    await page.tap(key('q'));
    await untilText(page, 'Quit game? (Y/N)', 'the quit question');
    await page.tap(key('y'));
    await untilText(page, 'Hall Of Fame', 'the hall of fame');
    await page.tap(key('space'));
    await untilText(page, '1) Sumble', 'the menu again');
    for (const [k, text] of [['3', 'Brick size?'], ['4', 'ouble wide?'], ['d', 'Press any key to start']]) {
      await page.tap(key(k));
      await untilText(page, text, 'the answer to ' + k);
    }
    const wide = await page.evaluate(() => /\+(-+)\+/.exec(kvirbel.screenText().split('\n')
      .filter(r => /\+-{10,}\+/.test(r)).pop())[1].length);
    assert.strictEqual(wide, 40, 'a playfield 20 cells wide');
    assert.deepStrictEqual(await page.evaluate(() => [keydowns, Array.from(pointers)]),
                           [0, [engine === 'webkit' ? 'mouse' : 'touch']], 'no keyboard key; the pointers used');
  },

  // A whole session, from the load through a game to the goodbye screen
  // and a normal end: nothing warned, failed or went uncaught, and the tune
  // had its audio context.
  async quiet(page, server) {
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await page.click('#screen');
    await until(page, () => kvirbel.audio.last.on && kvirbel.audio.ctx, null, 'the tune to sound');
    await quitAndName(page, '2', null);
    await page.keyboard.press('x');
    await untilText(page, '1) Sumble', 'the menu again');
    await page.keyboard.press('q');
    await untilText(page, 'Good Bye', 'the goodbye screen');
    await page.keyboard.press('x');
    await until(page, () => kvirbel.done, null, 'the end');
    await sleep(200);
    assert.deepStrictEqual(await page.messages(), [], 'console messages');
    assert.deepStrictEqual(await page.evaluate(() => kvirbel.done.status), 0, 'a normal end');
  },
};

(async () => {
  const test = tests[testName];
  if (!test) {
    console.error('unknown test ' + testName + '; tests: ' + Object.keys(tests).join(' '));
    fs.rmSync(scratch, { recursive: true, force: true });
    process.exit(2);
  }
  const server = await driver.serve(path.resolve(engines.site(engine, webDir, scratch)));
  let browser = null, page = null;
  let status = 0;
  // A test killed for its time still ends the browser it started.
  for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => {
    (browser ? browser.close() : Promise.resolve()).finally(() => {
      fs.rmSync(scratch, { recursive: true, force: true });
      process.exit(1);
    });
  });
  try {
    browser = await engines.launch(engine);
    page = await browser.newPage();
    await test(page, server);
    console.log(engine + ' ' + testName + ': passed');
  } catch (e) {
    console.error(engine + ' ' + testName + ': FAILED: ' + (e.stack || e));
    if (page) console.error(await lastLook(page));
    status = 1;
  } finally {
    if (browser) await browser.close();
    await server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  process.exit(status);
})();
