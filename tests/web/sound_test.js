// The browser edition's tests of the speaker in Web Audio, in headless
// chromium (run by web_test.js):
//   hidden   while the tab is hidden the clock stands still and the
//            speaker is silent;
//   audio    the menu tune's first notes reach the audio graph at their
//            frequencies, ticks and times;
//   silent   the sound switched off lets the audio device go after the
//            quiet spell, and switched on again the tune sounds.
'use strict';

const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { simPath, sleep, until, untilText } = require('./support.js');

module.exports = {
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
};

const TICK_MS = 65536 * 1000 / 1193180;

// A click on the page: the player's first gesture, which lets sound start.
function gesture(page) { return page.mouse.click(500, 300); }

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
