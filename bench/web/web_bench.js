// web bench: the browser edition's cost in headless chromium.
//
// Prints, in one run, the parts asked for (--parts, all by default):
//   size   the bytes of the page (each file and in all, uncompressed and
//          gzip -9), and of the program's own files (index.html, page.js,
//          kvirbel.js, kvirbel.wasm) together;
//   first  the time from navigation to the first complete menu screen
//          (median and slowest of RUNS page loads);
//   floor  an untouched Stackle game of each build given to --web (one
//          or several, by commas), the floor page (floor.html beside this
//          script) and the canvas floor (canvas_floor.html), each in a
//          browser of its own, all at once, measured over the same
//          SECONDS: the CPU of every process of each browser (its process
//          tree, from /proc/PID/task/*/schedstat) in % of a core and each
//          game's as a ratio of each floor's, with the sound off and on;
//          ROUNDS rounds and their medians;
//   serial the CPU of chromium's renderer processes and of all its
//          processes over SECONDS of an untouched Stackle game and of one
//          with an arrow key every 150 ms, with the sound on and off, one
//          after another; the frames drawn per second in those windows and
//          the ticks that passed.
//
//   node bench/web/web_bench.js [--parts size,first,floor,serial] [--seconds 30]
//                               [--runs 10] [--rounds 3] [--settle 10] [--after 1]
//                               [--web build-web/web[,OTHER/web...]]
//
// The terminal edition's figures for the same windows come from
// bench/term/term_bench.py and bench/term/first_screen.py, run beside it.
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const { serve, launch } = require('../../tests/web/driver.js');
const { option: opt, sleep, menuShown } = require('./bench_options.js');

const SECONDS = Number(opt('seconds', 30));
const RUNS = Number(opt('runs', 10));
const ROUNDS = Number(opt('rounds', 3));
const SETTLE = Number(opt('settle', 10));
const AFTER = Number(opt('after', 1));
const PARTS = new Set(opt('parts', 'size,first,floor,serial').split(','));
const PROGRAM_FILES = ['index.html', 'page.js', 'kvirbel.js', 'kvirbel.wasm'];
// The builds: the first for every part; the floor part runs them all.
const WEBS = opt('web', 'build-web/web').split(',');
const WEB = path.resolve(WEBS[0]);

function pageBytes() {
  const rows = [];
  for (const name of fs.readdirSync(WEB).sort()) {
    const data = fs.readFileSync(path.join(WEB, name));
    rows.push([name, data.length, zlib.gzipSync(data, { level: 9 }).length]);
  }
  const sum = (filter, col) => rows.filter(filter).reduce((a, r) => a + r[col], 0);
  const program = r => PROGRAM_FILES.includes(r[0]);
  rows.push(['program', sum(program, 1), sum(program, 2)]);
  rows.push(['all', sum(r => r[0] !== 'program', 1), sum(r => r[0] !== 'program', 2)]);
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

// The time from navigation to the draw that first put the complete menu on
// the canvas (its last line, "Q) Quit", in the cells drawn), for RUNS loads,
// each in a fresh browser.
async function firstScreens(server) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const browser = await launch();
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      let k;
      Object.defineProperty(window, 'kvirbel', {
        configurable: true,
        get: () => k,
        set(v) {
          k = v;
          const draw = v.draw;
          v.menuDrawn = null;
          v.draw = (...a) => {
            draw(...a);
            if (v.menuDrawn === null && v.screenText().includes('Q) Quit')) v.menuDrawn = performance.now();
          };
        },
      });
    });
    await page.goto(server.url);
    await page.waitForFunction(() => window.kvirbel && kvirbel.menuDrawn !== null);
    times.push(await page.evaluate(() => kvirbel.menuDrawn));
    await browser.close();
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], max: times[times.length - 1] };
}

// A fresh browser at a Stackle game, untouched since its start, with the
// sound on or (S in the menu) off. The keys that start the game are the
// gesture that lets the page sound. Resolves to { browser, page }.
async function startStackle(server, soundOff, browser) {
  browser = browser || await launch();
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(menuShown);
  if (soundOff) await page.keyboard.press('s');
  await page.keyboard.press('2');
  await page.waitForFunction(() => kvirbel.screenText().includes('Press any key to start'));
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !kvirbel.screenText().includes('Press any key to start'));
  return { browser, page };
}

// The CPU so far of every process of a browser, at the start of a window;
// its end() gives the % of a core each of its processes' types used since.
function cpuMeter(browser) {
  const procs = processes(browser.process().pid);
  const before = procs.map(p => cpuNs(p.pid));
  const start = process.hrtime.bigint();
  return {
    end() {
      const wall = Number(process.hrtime.bigint() - start) / 1e9;
      const used = procs.map((p, i) => cpuNs(p.pid) - before[i]);
      const pct = filter => 100 * used.filter((_, i) => filter(procs[i])).reduce((a, b) => a + b, 0) / 1e9 / wall;
      const types = {};
      for (const t of new Set(procs.map(p => p.type))) types[t] = pct(p => p.type === t);
      return { renderer: pct(p => p.type === 'renderer'), all: pct(() => true), types, wall };
    },
  };
}

// One window of SECONDS in a Stackle game, untouched or with an arrow key
// every 150 ms, with the sound on or off.
async function gameWindow(server, withKeys, soundOff) {
  const { browser, page } = await startStackle(server, soundOff);
  await sleep(1000);
  const meter = cpuMeter(browser);
  const [f0, t0] = await page.evaluate(() => [kvirbel.frames(), kvirbel.ticks()]);
  if (withKeys) {
    const end = Date.now() + SECONDS * 1000;
    for (let i = 0; Date.now() < end; i++) {
      await page.keyboard.press(i % 2 ? 'ArrowRight' : 'ArrowLeft');
      await sleep(150);
    }
  } else {
    await sleep(SECONDS * 1000);
  }
  const cpu = meter.end();
  const [f1, t1] = await page.evaluate(() => [kvirbel.frames(), kvirbel.ticks()]);
  await browser.close();
  return Object.assign(cpu, { fps: (f1 - f0) / cpu.wall, ticks: t1 - t0 });
}

// One of the floor pages in the browser given, once it has drawn.
async function showFloor(browser, floorServer, name) {
  const page = await browser.newPage();
  await page.goto(floorServer.url + name);
  await page.waitForFunction(() => window.floor && floor.draws > 0);
  return { browser, page };
}

// An untouched Stackle game of each build and the two floor pages, each
// in a browser of its own, measured over the same window of SECONDS, from
// AFTER seconds after the games started. The browsers are launched SETTLE
// seconds before the pages are opened: a fresh chromium spends its first
// seconds on its own housekeeping (about half a point of a core in its
// browser process), the same for any page, which would otherwise push
// every ratio towards 1. The games start together (mostly within the
// same second of the clock, which picks their bricks).
async function beside(servers, floorServer, soundOff) {
  const browsers = await Promise.all(servers.concat([0, 0]).map(() => launch()));
  await sleep(SETTLE * 1000);
  const shown = await Promise.all([
    ...servers.map((server, i) => startStackle(server, soundOff, browsers[i])),
    showFloor(browsers[servers.length], floorServer, 'floor.html'),
    showFloor(browsers[servers.length + 1], floorServer, 'canvas_floor.html')]);
  await sleep(AFTER * 1000);
  const draws = () => Promise.all(shown.map((b, i) =>
    b.page.evaluate(game => game ? kvirbel.draws : floor.draws, i < servers.length)));
  const before = await draws();
  const meters = shown.map(b => cpuMeter(b.browser));
  await sleep(SECONDS * 1000);
  const used = meters.map(m => m.end());
  const after = await draws();
  const over = await Promise.all(shown.slice(0, servers.length).map(b => b.page.evaluate(() =>
    kvirbel.screenText().includes('GAME OVER') || kvirbel.done !== null)));
  await Promise.all(browsers.map(b => b.close()));
  const page = i => ({ cpu: used[i].all, types: used[i].types, draws: (after[i] - before[i]) / used[i].wall });
  const [floor, canvas] = [page(servers.length), page(servers.length + 1)];
  const games = servers.map((_, i) => Object.assign(page(i), {
    ratio: used[i].all / floor.cpu, canvasRatio: used[i].all / canvas.cpu, over: over[i] }));
  return { games, floor, canvas };
}

const median = xs => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The floor part: ROUNDS rounds with the sound off, then with it on, of
// every build given to --web beside the two floors, and their medians.
async function floorPart(servers) {
  const floorServer = await serve(__dirname);
  console.log('untouched Stackle of ' + WEBS.join(', ') + ' beside the floor page and the canvas floor, ' +
              'all chromium processes of each, % of a core (' + ROUNDS + ' rounds of ' + SECONDS + ' s):');
  const types = t => Object.entries(t).map(([k, v]) => k + ' ' + v.toFixed(2)).join(', ');
  const name = i => WEBS.length > 1 ? 'game ' + (i + 1) : 'game';
  for (const soundOff of [true, false]) {
    const sound = 'sound ' + (soundOff ? 'off' : 'on ');
    const rounds = [];
    for (let i = 0; i < ROUNDS; i++) {
      const r = await beside(servers, floorServer, soundOff);
      rounds.push(r);
      console.log('  ' + sound + ' round ' + (i + 1) + ': floor ' + r.floor.cpu.toFixed(2) + ' %, canvas floor ' +
                  r.canvas.cpu.toFixed(2) + ' % (draws/s ' + r.floor.draws.toFixed(2) + ', ' +
                  r.canvas.draws.toFixed(2) + ')');
      r.games.forEach((g, k) => console.log('    ' + name(k) + ' ' + g.cpu.toFixed(2) + ' %: ' + g.ratio.toFixed(2) +
        ' x the floor, ' + g.canvasRatio.toFixed(2) + ' x the canvas floor, draws/s ' + g.draws.toFixed(2) +
        (g.over ? ' (the game was over before the end: left out)' : '')));
      console.log('    by process type: ' + r.games.map((g, k) => name(k) + ' ' + types(g.types)).join('; ') +
                  '; floor ' + types(r.floor.types) + '; canvas floor ' + types(r.canvas.types));
    }
    servers.forEach((_, k) => {
      const valid = rounds.filter(r => !r.games[k].over);
      if (!valid.length) return;
      const med = f => median(valid.map(f)).toFixed(2);
      console.log('  ' + sound + ' median, ' + name(k) + ' (' + WEBS[k] + '): ' + med(r => r.games[k].cpu) +
                  ' %, floor ' + med(r => r.floor.cpu) + ' %, canvas floor ' + med(r => r.canvas.cpu) + ' %; ' +
                  med(r => r.games[k].ratio) + ' x the floor, ' + med(r => r.games[k].canvasRatio) +
                  ' x the canvas floor (' + valid.length + ' rounds)');
    });
  }
  await floorServer.close();
}

(async () => {
  if (PARTS.has('size')) {
    console.log('page bytes (file, uncompressed, gzip -9; program: ' + PROGRAM_FILES.join(', ') + '):');
    for (const [name, raw, gz] of pageBytes()) console.log('  ' + name.padEnd(14) + String(raw).padStart(9) + String(gz).padStart(9));
  }
  const servers = await Promise.all(WEBS.map(dir => serve(path.resolve(dir))));
  const server = servers[0];
  if (PARTS.has('first')) {
    const first = await firstScreens(server);
    console.log('first complete menu screen after navigation: median ' + first.median.toFixed(1) +
                ' ms, slowest ' + first.max.toFixed(1) + ' ms (' + RUNS + ' loads)');
  }
  if (PARTS.has('floor')) await floorPart(servers);
  if (PARTS.has('serial')) {
    for (const [keys, soundOff] of [[false, false], [true, false], [false, true], [true, true]]) {
      const w = await gameWindow(server, keys, soundOff);
      console.log('sound ' + (soundOff ? 'off, ' : 'on,  ') + (keys ? 'arrow key every 150 ms' : 'untouched game       ') +
                  ': renderer ' + w.renderer.toFixed(2) + ' % of a core, all chromium processes ' +
                  w.all.toFixed(2) + ' %, ' + w.fps.toFixed(2) + ' frames/s, ' + w.ticks + ' ticks in ' +
                  w.wall.toFixed(1) + ' s');
    }
  }
  await Promise.all(servers.map(s => s.close()));
})();
