// offline bench: what the service worker costs the browser edition.
//
// Prints, in one run: the bytes (uncompressed and gzip -9) of the worker,
// the manifest and the icons; and the time from navigation to the first
// complete menu, median and slowest over RUNS rounds, of a first visit and
// of a returning one (its worker still running, or stopped as the browser
// stops an idle one), each beside the same build without its worker. The
// rounds interleave the cases, each in a fresh headless chromium.
//
//   node bench/web/offline_bench.js [--runs 10] [--web build-web/web]
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve, launch } = require('../../tests/web/driver.js');
const { option: opt, sleep, menuShown } = require('./bench_options.js');

const RUNS = Number(opt('runs', 10));
const WEB = path.resolve(opt('web', 'build-web/web'));
const OFFLINE_FILES = ['sw.js', 'manifest.webmanifest', 'icon-64.png', 'icon-192.png', 'icon-512.png'];

const workerActive = async () => {
  const r = await navigator.serviceWorker.getRegistration();
  return !!(r && r.active && r.active.state === 'activated');
};

// The first menu's time of one visit to url in a fresh browser: the first
// visit, or (returning) a second one after the first has installed its
// worker, which is stopped before when asked.
async function firstMenu(url, { returning, withWorker, stopWorker }) {
  const browser = await launch();
  try {
    let page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction(menuShown);
    if (returning) {
      if (withWorker) await page.waitForFunction(workerActive);
      await sleep(300);
      if (stopWorker) {
        const cdp = await page.target().createCDPSession();
        await cdp.send('ServiceWorker.enable');
        await cdp.send('ServiceWorker.stopAllWorkers');
        await sleep(300);
      }
      page = await browser.newPage();
      await page.goto(url);
      await page.waitForFunction(menuShown);
      const controlled = await page.evaluate(() => !!navigator.serviceWorker.controller);
      if (controlled !== withWorker) throw new Error('the visit to ' + url + ' was not as meant');
    }
    return await page.evaluate(() => kvirbel.firstDraw);
  } finally {
    await browser.close();
  }
}

function offlineBytes() {
  const rows = OFFLINE_FILES.map(name => {
    const data = fs.readFileSync(path.join(WEB, name));
    return [name, data.length, zlib.gzipSync(data, { level: 9 }).length];
  });
  rows.push(['all', rows.reduce((a, r) => a + r[1], 0), rows.reduce((a, r) => a + r[2], 0)]);
  return rows;
}

(async () => {
  console.log('file                   bytes  gzip -9');
  for (const [name, raw, gz] of offlineBytes())
    console.log(name.padEnd(20) + String(raw).padStart(8) + String(gz).padStart(9));

  const bare = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-offline-bench-'));
  fs.cpSync(WEB, bare, { recursive: true });
  fs.rmSync(path.join(bare, 'sw.js'));
  const withSite = await serve(WEB), bareSite = await serve(bare);
  const cases = [
    ['first visit, without a worker', bareSite, { returning: false, withWorker: false }],
    ['first visit, with the worker', withSite, { returning: false, withWorker: true }],
    ['returning, without a worker', bareSite, { returning: true, withWorker: false }],
    ['returning, worker running', withSite, { returning: true, withWorker: true }],
    ['returning, worker stopped', withSite, { returning: true, withWorker: true, stopWorker: true }],
  ];
  const times = cases.map(() => []);
  try {
    for (let run = 0; run < RUNS; run++)
      for (const [i, [, site, how]] of cases.entries()) times[i].push(await firstMenu(site.url, how));
  } finally {
    await withSite.close();
    await bareSite.close();
    fs.rmSync(bare, { recursive: true, force: true });
  }
  console.log('\nfirst complete menu, ms after navigation (' + RUNS + ' rounds)');
  for (const [i, [what]] of cases.entries()) {
    const t = times[i].sort((a, b) => a - b);
    console.log(what.padEnd(32) + 'median ' + t[Math.floor(t.length / 2)].toFixed(1).padStart(6) +
                '   slowest ' + t[t.length - 1].toFixed(1).padStart(6));
  }
})().catch(e => {
  console.error(e.stack || e);
  process.exit(1);
});
