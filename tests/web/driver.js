// The web tests' and benchmarks' common ground: a static server for the
// built page (and a test's own files) and Debian's chromium driven through
// puppeteer-core.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.txt': 'text/plain', '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

// Serves root (and extra files by name, a folder by its index.html) on a
// free port of 127.0.0.1; resolves to { url, close }. close() ends the
// connections the browser keeps open too, so that from then on nothing
// answers at that address.
function serve(root, extra = {}) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (extra[name] !== undefined) {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      return res.end(extra[name]);
    }
    const file = path.join(root, path.normalize(name.endsWith('/') ? name + 'index.html' : name));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve({
    url: 'http://127.0.0.1:' + server.address().port + '/',
    close: () => new Promise(r => {
      server.close(r);
      server.closeAllConnections();
    }),
  })));
}

function chromiumPath() {
  return process.env.KV_CHROMIUM || ['/usr/bin/chromium', '/usr/bin/chromium-browser']
    .find(p => fs.existsSync(p));
}

// Starts headless chromium; sound may start without a gesture when asked
// (the tests that listen to the speaker), otherwise the browser's policy
// holds. The profile is a fresh directory unless one is given, so stored
// scores survive only within a test that reuses it. A device pixel ratio
// other than 1 is the browser's own (an emulated one is not seen by every
// measure, devicePixelContentBoxSize among them), in a window of that size.
// extra: more of chromium's switches.
async function launch({ autoplay = false, userDataDir, pixelRatio = 0, width = 1000, height = 600, extra = [] } = {}) {
  const args = ['--headless=new', '--mute-audio', '--disable-gpu', '--no-first-run',
                '--disable-background-timer-throttling', ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
  if (pixelRatio) args.push('--force-device-scale-factor=' + pixelRatio, '--window-size=' + width + ',' + height);
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args, userDataDir,
                            defaultViewport: pixelRatio ? null : { width, height } });
}

module.exports = { serve, launch, chromiumPath };
