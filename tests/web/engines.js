// The browser tests' driver for any engine: Firefox through puppeteer-core
// over WebDriver BiDi, WebKitGTK's MiniBrowser through classic WebDriver
// (webdriver.js) under a virtual X display. No DevTools protocol anywhere.
//
// launch(engine) resolves to a browser whose newPage() gives one page
// (WebKit's session has one window, so one page a launch), with the same
// calls in every engine:
//   goto(url), reload();
//   evaluate(fn or expression, ...args) and waitForFunction(fn, {timeout,
//     polling}, arg), as puppeteer's, so support.js's waits work on it; a
//     wait that runs out rejects with an Error named TimeoutError;
//   keyboard.press(key) and keyboard.type(text), keys named as the DOM's
//     key values (Enter, ArrowLeft, 'q');
//   click(selector) with the mouse at the element's centre; tap(selector)
//     with a finger in Firefox and with the mouse in WebKit, whose touch
//     actions arrive as mouse events; hold(selector, ms) keeps it down;
//   upload(selector, file) into a file field;
//   messages(): the warnings, errors and uncaught errors the page has logged.
// site(engine, webDir, scratch) gives the folder to serve to the engine:
// the build itself, or for WebKit, whose classic WebDriver reads no
// console, a copy in scratch whose page keeps what its console is told
// where messages() finds it.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { openSession, ELEMENT } = require('./webdriver.js');

const ENGINES = ['firefox', 'webkit'];

// The programs each engine needs: name -> [path, what it is]; a path that
// is missing makes the test skip, naming it.
function programs(engine) {
  const env = process.env;
  const found = (...paths) => paths.find(p => p && fs.existsSync(p)) || '';
  if (engine === 'firefox')
    return { firefox: [found(env.KV_FIREFOX, '/usr/bin/firefox-esr', '/usr/bin/firefox'), 'Firefox ESR (firefox-esr)'] };
  const lib = ['x86_64-linux-gnu', 'aarch64-linux-gnu', 'i386-linux-gnu']
    .map(a => '/usr/lib/' + a + '/webkit2gtk-4.1/MiniBrowser');
  return {
    driver: [found(env.KV_WEBKIT_DRIVER, '/usr/bin/WebKitWebDriver'), 'WebKitWebDriver (webkit2gtk-driver)'],
    browser: [found(env.KV_MINIBROWSER, ...lib), 'MiniBrowser (libwebkit2gtk-4.1-0)'],
    xvfb: [found(env.KV_XVFB_RUN, '/usr/bin/xvfb-run'), 'xvfb-run (xvfb)'],
  };
}

// What keeps the engine from running here, or null.
function missing(engine) {
  if (!ENGINES.includes(engine)) return 'no engine ' + engine + ' (engines: ' + ENGINES.join(' ') + ')';
  const absent = Object.values(programs(engine)).filter(([p]) => !p).map(([, what]) => what);
  return absent.length ? 'not installed: ' + absent.join(', ') : null;
}

function launch(engine, { width = 1000, height = 600 } = {}) {
  return engine === 'firefox' ? launchFirefox(width, height) : launchWebKit(width, height);
}

// ---- Firefox: puppeteer-core over WebDriver BiDi ----

async function launchFirefox(width, height) {
  const puppeteer = require('puppeteer-core');
  const browser = await puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi', headless: true,
                                           executablePath: programs('firefox').firefox[0],
                                           defaultViewport: { width, height } });
  return {
    async newPage() {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(preventedRejections, PREVENTED_KEY);
      return firefoxPage(page);
    },
    close: () => browser.close(),
  };
}

// Where the Firefox pages keep the rejections whose unhandledrejection
// event was cancelled, in sessionStorage so a reload keeps them.
const PREVENTED_KEY = 'kv-engines-prevented';

// In the page before its scripts: keeps the text Firefox logs for each
// rejection whose unhandledrejection event the page cancelled. Firefox
// logs those as uncaught all the same (Mozilla's bug 1642147), which
// other engines and the standard do not.
function preventedRejections(key) {
  addEventListener('unhandledrejection', e => setTimeout(() => {
    if (!e.defaultPrevented) return;
    const r = e.reason;
    const text = r instanceof Error ? String(r) : r !== null && typeof r === 'object' ? 'uncaught exception: Object' : null;
    if (text === null) return;
    const kept = JSON.parse(sessionStorage.getItem(key) || '[]');
    kept.push('uncaught: ' + text);
    sessionStorage.setItem(key, JSON.stringify(kept));
  }));
}

// The messages less one of each that Firefox logged for a rejection the
// page handled (preventedRejections).
function withoutPrevented(said, prevented) {
  const left = said.slice();
  for (const text of prevented) {
    const i = left.indexOf(text);
    if (i >= 0) left.splice(i, 1);
  }
  return left;
}

// The puppeteer page with the calls every engine's page has.
function firefoxPage(page) {
  const said = [];
  page.on('console', m => {
    if (['warn', 'warning', 'error'].includes(m.type())) said.push(m.type() + ': ' + m.text());
  });
  page.on('pageerror', e => said.push('uncaught: ' + e.message));
  const centre = async selector => centreOf(await page.evaluate(boxOf, selector), selector);
  return {
    goto: url => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    waitForFunction: (fn, options, arg) => page.waitForFunction(fn, options, arg),
    keyboard: { press: key => page.keyboard.press(key), type: text => page.keyboard.type(text) },
    click: async selector => page.mouse.click(...await centre(selector)),
    tap: async selector => page.touchscreen.tap(...await centre(selector)),
    async hold(selector, ms) {
      const finger = await page.touchscreen.touchStart(...await centre(selector));
      await new Promise(r => setTimeout(r, ms));
      await finger.end();
    },
    async upload(selector, file) { await (await page.$(selector)).uploadFile(file); },
    messages: async () => withoutPrevented(said, await page.evaluate(
      key => JSON.parse(sessionStorage.getItem(key) || '[]'), PREVENTED_KEY)),
  };
}

// ---- WebKit: MiniBrowser through WebKitWebDriver ----

async function launchWebKit(width, height) {
  const p = programs('webkit');
  const session = await openSession(p.driver[0], p.xvfb[0], {
    'webkitgtk:browserOptions': { binary: p.browser[0], args: ['--automation'] },
  });
  let given = false;
  try {
    await session.send('POST', '/window/rect', { width, height });
  } catch (e) {
    await session.close();
    throw e;
  }
  return {
    async newPage() {
      if (given) throw new Error('a WebKit session has one page');
      given = true;
      return webkitPage(session);
    },
    close: () => session.close(),
  };
}

// The DOM's key values as WebDriver's keys (its private-use code points).
const WEBDRIVER_KEYS = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009',
  Alt: '\uE00A', Escape: '\uE00C', Space: ' ', ArrowLeft: '\uE012', ArrowUp: '\uE013',
  ArrowRight: '\uE014', ArrowDown: '\uE015', F5: '\uE035', F12: '\uE03C',
};

function webdriverKey(key) {
  const k = WEBDRIVER_KEYS[key] || key;
  if (Array.from(k).length !== 1) throw new Error('no WebDriver key for ' + key);
  return k;
}

// The script that runs fn (a function or an expression's source) on the
// arguments in the page and hands its awaited result (only whether it
// holds, when truth is asked), or its failure, to WebDriver's callback.
function asyncScript(fn, truth) {
  const call = typeof fn === 'function' ? '(' + fn + ').apply(null, args)' : '(0, eval)(' + JSON.stringify(fn) + ')';
  const value = truth ? '!!v' : 'v === undefined ? null : v';
  return 'const done = arguments[arguments.length - 1];' +
         'const args = Array.prototype.slice.call(arguments, 0, -1);' +
         'new Promise(resolve => resolve(' + call + '))' +
         '.then(v => done({ value: ' + value + ' }), e => done({ error: String(e && e.stack || e) }));';
}

function webkitPage(session) {
  const run = async (fn, args, truth) => {
    const r = await session.send('POST', '/execute/async', { script: asyncScript(fn, truth), args });
    if (r && r.error) throw new Error('evaluation failed in the page: ' + r.error);
    return r ? r.value : r;
  };
  const evaluate = (fn, ...args) => run(fn, args, false);
  const pointer = (type, steps) => session.send('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'pointer', parameters: { pointerType: type }, actions: steps }],
  });
  const element = async selector => (await session.send('POST', '/element', { using: 'css selector', value: selector }))[ELEMENT];
  // The driver finds the element's centre as it moves there, so a layout
  // that changes meanwhile cannot send the press elsewhere.
  const down = async (selector, hold) => {
    const origin = { [ELEMENT]: await element(selector) };
    await pointer('mouse', [{ type: 'pointerMove', origin, x: 0, y: 0 }, { type: 'pointerDown', button: 0 },
                            { type: 'pause', duration: hold }, { type: 'pointerUp', button: 0 }]);
  };
  const keys = steps => session.send('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: steps }] });
  return {
    goto: url => session.send('POST', '/url', { url }),
    reload: () => session.send('POST', '/refresh', {}),
    evaluate,
    async waitForFunction(fn, { timeout = 30000, polling = 20 } = {}, arg) {
      const deadline = Date.now() + timeout;
      for (;;) {
        if (await run(fn, [arg], true)) return;
        if (Date.now() > deadline) {
          const e = new Error('waiting failed: ' + timeout + ' ms exceeded');
          e.name = 'TimeoutError';
          throw e;
        }
        await new Promise(r => setTimeout(r, polling));
      }
    },
    keyboard: {
      press: key => keys([{ type: 'keyDown', value: webdriverKey(key) }, { type: 'keyUp', value: webdriverKey(key) }]),
      type: text => keys(Array.from(text).flatMap(c => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }])),
    },
    click: selector => down(selector, 0),
    tap: selector => down(selector, 0),
    hold: (selector, ms) => down(selector, ms),
    async upload(selector, file) {
      await session.send('POST', '/element/' + await element(selector) + '/value', { text: file });
    },
    messages: () => evaluate(key => JSON.parse(sessionStorage.getItem(key) || '[]'), CONSOLE_KEY),
  };
}

// ---- The pages' common ground ----

// In the page: the box of the element selector names, while it shows.
function boxOf(selector) {
  const e = document.querySelector(selector);
  if (!e || e.getClientRects().length === 0) return null;
  const r = e.getBoundingClientRect();
  return { x: r.left, y: r.top, width: r.width, height: r.height };
}

function centreOf(box, selector) {
  if (!box) throw new Error('no ' + selector + ' shown to press');
  return [box.x + box.width / 2, box.y + box.height / 2];
}

// Where the WebKit pages keep what their console was told: sessionStorage,
// so that a reload keeps what the page before it said.
const CONSOLE_KEY = 'kv-engines-console';

// Put first in the page's head for WebKit: keeps each warning and error
// told to the console, and each error and rejection nobody handled (the
// page's own handlers run after this one and may handle them).
function consoleRecorder(key) {
  const keep = line => {
    try {
      const said = JSON.parse(sessionStorage.getItem(key) || '[]');
      said.push(line);
      sessionStorage.setItem(key, JSON.stringify(said));
    } catch (e) { /* no storage: nothing kept */ }
  };
  for (const type of ['warn', 'error']) {
    const original = console[type];
    console[type] = function () {
      keep(type + ': ' + Array.prototype.map.call(arguments, String).join(' '));
      return original.apply(this, arguments);
    };
  }
  const later = (e, what) => setTimeout(() => { if (!e.defaultPrevented) keep(what); });
  addEventListener('error', e => {
    const from = e.target && e.target !== window ? e.target.src || e.target.href : null;
    later(e, from ? 'error: ' + from + ' did not load' : 'uncaught: ' + e.message);
  }, true);
  addEventListener('unhandledrejection', e => later(e, 'uncaught: ' + (e.reason && e.reason.message || e.reason)));
}

// The folder to serve to the engine. For WebKit: a copy of the build, made
// in the folder scratch, whose page starts with the console recorder, its
// worker's hash of the page written to match, so the copy is kept offline
// as the build is.
function site(engine, webDir, scratch) {
  if (engine !== 'webkit') return webDir;
  const dir = path.join(scratch, 'site');
  fs.cpSync(webDir, dir, { recursive: true });
  const page = path.join(dir, 'index.html');
  const html = fs.readFileSync(page, 'utf8');
  const recorder = '<script>(' + consoleRecorder + ')(' + JSON.stringify(CONSOLE_KEY) + ');</script>\n';
  const recorded = html.replace('<head>\n', '<head>\n' + recorder);
  if (recorded === html) throw new Error('no <head> in ' + page + ' for the console recorder');
  fs.writeFileSync(page, recorded);
  const worker = path.join(dir, 'sw.js');
  const hash = crypto.createHash('sha256').update(recorded).digest('hex');
  const text = fs.readFileSync(worker, 'utf8');
  const rewritten = text.replace(/('index\.html': ')[0-9a-f]{64}'/, '$1' + hash + "'");
  if (rewritten === text) throw new Error('no hash of index.html in ' + worker);
  fs.writeFileSync(worker, rewritten);
  return dir;
}

module.exports = { ENGINES, missing, launch, site };
