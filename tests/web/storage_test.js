// The browser edition's tests of the hall of fame kept by the browser and
// of tables loaded from files, in headless chromium (run by web_test.js):
//   tabs     two tabs saving different tables keep both, and each sees the
//            other's entry in its next hall of fame;
//   reload   a reload at the moment the report is drawn keeps the name;
//   refusal  storage the browser refuses, or a full quota, is told once in
//            the page's notice in the player's words, the game goes on and
//            nothing stored is harmed;
//   persist  the browser is asked to keep the tables only from the key that
//            ends a name's dialog once a table is stored, never at load;
//   damaged  a stored record that is no table, or longer than one, is set
//            aside with a notice and a button that removes it; the other
//            tables still load.
//   renamed  a download the browser renamed (or a copy a file manager
//            named) loads as its table after the player has seen it and
//            agreed, and the table it replaced can be put back once;
//   garbage  files that are no table are refused, saying why, and nothing
//            stored changes;
//   frozen   a tab frozen (Chromium's frozen state) while it holds a
//            table's lock keeps it, and another tab's save goes on without
//            it, within a second and a half, and keeps its entry;
//   held     a tab frozen inside its save (the table's lock and an open
//            transaction held): another tab's save ends within a second and
//            a half with its entry shown, the entry waits, and the next
//            save after the frozen tab's puts it in, once.
'use strict';

const assert = require('assert');
const {
  loadTable, chooseTableFile, tableBytes, belowZero, quitAndName, storedRecords, tableNames,
  untilNotice, untilText,
} = require('./support.js');

// In the page: takes the lock of sumble.dat and opens a transaction that
// reads the table and keeps itself open, as a save frozen between its read
// and its write; window.letGo() then writes Hal's 7 over what it read and
// resolves once that is stored and the lock let go.
function holdSumble() {
  return kvirbel.tables.lock('sumble.dat').then(() => new Promise((opened, failed) => {
    const req = indexedDB.open('/kvirbel');
    req.onerror = () => failed(req.error);
    req.onsuccess = () => {
      const tx = req.result.transaction('FILE_DATA', 'readwrite');
      const s = tx.objectStore('FILE_DATA');
      let go = false;
      window.letGo = () => new Promise(done => {
        go = true;
        tx.oncomplete = () => { kvirbel.tables.unlock('sumble.dat'); done(); };
      });
      const spin = () => {
        const get = s.get('/kvirbel/sumble.dat');
        get.onsuccess = () => {
          if (!go) return spin();
          const bytes = new Uint8Array(get.result.contents);
          bytes.set([72, 97, 108, 0], 0);
          new DataView(bytes.buffer).setInt16(10, 7, true);
          s.put(Object.assign(get.result, { contents: bytes }), '/kvirbel/sumble.dat');
        };
      };
      spin();
      opened();
    };
  }));
}

// In the page: how many entries wait in the page's own database.
function entriesWaiting() {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open('kvirbel-waiting');
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains('entries')) return resolve(0);
      const count = db.transaction('entries').objectStore('entries').count();
      count.onsuccess = () => { db.close(); resolve(count.result); };
      count.onerror = () => reject(count.error);
    };
  });
}

// A table's bytes as [name, score] entries, highest first, equal scores by
// name.
function tableEntries(bytes) {
  const names = tableNames(bytes), b = Buffer.from(bytes);
  const entries = names.map((n, i) => [n, b.readInt16LE(i * 12 + 10)]);
  return entries.sort((x, y) => y[1] - x[1] || (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0));
}

module.exports = {
  // Two tabs, both opened before either saves, each save a different
  // table: both are kept, and each tab's next hall of fame shows the other's
  // entry. The stored tables' scores are all below 0, so 0 points earn a place.
  async tabs(browser, server) {
    const seed = await browser.newPage();
    await seed.goto(server.url);
    await untilText(seed, '1) Sumble', 'the menu');
    await loadTable(seed, 'sumble.dat');
    await loadTable(seed, 'stackle.dat');
    await seed.close();
    const [a, b] = [await browser.newPage(), await browser.newPage()];
    for (const p of [a, b]) {
      await p.goto(server.url);
      await untilText(p, '1) Sumble', 'the menu');
    }
    await a.bringToFront();
    await quitAndName(a, '1', 'Ann');
    await b.bringToFront();
    await quitAndName(b, '2', 'Ben');
    const stored = await storedRecords(b);
    assert.deepStrictEqual(tableNames(stored['/kvirbel/sumble.dat']).slice(0, 1), ['Ann'], "A's Sumble table");
    assert.deepStrictEqual(tableNames(stored['/kvirbel/stackle.dat']).slice(0, 1), ['Ben'], "B's Stackle table");
    await b.keyboard.press('x');
    await untilText(b, '1) Sumble', 'the menu again');
    const report = await quitAndName(b, '1', 'Bea');
    assert.match(report, /[12]\. Ann +\. \. \./, "A's entry in B's next Sumble hall of fame");
  },

  // The name is stored before the report shows, so a reload at once keeps
  // it; and the browser was asked to keep the tables.
  async reload(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'stackle.dat');
    // The moment the report is drawn, the tab's storage ends as a reload
    // ends it: transactions not yet committed are undone, and no new one
    // starts.
    await page.evaluate(() => {
      const begun = [];
      const transaction = IDBDatabase.prototype.transaction;
      IDBDatabase.prototype.transaction = function () {
        const tx = transaction.apply(this, arguments);
        begun.push(tx);
        return tx;
      };
      const draw = kvirbel.draw;
      kvirbel.draw = function () {
        draw.apply(this, arguments);
        if (!kvirbel.screenText().includes('Hall Of Fame')) return;
        for (const tx of begun) try { tx.abort(); } catch (e) { /* committed */ }
        const gone = () => { throw new DOMException('the tab is gone', 'InvalidStateError'); };
        IDBFactory.prototype.open = IDBDatabase.prototype.transaction = gone;
      };
    });
    await quitAndName(page, '2', 'Ada');
    // Asked by the Enter that ended the name's dialog, a table being stored.
    assert.ok(await page.evaluate(() => kvirbel.tables.persistAsked), 'persistent storage asked for');
    await page.reload();
    await untilText(page, '1) Sumble', 'the menu after the reload');
    assert.deepStrictEqual(tableNames((await storedRecords(page))['/kvirbel/stackle.dat']).slice(0, 1), ['Ada'],
                           'the name stored before the report');
  },

  // Storage the browser refuses is told beside the screen, the game goes
  // on, and what was stored is unharmed: a storage refused from the start,
  // and a write over the quota.
  async refusal(browser, server) {
    const refused = await browser.newPage();
    await refused.evaluateOnNewDocument(() => {
      IDBFactory.prototype.open = () => { throw new DOMException('refused here', 'SecurityError'); };
    });
    await refused.goto(server.url);
    await untilText(refused, '1) Sumble', 'the menu');
    await untilNotice(refused, 'refuses to keep the hall of fame');
    await quitAndName(refused, '2', null);
    await untilNotice(refused, 'stackle.dat: Permission denied');
    // In the player's words, naming the table and what became of the
    // score, and once: the line at the start gives way to it.
    await untilNotice(refused, 'The Stackle table could not be read: the browser does not let this page keep data');
    const told = await refused.evaluate(() => document.getElementById('notice').textContent);
    assert.strictEqual(told.split('keep data').length - 1, 1, 'the refusal told once: ' + told);
    assert.match(told, /a new score would not be kept/, 'what becomes of a score');
    await refused.keyboard.press('x');
    await untilText(refused, '1) Sumble', 'the game to go on');

    const full = await browser.newPage();
    await full.goto(server.url);
    await untilText(full, '1) Sumble', 'the menu');
    await loadTable(full, 'stackle.dat');
    await full.evaluate(() => {
      IDBObjectStore.prototype.put = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    await quitAndName(full, '2', 'Cy');
    await untilNotice(full, 'stackle.dat: No space left on device: the score 0 was not saved');
    await untilNotice(full, 'The Stackle table could not be saved: the browser\'s storage is full. Your score of 0 is not kept.');
    assert.deepStrictEqual(tableNames((await storedRecords(full))['/kvirbel/stackle.dat']),
                           ['empty', 'empty', 'empty', 'empty', 'empty'], 'the stored table unharmed');
  },

  // No persist() before the first save: not at the page's load, not at a
  // game's end without a name. Once a table is stored, the Enter that
  // ends the name's dialog asks, while the key's activation holds.
  async persist(browser, server) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      window.persistCalls = [];
      const storage = navigator.storage;
      storage.persisted = () => Promise.resolve(false);
      storage.persist = () => {
        persistCalls.push(navigator.userActivation ? navigator.userActivation.isActive : null);
        return Promise.resolve(false);
      };
    });
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await new Promise(r => setTimeout(r, 500));
    assert.deepStrictEqual(await page.evaluate(() => persistCalls), [], 'no persist() at the load');
    await quitAndName(page, '2', null);
    assert.ok((await storedRecords(page))['/kvirbel/stackle.dat'], 'the first save');
    assert.deepStrictEqual(await page.evaluate(() => persistCalls), [], 'no persist() up to the first save');
    await page.keyboard.press('x');
    await untilText(page, '1) Sumble', 'the menu again');
    await loadTable(page, 'stackle.dat');
    await quitAndName(page, '2', 'Eve');
    assert.deepStrictEqual(await page.evaluate(() => persistCalls), [true], 'asked once, from the name\'s Enter');
  },

  // A stored record that is no table (a folder at sumble.dat) is set aside
  // with a notice and a button to remove it; a table whose time stamp is
  // damaged still loads.
  async damaged(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'stackle.dat');
    await page.evaluate(() => new Promise((resolve, reject) => {
      const req = indexedDB.open('/kvirbel');
      req.onsuccess = () => {
        const tx = req.result.transaction('FILE_DATA', 'readwrite');
        const s = tx.objectStore('FILE_DATA');
        s.put({ timestamp: new Date(), mode: 0o40755 }, '/kvirbel/sumble.dat');
        s.put({ timestamp: new Date(), mode: 0o100644, contents: new Uint8Array(256 << 10).fill(65) }, '/kvirbel/crazle3s.dat');
        const get = s.get('/kvirbel/stackle.dat');
        get.onsuccess = () => s.put(Object.assign(get.result, { timestamp: 'never' }), '/kvirbel/stackle.dat');
        tx.oncomplete = () => { req.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    }));
    await page.reload();
    await untilText(page, '1) Sumble', 'the menu after the reload');
    await untilNotice(page, 'sumble.dat is not a hall-of-fame table');
    await untilNotice(page, 'crazle3s.dat is longer than a hall-of-fame table');
    const report = await quitAndName(page, '1', null);
    assert.match(report, /1\. empty/, 'the Sumble report without the record set aside');
    await page.keyboard.press('x');
    await untilText(page, '1) Sumble', 'the menu again');
    await quitAndName(page, '2', 'Di');
    const kept = await storedRecords(page);
    assert.ok('/kvirbel/sumble.dat' in kept, 'the record set aside is kept');
    assert.strictEqual(kept['/kvirbel/crazle3s.dat'].length, 256 << 10, 'the long record kept whole');
    await page.click('#notice button.remove-table[data-table="sumble.dat"]');
    await untilNotice(page, 'Removed sumble.dat');
    const left = await storedRecords(page);
    assert.ok(!('/kvirbel/sumble.dat' in left), 'the record removed');
    assert.deepStrictEqual(tableNames(left['/kvirbel/stackle.dat']).slice(0, 1), ['Di'], 'the other table saved');
  },

  // A second download that the browser renamed loads as its table once the
  // player has seen it and said yes, and the hall of fame shows it; the
  // table it replaced is put back once, and its button then goes. A load
  // never writes over a save made while its question waited.
  async renamed(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'sumble.dat');
    const earlier = (await storedRecords(page))['/kvirbel/sumble.dat'];
    const download = tableBytes([['Zed', 300], ['R\x82a', 200], ['Xi', 100], ['Wu', 50], ['Vi', 10]]);
    await chooseTableFile(page, 'sumble (1).dat', download);
    await untilNotice(page, 'Load sumble (1).dat as sumble.dat, replacing the stored one?');
    const shown = await page.evaluate(() => ['new-table', 'stored-table'].map(c => {
      const offers = document.querySelectorAll('#notice .table-offer');
      const rows = offers[offers.length - 1].querySelectorAll('table.' + c + ' tr');
      return Array.from(rows, r => r.innerText.trim().split(/\s+/));
    }));
    assert.deepStrictEqual(shown[0], [['1.', 'Zed', '300'], ['2.', 'Réa', '200'], ['3.', 'Xi', '100'],
                                      ['4.', 'Wu', '50'], ['5.', 'Vi', '10']], 'the table offered, readable');
    assert.deepStrictEqual(shown[1].map(r => r.slice(1)), Array(5).fill(['empty', '-1']), 'the table it replaces');
    assert.deepStrictEqual((await storedRecords(page))['/kvirbel/sumble.dat'], earlier, 'nothing stored before the answer');

    await page.click('#notice button.load-table');
    await untilNotice(page, 'Loaded sumble (1).dat as sumble.dat.');
    assert.deepStrictEqual((await storedRecords(page))['/kvirbel/sumble.dat'], Array.from(download), 'the table stored');
    const report = await quitAndName(page, '1', null);
    assert.match(report, /1\. Zed +\. \. \..* 300 /, 'the loaded table in the hall of fame');
    assert.match(report, /5\. Vi +\. \. \..* 10 /, 'its fifth place');
    await page.keyboard.press('x');
    await untilText(page, '1) Sumble', 'the menu again');

    await page.click('#notice button.restore-table');
    await untilNotice(page, 'Restored the earlier sumble.dat.');
    assert.deepStrictEqual((await storedRecords(page))['/kvirbel/sumble.dat'], earlier, 'the earlier table back');
    assert.strictEqual(await page.$('#notice button.restore-table'), null, 'the restore button gone');

    // Another tab saves into the table while the question waits: the load
    // gives way, and that save is kept.
    await chooseTableFile(page, 'sumble (1).dat', download);
    await page.waitForSelector('#notice button.load-table');
    const theirs = Array.from(tableBytes([['Them', 7], ['empty', -1], ['empty', -1], ['empty', -1], ['empty', -1]]));
    await page.evaluate(bytes => new Promise((resolve, reject) => {
      const req = indexedDB.open('/kvirbel');
      req.onsuccess = () => {
        const tx = req.result.transaction('FILE_DATA', 'readwrite');
        tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o100644, contents: new Uint8Array(bytes) },
                                        '/kvirbel/sumble.dat');
        tx.oncomplete = () => { req.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    }), theirs);
    await page.click('#notice button.load-table');
    await untilNotice(page, 'Not loaded: sumble.dat changed meanwhile');
    assert.deepStrictEqual((await storedRecords(page))['/kvirbel/sumble.dat'], theirs, "the other tab's save kept");

    // Names that browsers and file managers give copies.
    for (const [name, table] of [['sumble (1) (1).dat', 'sumble.dat'], ['sumble - Copy.dat', 'sumble.dat'],
                                 ['Stackle - Copy (2).dat', 'stackle.dat'], ['crazle4d copy 2.dat', 'crazle4d.dat']]) {
      await chooseTableFile(page, name, download);
      await untilNotice(page, 'Load ' + name + ' as ' + table);
      const keep = await page.$$('#notice button.keep-table');
      await keep[keep.length - 1].click();
    }
  },

  // A tab frozen while it holds the lock of sumble.dat (as a tab stopped
  // inside its save would): another tab's save stops waiting for the lock
  // and goes on with its transaction's own check of the record, so its entry
  // is stored, with no notice, and the screen waits no longer than in the
  // terminal.
  async frozen(browser, server) {
    const seed = await browser.newPage();
    await seed.goto(server.url);
    await untilText(seed, '1) Sumble', 'the menu');
    await loadTable(seed, 'sumble.dat');
    await seed.close();
    const [holder, saver] = [await browser.newPage(), await browser.newPage()];
    for (const p of [holder, saver]) {
      await p.goto(server.url);
      await untilText(p, '1) Sumble', 'the menu');
    }
    assert.strictEqual(await holder.evaluate(() => kvirbel.tables.lock('sumble.dat')), 0, 'the lock taken');
    const cdp = await holder.target().createCDPSession();
    await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
    await saver.bringToFront();
    let asked = 0;
    const report = await quitAndName(saver, '1', 'Bea', async () => {
      asked = Date.now();
      await saver.keyboard.press('Enter');
      await untilText(saver, 'Hall Of Fame', 'the hall of fame');
      return saver.evaluate(() => kvirbel.screenText());
    });
    const waited = Date.now() - asked;
    assert.match(report, /1\. Bea +\. \. \./, 'the entry in the report');
    assert.deepStrictEqual(tableNames((await storedRecords(saver))['/kvirbel/sumble.dat']).slice(0, 1), ['Bea'],
                           'the entry stored');
    assert.ok(waited < 1500, 'the report came ' + waited + ' ms after the name');
    const notice = await saver.evaluate(() => (document.getElementById('notice') || {}).textContent || '');
    assert.ok(!/Held by another game/.test(notice), 'no save lost to the frozen tab: ' + notice);
    await cdp.send('Page.setWebLifecycleState', { state: 'active' });
  },

  // A tab frozen inside its save of sumble.dat, between its read and its
  // write, holds the table's lock and a transaction no other tab's can
  // start past. Another tab is still asked its name, its report comes
  // within a second and a half with its entry in place, and the entry
  // waits; once the frozen tab is thawed and has saved its own, one more
  // save leaves the top five of every entry, each once, and nothing waiting.
  async held(browser, server) {
    const seed = await browser.newPage();
    await seed.goto(server.url);
    await untilText(seed, '1) Sumble', 'the menu');
    await loadTable(seed, 'sumble.dat');
    await seed.close();
    const [holder, saver] = [await browser.newPage(), await browser.newPage()];
    for (const p of [holder, saver]) {
      await p.goto(server.url);
      await untilText(p, '1) Sumble', 'the menu');
    }
    await holder.evaluate(holdSumble);
    const cdp = await holder.target().createCDPSession();
    await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
    await saver.bringToFront();
    let asked = 0;
    const report = await quitAndName(saver, '1', 'Bea', async () => {
      asked = Date.now();
      await saver.keyboard.press('Enter');
      await untilText(saver, 'Hall Of Fame', 'the hall of fame');
      return saver.evaluate(() => kvirbel.screenText());
    });
    const waited = Date.now() - asked;
    assert.match(report, /1\. Bea +\. \. \./, 'the entry in the report');
    assert.ok(waited < 1500, 'the report came ' + waited + ' ms after the name');
    await untilNotice(saver, 'The Sumble table is busy in another tab');
    const notice = await saver.evaluate(() => document.getElementById('notice').textContent);
    assert.ok(!/Held by another game/.test(notice), 'no entry lost to the frozen tab: ' + notice);

    await cdp.send('Page.setWebLifecycleState', { state: 'active' });
    await holder.evaluate(() => window.letGo());
    await saver.bringToFront();
    await saver.keyboard.press('x');
    await untilText(saver, '1) Sumble', 'the menu again');
    await quitAndName(saver, '1', 'Cy');
    const entries = tableEntries((await storedRecords(saver))['/kvirbel/sumble.dat']);
    assert.deepStrictEqual(entries, [['Hal', 7], ['Bea', 0], ['Cy', 0], ['empty', -1], ['empty', -1]],
                           'the top five, each once');
    assert.strictEqual(await saver.evaluate(entriesWaiting), 0, 'no entry left waiting');
  },

  // Files that are no table the game could have written (and one that is
  // the stored table already) are refused with the reason in the notice, no
  // question asked and nothing stored changed.
  async garbage(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await untilText(page, '1) Sumble', 'the menu');
    await loadTable(page, 'stackle.dat');
    const before = await storedRecords(page);
    let seed = 24;
    const random = Buffer.from(Array.from({ length: 60 }, () => (seed = (seed * 1103515245 + 12345) % 2147483648) >> 16 & 255));
    const unended = tableBytes([['Ann', 9], ['ABCDEFGHIJ', 8], ['Cy', 7], ['Di', 6], ['Ed', 5]]);
    const cases = [
      ['stackle.dat', random, 'Not loaded: stackle.dat is no table: the name of entry'],
      ['stackle (1).dat', unended, 'Not loaded: stackle (1).dat is no table: the name of entry 2 has no zero byte'],
      ['sumble(2).dat', unended.subarray(0, 59), 'Not loaded: sumble(2).dat is 59 bytes, not 60'],
      ['scores.dat', tableBytes([]), 'Not loaded: scores.dat is not named as a table'],
      ['stackle.dat', belowZero, 'Not loaded: stackle.dat is the stored stackle.dat already'],
    ];
    for (const [name, bytes, told] of cases) {
      await chooseTableFile(page, name, bytes);
      await untilNotice(page, told);
    }
    assert.strictEqual(await page.$('#notice button.load-table'), null, 'no question asked');
    assert.deepStrictEqual(await storedRecords(page), before, 'nothing stored changed');
  },
};
