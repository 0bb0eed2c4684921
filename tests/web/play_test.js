// The browser edition's tests of a player's session and of a page that
// cannot load its program, in headless chromium (run by web_test.js):
//   play     in real time a player starts Stackle, moves, pauses, opens
//            help, quits and enters a name that is still there after a reload;
//   quiet    a normal session, quit through the menu, logs no warning or
//            error and keeps no audio log.
//   load     a page opened as a file, or whose program cannot be fetched,
//            says why in its error box; its Scores box still opens.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {
  webDir, driver, sleep, until, loadTable, quitAndName, storedRecords, untilText,
  playfieldBrickSource,
} = require('./support.js');

module.exports = {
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

  // Opened as a file, the page says it must be served and how; a program
  // that cannot be fetched is told in the error box too, and the Scores
  // box still opens.
  async load(browser, server) {
    const page = await browser.newPage();
    const errorBox = () => {
      const e = document.getElementById('error');
      return e && getComputedStyle(e).display !== 'none' ? e.textContent : null;
    };
    await page.goto('file://' + path.resolve(webDir, 'index.html'));
    await until(page, errorBox, null, 'the error box on file://');
    assert.match(await page.evaluate(errorBox), /file:\/\/.*scripts\/web/s, 'why and how to serve it');
    assert.match(await page.evaluate(errorBox), /"python3 -m http\.server --bind 127\.0\.0\.1".*http:\/\/127\.0\.0\.1:8000\//s,
                 'a server on this machine alone, and its address');

    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-'));
    for (const f of ['index.html', 'page.js', 'kvirbel.js']) fs.copyFileSync(path.join(webDir, f), path.join(dir, f));
    const broken = await driver.serve(dir);
    try {
      await page.goto(broken.url);
      await until(page, errorBox, null, 'the error box without the wasm');
      assert.match(await page.evaluate(errorBox), /kvirbel\.wasm/, 'the missing program named');
      // The Scores box of the test mode, the program not up: no table.
      await page.goto(broken.url + '?clock=sim');
      await until(page, errorBox, null, 'the error box without the wasm, in the test mode');
      await page.click('#scores-button');
      const links = () => document.getElementById('score-links').textContent;
      await until(page, l => eval(l)() !== '', links.toString(), 'the Scores box filled');
      assert.strictEqual(await page.evaluate(links), '(no table yet)', 'the Scores box before the program');
    } finally {
      await broken.close();
    }
  },
};
