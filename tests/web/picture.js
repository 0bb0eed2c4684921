// Takes the README's picture of the browser edition (docs/browser.png):
// Stackle in play, as headless chromium shows the page at the canvas's own
// size. Usage: node picture.js WEB_DIR OUT.png
'use strict';

const path = require('path');
const { serve, launch } = require('./driver.js');

const sleep = ms => new Promise(r => setTimeout(r, ms));

(async () => {
  const [webDir, out] = process.argv.slice(2);
  const server = await serve(path.resolve(webDir));
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 720, height: 400 });
    await page.goto(server.url);
    await page.waitForFunction(() => window.kvirbel && kvirbel.firstDraw !== null);
    await page.evaluate(() => { document.getElementById('bar').style.display = 'none'; });
    await sleep(500);
    await page.keyboard.press('2');
    await sleep(700);
    await page.keyboard.press('Enter');
    for (const key of ['ArrowLeft', 'ArrowLeft', 'ArrowUp']) {
      await sleep(900);
      await page.keyboard.press(key);
    }
    await sleep(2500);
    await page.screenshot({ path: out });
  } finally {
    await browser.close();
    await server.close();
  }
})();
