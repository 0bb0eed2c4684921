// The browser edition's tests of the keys (the keyboard's, the on-screen
// ones, the soft keyboard and a gamepad), in headless chromium (run by
// web_test.js):
//   keys     any keyboard layout gives the menu's digits and letters, a name
//            takes what the keys type, and the browser and the page's own
//            controls keep their keys;
//   touch    touch alone plays Stackle on a phone and sets up a double-wide
//            Crazle with the on-screen keys;
//   touchfit the on-screen keys, all of them, big enough and beside the
//            screen upright and turned, and only asked for on a desk;
//   softkeys the soft keyboard's button while a name is read, its field
//            typing into the name;
//   gamepad  a standard gamepad's buttons, d-pad and left stick, listened
//            for once the player asks and polled once connected; a pad
//            alone quits a game; a pad of another layout is told; the
//            choice is kept, and its notice goes with it;
//   phones   on phones upright and turned, nothing covers the keys or the
//            screen, a finger's controls are big enough, the bar readable
//            at rest, the screen still from the first frame and as large
//            as fits on a dense screen; a tap on the end's banner plays
//            again; on a desk the bar is never over the screen;
//   focus    Tab moves between the screen and the page's controls, the
//            focus shows, and the screen has the keys again once a control
//            has done its work.
'use strict';

const assert = require('assert');
const {
  until, loadTable, storedRecords, tableNames, untilNotice, untilText, playfieldBrickSource,
} = require('./support.js');

module.exports = {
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

    const cdp = await page.target().createCDPSession();
    const typeKey = async (key, code, vk) => {
      for (const type of ['keyDown', 'keyUp'])
        await cdp.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: vk,
                                                   text: type === 'keyDown' ? key : undefined });
    };
    // A Russian layout's ы at the S key switches the sound, and back.
    await typeKey('\u044b', 'KeyS', 83);
    await untilText(page, 'S) Sound: off', 'the sound switched off by the key at S');
    await typeKey('\u044b', 'KeyS', 83);
    await untilText(page, 'S) Sound: on', 'the sound on again');

    await loadTable(page, 'sumble.dat');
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
        if (/^[A-Za-z0-9]{2,}$/.test(k.text))
          assert.ok(new RegExp('\\b' + k.text + '\\b', 'i').test(k.label), 'the name "' + k.label + '" holds "' + k.text + '"');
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
  // held d-pad moves the brick and repeats, so does the left stick beyond
  // its dead zone, Start pauses, Back and Y quit the game. A pad of another
  // layout is told; switched off, the notice of gamepads goes.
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
    const moved = await page.evaluate(() => playfieldBrick(kvirbel.cells()));
    await page.evaluate(() => { pad.axes[0] = 0.3; });
    await page.evaluate(() => new Promise(r => setTimeout(r, 300)));
    assert.strictEqual(await page.evaluate(() => playfieldBrick(kvirbel.cells())), moved, 'the stick in its dead zone');
    await page.evaluate(() => { pad.axes[0] = 0.9; });
    await until(page, x => playfieldBrick(kvirbel.cells()) > x, moved, 'the left stick to move the brick right');
    await page.evaluate(() => { pad.axes[0] = 0; });
    await push(9, 'Paused');
    await push(0, 'Paused', false);
    await push(8, 'Quit game? (Y/N)');
    await push(3, 'Hall Of Fame');
    await page.reload();
    await untilText(page, '1) Sumble', 'the menu after a reload');
    await until(page, () => document.getElementById('pad-button').getAttribute('aria-pressed') === 'true',
                null, 'the gamepad asked for at the last visit');
    assert.deepStrictEqual(await padListeners(page), ['gamepadconnected', 'gamepaddisconnected'], 'the choice kept');
    await page.evaluate(() => {
      const e = new Event('gamepadconnected');
      e.gamepad = Object.assign({}, pad, { id: 'odd pad', mapping: '' });
      window.dispatchEvent(e);
    });
    await untilNotice(page, 'The gamepad "odd pad" has no standard layout');
    await page.click('#pad-button');
    await until(page, () => !/gamepad/i.test(document.getElementById('notice').textContent), null,
                'the notice of gamepads to go');
  },

  // Phones of five shapes: at the menu with the Gamepad notice and the
  // Scores box open, the bar, the notice and the box overlap neither a key
  // nor the screen, every control a finger uses is 40x40 at least, and the
  // bar's text has 4.5:1 against black at rest; the layout did not shift
  // as the program started. Turned at a pixel ratio of 3 the screen is
  // nearly as large as fits. At 360x640, after the goodbye screen, the
  // banner asks for a key or a tap, covers nothing, and a tap on it plays
  // again. On desks of 1280x720 and 1366x768 the bar is beside the screen.
  async phones(browser, server) {
    for (const [width, height] of [[360, 640], [640, 360], [390, 844], [844, 390], [280, 653]]) {
      const what = ' at ' + width + 'x' + height;
      // A profile of its own: the Gamepad choice is kept.
      const context = await browser.createBrowserContext();
      const page = await phone(context, width, height);
      await page.evaluateOnNewDocument(() => {
        window.shifted = 0;
        // Every shift: no input comes before the menu (an emulated touch
        // screen marks them all as after input).
        new PerformanceObserver(l => { for (const e of l.getEntries()) shifted += e.value; })
          .observe({ type: 'layout-shift', buffered: true });
      });
      await page.goto(server.url);
      await untilText(page, '1) Sumble', 'the menu' + what);
      const rest = await page.evaluate(barContrast);
      assert.ok(rest >= 4.5, 'the bar\'s contrast at rest ' + rest.toFixed(2) + what);
      assert.ok(await page.evaluate(() => shifted) <= 0.1, 'layout shifts ' + await page.evaluate(() => shifted) + what);
      await tapKey(page, null, '#pad-button');
      await untilNotice(page, 'Gamepad: press one of its buttons.');
      await tapKey(page, null, '#scores-button');
      await page.waitForSelector('#score-links', { visible: true });
      await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
      const got = await page.evaluate(pageLayout);
      for (const [name, r] of Object.entries(got.things)) {
        assert.ok(!overlap(r, got.screen), name + ' over the screen' + what + ': ' + JSON.stringify([r, got.screen]));
        for (const k of got.keys) assert.ok(!overlap(r, k), name + ' over the key ' + k.key + what);
        assert.ok(r.left >= 0 && r.top >= 0 && r.right <= width + 0.01 && r.bottom <= height + 0.01,
                  name + ' inside the window' + what + ': ' + JSON.stringify(r));
      }
      for (const c of got.controls)
        assert.ok(c.width >= 40 && c.height >= 40, 'the control "' + c.text + '" is ' + c.width + 'x' + c.height + what);
      await context.close();
    }

    const dense = await browser.newPage();
    await dense.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
    await dense.goto(server.url);
    await untilText(dense, '1) Sumble', 'the menu turned at a pixel ratio of 3');
    const d = await dense.evaluate(pageLayout);
    const left = Math.min(...d.keys.map(k => k.left)), barBottom = d.things.bar.bottom;
    const fits = Math.min(left / 720, (390 - barBottom) / 400) * 720;
    assert.ok(d.screen.width >= 0.95 * fits, 'a screen ' + d.screen.width + ' wide where ' + fits + ' fit');
    await dense.close();

    const page = await phone(browser, 360, 640);
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await tapKey(page, 'q');
    await untilText(page, 'Good Bye', 'the goodbye screen');
    await tapKey(page, 'space');
    await until(page, () => getComputedStyle(document.getElementById('again')).display !== 'none', null, 'the banner');
    // The page fits again in the frame after the banner takes its band.
    await page.evaluate(() => new Promise(r => {
      requestAnimationFrame(() => requestAnimationFrame(r));
      setTimeout(r, 500);  // a page the browser does not draw just now
    }));
    const end = await page.evaluate(pageLayout);
    assert.ok(end.things.again.text.includes('press a key or tap'), 'the banner\'s words: ' + end.things.again.text);
    assert.ok(!overlap(end.things.again, end.screen), 'the banner over the screen');
    for (const k of end.keys) assert.ok(!overlap(end.things.again, k), 'the banner over the key ' + k.key);
    await page.evaluate(() => { window.notReloaded = true; });
    await tapKey(page, null, '#again span');
    await until(page, () => !window.notReloaded && window.kvirbel && kvirbel.firstDraw !== null, null, 'the page to play again');
    await untilText(page, '1) Sumble', 'the menu again');

    for (const [width, height] of [[1280, 720], [1366, 768]]) {
      const desk = await browser.newPage();
      await desk.setViewport({ width, height });
      await desk.goto(server.url);
      await untilText(desk, '1) Sumble', 'the menu on a desk');
      const got = await desk.evaluate(pageLayout);
      assert.ok(!overlap(got.things.bar, got.screen), 'the bar over the screen at ' + width + 'x' + height);
      await desk.close();
    }
  },

  // From the screen, Tab reaches the bar's first control and Shift+Tab
  // comes back; the focus shows on both. After a download link, the Keys
  // button and a notice's button, the next key plays.
  async focus(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'stackle.dat');
    const focused = () => page.evaluate(() => {
      const e = document.activeElement;
      return { id: e.id, inBar: !!e.closest('#bar'), first: e === document.querySelector('#bar input, #bar button'),
               ring: getComputedStyle(e).outlineStyle };
    });
    await page.focus('#screen');
    await page.keyboard.press('Tab');
    const bar = await focused();
    assert.ok(bar.inBar && bar.first && bar.ring !== 'none', 'Tab from the screen: ' + JSON.stringify(bar));
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    const back = await focused();
    assert.ok(back.id === 'screen' && back.ring !== 'none', 'Shift+Tab back to the screen: ' + JSON.stringify(back));
    assert.ok((await page.evaluate(() => kvirbel.screenText())).includes('1) Sumble'), 'Tab is no key of the menu');

    const cdp = await page.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'deny' });
    await page.click('#scores-button');
    await (await page.waitForSelector('#score-links a', { timeout: 10000 })).click();
    await page.keyboard.press('2');
    await untilText(page, 'Press any key to start', 'the key after a download link to start Stackle');
    await page.keyboard.press('Enter');
    await untilText(page, 'Press any key to start', 'the game to start', false);
    for (const control of ['#keys-button', '#notice-close']) {
      if (control === '#notice-close') await page.evaluate(() => { document.getElementById('notice').style.display = 'block'; });
      await page.click(control);
      await page.keyboard.press('p');
      await untilText(page, 'Paused', 'the pause key after ' + control);
      await page.keyboard.press('Enter');
      await untilText(page, 'Paused', 'the pause to end after ' + control, false);
    }
    assert.strictEqual((await focused()).id, 'screen', 'the screen has the focus');
  },
};

// The gamepad events the page's window listens for, sorted.
async function padListeners(page) {
  const cdp = await page.target().createCDPSession();
  const win = await cdp.send('Runtime.evaluate', { expression: 'window' });
  const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: win.result.objectId });
  await cdp.detach();
  return listeners.map(l => l.type).filter(t => t.startsWith('gamepad')).sort();
}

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
    .map(b => Object.assign(box(b), { key: b.dataset.key, label: b.getAttribute('aria-label'), text: b.textContent }));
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

// In the page: the boxes of the screen, the keys shown, the page's own
// things shown (the bar, the Scores box, the notice, the end's banner),
// and each control a finger may use.
function pageLayout() {
  const box = e => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  const shown = e => e.offsetParent !== null || getComputedStyle(e).position === 'fixed' && getComputedStyle(e).display !== 'none';
  const things = {};
  for (const id of ['bar', 'scores', 'notice', 'again'])
    if (shown(document.getElementById(id))) things[id] = Object.assign(box(document.getElementById(id)), { text: document.getElementById(id).textContent });
  const keys = Array.from(document.querySelectorAll('#keys button[data-key]')).filter(b => b.offsetParent !== null)
    .map(b => Object.assign(box(b), { key: b.dataset.key }));
  const controls = Array.from(document.querySelectorAll('#bar button, #bar label, #scores button, #scores a, #notice button'))
    .filter(c => c.offsetParent !== null).map(c => Object.assign(box(c), { text: c.textContent }));
  return { screen: box(document.getElementById('screen')), keys, things, controls };
}

// In the page: the lowest contrast of the bar's controls' text against
// the black behind them, as the browser shows them.
function barContrast() {
  // The colour's channels dimmed by the opacity over black, as shown.
  const luminance = (rgb, opacity) => {
    const [r, g, b] = rgb.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map(v => v * opacity / 255)
      .map(v => (v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  let lowest = Infinity;
  for (const c of document.querySelectorAll('#bar button, #bar label')) {
    let opacity = 1;
    for (let e = c; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
    const l = luminance(getComputedStyle(c).color, opacity);
    lowest = Math.min(lowest, (l + 0.05) / 0.05);
  }
  return lowest;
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
