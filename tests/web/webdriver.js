// A small client of classic WebDriver (the W3C protocol over HTTP and
// JSON), enough for WebKitGTK's WebKitWebDriver: start the driver under a
// virtual X display, open a session in its browser, and send it commands.
// Every command resolves to the protocol's value or rejects with an Error
// that carries the protocol's error code (e.code) and message. close()
// ends the session, then the driver, whose xvfb-run then stops its X
// server and removes its files, then whatever of the driver's process
// group is still running; this process's exit ends that group too.
'use strict';

const http = require('http');
const net = require('net');
const { spawn } = require('child_process');

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const START_MS = 20000;

// A free TCP port of 127.0.0.1, for the driver to listen on.
function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// One HTTP request to the driver; resolves to [status, parsed body].
function request(port, method, path, body) {
  const data = body === undefined ? null : Buffer.from(JSON.stringify(body));
  const headers = data ? { 'Content-Type': 'application/json', 'Content-Length': data.length } : {};
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path, headers }, res => {
      const chunks = [];
      res.on('data', c => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        try {
          resolve([res.statusCode, text ? JSON.parse(text) : {}]);
        } catch (e) {
          reject(new Error(method + ' ' + path + ': not JSON: ' + text.slice(0, 200)));
        }
      });
    });
    req.on('error', reject);
    if (data) req.write(data);
    req.end();
  });
}

// A command's value; a WebDriver error becomes a rejection naming it.
async function command(port, method, path, body) {
  const [status, reply] = await request(port, method, path, body);
  const value = reply.value;
  if (status >= 200 && status < 300) return value;
  const e = new Error('WebDriver ' + method + ' ' + path + ': ' + (value && value.error) + ': ' +
                      (value && value.message));
  e.code = value && value.error;
  throw e;
}

// The shell line that prints its own pid and then becomes the driver, so
// the driver's pid is the first line of the output.
const AS_ITSELF = 'echo $$; exec "$0" "$@"';

// Starts driverPath (under xvfb-run when given) on a free port, in a
// process group of its own, and waits until it answers; resolves to
// { port, child, pid (the driver's), output() }.
async function startDriver(driverPath, xvfbRun) {
  const port = await freePort();
  const argv = ['sh', '-c', AS_ITSELF, driverPath, '--port=' + port];
  const child = spawn(xvfbRun || argv.shift(), xvfbRun ? ['-a', ...argv] : argv,
                      { detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  const driver = { port, child, pid: 0, text: '', output: () => driver.text };
  // However this process ends, short of a kill, the driver goes with it.
  process.on('exit', () => endGroup(driver));
  child.stdout.on('data', d => {
    driver.text += d;
    if (!driver.pid) driver.pid = parseInt(driver.text, 10) || 0;
  });
  child.stderr.on('data', d => { driver.text += d; });
  const deadline = Date.now() + START_MS;
  for (;;) {
    if (child.exitCode !== null) throw new Error(driverPath + ' ended at once: ' + driver.text);
    try {
      const [status, reply] = await request(port, 'GET', '/status');
      if (status === 200 && reply.value && reply.value.ready) break;
    } catch (e) { /* not listening yet */ }
    if (Date.now() > deadline) {
      endGroup(driver);
      throw new Error(driverPath + ' did not answer within ' + START_MS + ' ms: ' + driver.text);
    }
    await new Promise(r => setTimeout(r, 50));
  }
  return driver;
}

// Ends the driver's process group at once, unless its leader has ended:
// the driver, the browser it started, and the X server when xvfb-run
// leads the group.
function endGroup(driver) {
  if (driver.child.exitCode !== null || driver.child.signalCode !== null) return;
  try {
    process.kill(-driver.child.pid, 'SIGTERM');
  } catch (e) { /* already gone */ }
}

// Ends the driver, after which xvfb-run stops its X server and removes
// its files; whatever is still running a moment later goes with the group.
async function stopDriver(driver) {
  const ended = new Promise(resolve => {
    if (driver.child.exitCode !== null || driver.child.signalCode !== null) return resolve();
    driver.child.once('exit', resolve);
    setTimeout(resolve, 3000);
  });
  try {
    if (driver.pid) process.kill(driver.pid, 'SIGTERM');
  } catch (e) { /* already gone */ }
  await ended;
  endGroup(driver);
}

// Opens a session of the driver with these capabilities; resolves to the
// session: send(method, path, body) for its commands, and close().
async function openSession(driverPath, xvfbRun, capabilities) {
  const driver = await startDriver(driverPath, xvfbRun);
  let created;
  try {
    created = await command(driver.port, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
  } catch (e) {
    await stopDriver(driver);
    throw new Error(e.message + '\n' + driver.output());
  }
  const base = '/session/' + created.sessionId;
  return {
    capabilities: created.capabilities,
    send: (method, path, body) => command(driver.port, method, base + path, body),
    async close() {
      await command(driver.port, 'DELETE', base).catch(() => {});
      await stopDriver(driver);
    },
  };
}

module.exports = { openSession, ELEMENT };
