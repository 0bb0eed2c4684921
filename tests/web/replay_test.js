// The browser edition's tests of recorded runs, in headless chromium (run
// by web_test.js):
//   record   the bar's Record choice opens the page again recording; a
//            real-time session of a Stackle game, its hall of fame and the
//            quit is recorded in memory, offered as a download while it
//            runs and after its end, and replays on the simulator with
//            every check held, its tables read and saved as in the page;
//   replay   a recording the terminal made (terminal.rec: a Stackle game,
//            its hall of fame, the quit) replays in the test mode with
//            every check held, as on the simulator; a recording named by an
//            absolute address or one of another origin is refused.
'use strict';

const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { simPath, until, untilText } = require('./support.js');

// The downloads the page offered so far: each link's name and text.
async function offered(page) {
  return page.evaluate(() => window.offeredRecordings || []);
}

// Keeps, in the page, what each download link it clicks holds.
function catchDownloads(page) {
  return page.evaluateOnNewDocument(() => {
    window.offeredRecordings = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (!this.download) return click.call(this);
      const entry = { name: this.download, text: null };
      window.offeredRecordings.push(entry);
      fetch(this.href).then(r => r.text()).then(t => { entry.text = t; });
    };
  });
}

module.exports = {
  async record(browser, server) {
    const page = await browser.newPage();
    await catchDownloads(page);
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    assert.strictEqual(await page.$eval('#record-button', b => b.textContent), 'Record');
    await Promise.all([page.waitForNavigation(), page.click('#record-button')]);
    assert.ok(new URL(page.url()).searchParams.get('record') === '1', page.url());
    await untilText(page, '1) Sumble', 'the menu of the recorded run');
    assert.strictEqual(await page.$eval('#record-button', b => b.textContent), 'Save recording');

    await page.keyboard.press('2');
    await untilText(page, 'Press any key to start', 'the Stackle screen');
    await page.keyboard.press('Enter');
    await untilText(page, 'Press any key to start', 'the game to start', false);
    for (const key of ['ArrowLeft', 'ArrowUp', 'ArrowRight', 'ArrowDown']) await page.keyboard.press(key);
    await until(page, () => kvirbel.recording().includes('\n; check 200 '), null,
                'the check of tick 200', 20000);
    await page.keyboard.press('ArrowLeft');
    await page.click('#record-button');
    await until(page, () => (window.offeredRecordings[0] || {}).text, null, 'the recording so far');
    await page.keyboard.press('q');
    await untilText(page, 'Quit game? (Y/N)', 'the quit question');
    await page.keyboard.press('y');
    await untilText(page, 'Hall Of Fame', 'the hall of fame');
    await page.keyboard.press('x');
    await untilText(page, '1) Sumble', 'the menu again');
    await page.keyboard.press('q');
    await untilText(page, 'Good Bye', 'the goodbye');
    await page.keyboard.press('x');
    await until(page, () => kvirbel.done, null, 'the program to end');
    await page.click('#record-button');
    await until(page, () => (window.offeredRecordings[1] || {}).text, null, 'the whole recording');

    const [during, after] = await offered(page);
    assert.match(after.name, /^kvirbel-\d{8}-\d{6}\.rec$/);
    assert.ok(after.text.startsWith(during.text), 'the recording so far is where the whole one starts');
    assert.match(after.text, /^; kvirbel recording 1 by kvirbel \S+\n; time \d+\n/);
    assert.match(after.text, /\n; table \d+ stackle\.dat none\n; saved \d+ stackle\.dat 0 [0-9a-f]{120}\n/);
    assert.match(after.text, /\n; end \d+ status 0\n$/);
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-rec-')), 'run.rec');
    fs.writeFileSync(file, after.text);
    const checks = after.text.split('\n').filter(l => l.startsWith('; check ')).length;
    assert.ok(checks > 0, 'the run was long enough for a check');
    const out = execFileSync(simPath, ['--replay', file], { encoding: 'utf8' });
    assert.match(out, new RegExp('^replay: all ' + checks + ' checks held\nend status=0 tick=\\d+\n$'));
    fs.rmSync(path.dirname(file), { recursive: true });
  },

  async replay(browser, server) {
    const file = path.join(__dirname, 'terminal.rec');
    const want = execFileSync(simPath, ['--replay', file], { encoding: 'utf8' });
    assert.match(want, /^replay: all [1-9]\d* checks held\nend status=0 tick=\d+\n$/);
    const page = await browser.newPage();
    await page.goto(server.url + '?clock=sim&replay=terminal.rec');
    await until(page, () => kvirbel.done, null, 'the replay to end', 30000);
    const done = await page.evaluate(() => kvirbel.done);
    assert.strictEqual(done.status, 0, done.out.concat(done.err).join('\n'));
    assert.strictEqual(done.out.join('\n') + '\n', want);

    const origin = new URL(server.url).origin;
    for (const from of [origin + '/terminal.rec', '//' + new URL(server.url).host + '/terminal.rec',
                        'http://elsewhere.invalid/terminal.rec', '/\\elsewhere.invalid/terminal.rec',
                        'data:text/plain,x']) {
      const refused = await browser.newPage();
      await refused.goto(server.url + '?clock=sim&replay=' + encodeURIComponent(from));
      await until(refused, () => getComputedStyle(document.getElementById('error')).display !== 'none',
                  null, 'the refusal of ' + from);
      const text = await refused.$eval('#error', e => e.textContent);
      assert.ok(text.includes('is no relative address of this page\'s own'), from + ': ' + text);
      assert.strictEqual(await refused.evaluate(() => kvirbel.done), null, from + ': the program ran');
      await refused.close();
    }
  },
};
