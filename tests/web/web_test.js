// The browser edition's tests, in headless chromium, one family a file,
// each file naming its tests and what they show:
//   drawing_test.js  screens pixels reader
//   input_test.js    keys touch touchfit softkeys gamepad focus phones
//   sound_test.js    hidden audio silent
//   storage_test.js  tabs reload refusal persist damaged renamed garbage frozen
//                    held
//   offline_test.js  offline update copies bypass insecure
//   play_test.js     play quiet load
//   replay_test.js   record replay
// and their shared helpers in support.js. This runs one test, in a browser
// of its own, against the built page served here.
// Usage: node web_test.js TEST WEB_DIR KVIRBEL_SIM. Exit status 0 passed,
// 1 failed, 77 skipped (no web build or no browser).
'use strict';

const fs = require('fs');
const path = require('path');
const { testName, webDir, driver } = require('./support.js');

const FAMILIES = ['drawing', 'input', 'sound', 'storage', 'offline', 'play', 'replay'];
const tests = Object.assign({}, ...FAMILIES.map(family => require('./' + family + '_test.js')));

(async () => {
  const test = tests[testName];
  if (!test) {
    console.error('unknown test ' + testName + '; tests: ' + Object.keys(tests).join(' '));
    process.exit(2);
  }
  const served = name => fs.readFileSync(path.join(__dirname, name));
  const server = await driver.serve(path.resolve(webDir), { '/session.keys': served('session.keys'),
                                                            '/terminal.rec': served('terminal.rec') });
  const browser = await driver.launch({ autoplay: testName === 'audio' || testName === 'hidden' });
  let status = 0;
  try {
    await test(browser, server);
    console.log(testName + ': passed');
  } catch (e) {
    console.error(testName + ': FAILED: ' + (e.stack || e));
    status = 1;
  } finally {
    await browser.close();
    await server.close();
  }
  process.exit(status);
})();
