// web bench: the browser edition's cost in headless chromium.
//
// Prints, in one run: the bytes of the page (each file and in all,
// uncompressed and gzip -9); the time from navigation to the first complete
// menu screen (median and slowest of RUNS page loads); the CPU of chromium's
// renderer processes and of all its processes (from /proc/PID/task/*/
// schedstat) over SECONDS of an untouched Stackle game and of one with an
// arrow key every 150 ms, with the sound on and off; the frames drawn per second in those windows and
// the ticks that passed.
//
//   node bench/web/web_bench.js [--seconds 30] [--runs 10] [--web build-web/web]
//
// The terminal edition's figures for the same windows come from
// bench/term/term_bench.py and bench/term/first_screen.py, run beside it.
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const { serve, launch } = require('../../tests/web/driver.js');

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf('--' + name);
  return i >= 0 ? args[i + 1] : fallback;
};
const SECONDS = Number(opt('seconds', 30));
const RUNS = Number(opt('runs', 10));
const WEB = path.resolve(opt('web', 'build-web/web'));
const sleep = ms => new Promise(r => setTimeout(r, ms));

function pageBytes() {
  const rows = [];
  for (const name of fs.readdirSync(WEB).sort()) {
    const data = fs.readFileSync(path.join(WEB, name));
    rows.push([name, data.length, zlib.gzipSync(data, { level: 9 }).length]);
  }
  rows.push(['all', rows.reduce((a, r) => a + r[1], 0), rows.reduce((a, r) => a + r[2], 0)]);
  return rows;
}

// CPU nanoseconds of every thread of pid so far.
function cpuNs(pid) {
  let sum = 0;
  try {
    for (const t of fs.readdirSync('/proc/' + pid + '/task'))
      sum += Number(fs.readFileSync('/proc/' + pid + '/task/' + t + '/schedstat', 'utf8').split(' ')[0]);
  } catch (e) { /* gone */ }
  return sum;
}

// The browser's processes (itself and its descendants) with their types.
function processes(rootPid) {
  const out = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,args='], { encoding: 'utf8' });
  const rows = out.trim().split('\n').map(l => {
    const m = /^\s*(\d+)\s+(\d+)\s+(.*)$/.exec(l);
    return { pid: Number(m[1]), ppid: Number(m[2]), args: m[3] };
  });
  const mine = new Set([rootPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const r of rows)
      if (!mine.has(r.pid) && mine.has(r.ppid)) { mine.add(r.pid); grew = true; }
  }
  return rows.filter(r => mine.has(r.pid)).map(r => ({
    pid: r.pid, type: (/--type=([\w-]+)/.exec(r.args) || [null, 'browser'])[1] }));
}

async function firstScreens(server) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const browser = await launch();
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.kvirbel && kvirbel.firstDraw !== null &&
                                      kvirbel.screenText().includes('Q) Quit'));
    times.push(await page.evaluate(() => kvirbel.firstDraw));
    await browser.close();
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], max: times[times.length - 1] };
}

// One window of SECONDS in a Stackle game, untouched or with an arrow key
// every 150 ms, with the sound on or (S in the menu) off. The keys that
// start the game are the gesture that lets the page sound.
async function gameWindow(server, withKeys, soundOff) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.kvirbel && kvirbel.firstDraw !== null);
  if (soundOff) {
    await page.keyboard.press('s');
    await sleep(300);
  }
  await page.keyboard.press('2');
  await sleep(500);
  await page.keyboard.press('Enter');
  await sleep(1000);
  const procs = processes(browser.process().pid);
  const before = procs.map(p => cpuNs(p.pid));
  const [f0, t0] = await page.evaluate(() => [kvirbel.frames(), kvirbel.ticks()]);
  const start = process.hrtime.bigint();
  if (withKeys) {
    const end = Date.now() + SECONDS * 1000;
    for (let i = 0; Date.now() < end; i++) {
      await page.keyboard.press(i % 2 ? 'ArrowRight' : 'ArrowLeft');
      await sleep(150);
    }
  } else {
    await sleep(SECONDS * 1000);
  }
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  const [f1, t1] = await page.evaluate(() => [kvirbel.frames(), kvirbel.ticks()]);
  const used = procs.map((p, i) => cpuNs(p.pid) - before[i]);
  const pct = filter => 100 * used.filter((_, i) => filter(procs[i])).reduce((a, b) => a + b, 0) / 1e9 / wall;
  await browser.close();
  return { renderer: pct(p => p.type === 'renderer'), all: pct(() => true),
           fps: (f1 - f0) / wall, ticks: t1 - t0, wall };
}

(async () => {
  console.log('page bytes (file, uncompressed, gzip -9):');
  for (const [name, raw, gz] of pageBytes()) console.log('  ' + name.padEnd(14) + String(raw).padStart(9) + String(gz).padStart(9));
  const server = await serve(WEB);
  const first = await firstScreens(server);
  console.log('first complete menu screen after navigation: median ' + first.median.toFixed(1) +
              ' ms, slowest ' + first.max.toFixed(1) + ' ms (' + RUNS + ' loads)');
  for (const [keys, soundOff] of [[false, false], [true, false], [false, true], [true, true]]) {
    const w = await gameWindow(server, keys, soundOff);
    console.log('sound ' + (soundOff ? 'off, ' : 'on,  ') + (keys ? 'arrow key every 150 ms' : 'untouched game       ') +
                ': renderer ' + w.renderer.toFixed(2) + ' % of a core, all chromium processes ' +
                w.all.toFixed(2) + ' %, ' + w.fps.toFixed(2) + ' frames/s, ' + w.ticks + ' ticks in ' +
                w.wall.toFixed(1) + ' s');
  }
  await server.close();
})();
