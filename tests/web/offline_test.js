// The browser edition's tests of the offline copy kept by the service
// worker, in headless chromium (run by web_test.js):
//   offline  a reload with the server stopped shows the menu and plays;
//   update   a new build reaches the page whole, script and wasm together,
//            never one without the other, however it is put on the server;
//   copies   copies at two paths of one site keep their own caches;
//   bypass   a test-mode URL neither installs the worker nor is served
//            from its cache;
//   insecure a page served over plain http by a name that is no address
//            of this machine's own tells the player once, and why, that
//            it is not kept for offline play.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { webDir, driver, until, untilNotice, untilText, playfieldBrickSource } = require('./support.js');

module.exports = {
  // The server reached by a name of its own (still this machine's
  // loopback, through the browser's resolver): no secure context, so no
  // service worker; the notice says so once, with the reason.
  async insecure(browser, server) {
    const other = await driver.launch({ extra: ['--host-resolver-rules=MAP kvirbel.test 127.0.0.1'] });
    try {
      const page = (await other.pages())[0];
      await page.goto(server.url.replace('127.0.0.1', 'kvirbel.test'));
      await untilText(page, '1) Sumble', 'the menu');
      assert.strictEqual(await page.evaluate(() => window.isSecureContext), false, 'no secure context');
      await untilNotice(page, 'Kvirbel will not be kept for offline play: the page comes over plain http');
      await new Promise(r => setTimeout(r, 1000));
      const told = await page.evaluate(() => document.getElementById('notice').textContent);
      assert.strictEqual(told.split('offline play:').length - 1, 1, 'told once: ' + told);
    } finally {
      await other.close();
    }
  },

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
