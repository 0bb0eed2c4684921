// The browser edition's tests of the screen as the browser draws it, in
// headless chromium (run by web_test.js):
//   screens  the test mode's canvas equals, pixel for pixel, the simulator's
//            screens drawn here in the VGA font, and its port writes equal
//            the simulator's;
//   pixels   whole device pixels per VGA pixel where they fit, and the
//            screenshot shows what the canvas holds;
//   reader   the accessibility tree holds the screen's text (the menu, the
//            quit question, the name prompt, the hall of fame) and never
//            the credits ticker, the live region says each box once, and
//            the name field is there only while a name is asked.
'use strict';

const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { simPath, driver, until, untilText, loadTable } = require('./support.js');

const FONT_DIR = process.env.KV_FONT_DIR || '/usr/share/consolefonts';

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

module.exports = {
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

  // The canvas on whole device pixels, measured as the browser lays it out
  // (device-pixel-content-box and the position times the pixel ratio), in
  // both pixel shapes, unless a dense screen's whole scale loses more than
  // a tenth; a phone's window below two device pixels per VGA pixel is
  // filled instead. The screenshot of the opaque, desynchronized
  // canvas shows what it holds. The full-screen button goes in and out, its
// label saying what it does.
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
      // At two device pixels to a CSS pixel and more, a whole scale only
      // where it loses a tenth at most: 2x would lose 28 % here, 5 % below.
      { width: 1000, height: 600, dpr: 2, crt: false, want: [2000, 1111] },
      { width: 760, height: 440, dpr: 2, crt: false, want: [1440, 800] },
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
          // The program still running: the end's banner would take a band.
          await tab.goto(server.url + '?clock=sim&ticks=1000000');
          await untilText(tab, '1) Sumble', 'the menu in the test mode');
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
    const label = () => document.getElementById('full-button').textContent;
    await until(page, l => eval(l)() === 'Exit full screen', label.toString(), 'the button to say it leaves full screen');
    await page.click('#full-button');
    await until(page, () => document.fullscreenElement === null, null, 'full screen to end');
    await until(page, l => eval(l)() === 'Full screen', label.toString(), 'the button to say Full screen again');
  },

  // The screen read by a screen reader, through the accessibility tree:
  // at each moment the screen's text and the live region hold what the
  // screen shows, the ticker's words are never there, and the text box of
  // the name only while the name is asked.
  async reader(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'stackle.dat');
    const cdp = await page.target().createCDPSession();
    await cdp.send('Accessibility.enable');
    // The names of the tree's nodes, those of the live region apart.
    const tree = async () => {
      const { nodes } = await cdp.send('Accessibility.getFullAXTree');
      const byId = new Map(nodes.map(n => [n.nodeId, n]));
      const name = n => (n.name && n.name.value) || '';
      const live = new Set();
      for (const n of nodes)
        if (n.role && n.role.value === 'status' && name(n) === 'What the screen shows')
          for (const q = [n]; q.length;) {
            const m = q.pop();
            live.add(m.nodeId);
            for (const c of m.childIds || []) if (byId.has(c)) q.push(byId.get(c));
          }
      const ticker = (await page.evaluate(() => kvirbel.screenText().split('\n')[24])).trim();
      const all = nodes.filter(n => !n.ignored).map(name);
      assert.ok(ticker.length < 8 || !all.some(t => t.includes(ticker)), 'the ticker\'s "' + ticker + '" in the tree');
      return {
        text: nodes.filter(n => !n.ignored && !live.has(n.nodeId) && n.role && n.role.value === 'StaticText').map(name),
        live: nodes.filter(n => live.has(n.nodeId) && n.role && n.role.value === 'StaticText').map(name),
        fields: nodes.filter(n => !n.ignored && n.role && n.role.value === 'textbox').map(name),
        screen: nodes.filter(n => n.role && n.role.value === 'application').map(name),
      };
    };
    const untilTree = async (want, what) => {
      let got;
      for (let i = 0; i < 100; i++) {
        got = await tree();
        if (want.every(w => got.text.includes(w))) return got;
        await new Promise(r => setTimeout(r, 50));
      }
      throw new Error('the tree without ' + what + ': ' + JSON.stringify(got));
    };
    const menu = ['1) Sumble', '2) Stackle', '3) Crazle', 'S) Sound: on', 'Q) Quit'];
    let got = await untilTree(menu, 'the menu');
    assert.deepStrictEqual(got.live, menu, 'the menu said');
    assert.deepStrictEqual(got.fields, [], 'no name field at the menu');
    assert.deepStrictEqual(got.screen, ['Kvirbel\'s screen'], 'the screen named');

    await page.keyboard.press('2');
    await untilText(page, 'Press any key to start', 'the Stackle screen');
    await page.keyboard.press('Enter');
    await untilText(page, 'Press any key to start', 'the game to start', false);
    await page.keyboard.press('q');
    got = await untilTree(['Quit game? (Y/N)', 'Score: 0'], 'the quit question');
    assert.deepStrictEqual(got.live, ['Quit game? (Y/N)'], 'the question said');
    await page.keyboard.press('y');
    got = await untilTree(['Please enter your name:'], 'the name prompt');
    assert.deepStrictEqual(got.live, ['Please enter your name:'], 'the prompt said');
    assert.deepStrictEqual(got.fields, ['Name'], 'the name field while the name is asked');
    await page.keyboard.type('Ann');
    got = await untilTree(['Ann'], 'the name typed');
    assert.deepStrictEqual(got.live, ['Please enter your name:'], 'the prompt said once');
    await page.keyboard.press('Enter');
    got = await untilTree(['Hall Of Fame', '1. Ann 0', '5. empty -1'], 'the hall of fame');
    assert.deepStrictEqual(got.live, ['Hall Of Fame', '1. Ann 0', '2. empty -1', '3. empty -1', '4. empty -1',
                                      '5. empty -1', 'Best Of Best'], 'the hall of fame said');
    assert.deepStrictEqual(got.fields, [], 'the name field gone');
  },
};
