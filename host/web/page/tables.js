// The hall-of-fame tables as the browser keeps them: the records the
// program's saves read and write (kvirbel.tables, called by
// host/web/store.cpp), the check of what is stored at the page's start,
// and the records set aside with the button that removes them.

const SCORE_DIR = '/kvirbel';
const SCORE_FILE_SIZE = 60;
const SCORE_NAME = /^(sumble|stackle|crazle[1-9][sd])\.dat$/;

// Outside the test mode the tables are records of the browser's storage,
// in the layout the page has always kept: database '/kvirbel', store
// 'FILE_DATA', keys '/kvirbel/NAME', values {timestamp: Date, mode,
// contents}. A save reads, compares and writes its one record in one
// readwrite transaction, which the browser runs one at a time across tabs
// (and, where the browser has them, under a lock of the table); nothing
// else stored is touched. A record that is no table's file is set aside:
// kept, never loaded nor overwritten, until the player removes it. In the
// test mode the tables are files of the program's own, gone at a reload.
const TABLE_DB = '/kvirbel', TABLE_DB_VERSION = 21, TABLE_STORE = 'FILE_DATA';
const FILE_MODE = 0o100644;
const TABLE_WAIT_MS = 5000;  // no save waits longer, as in the terminal
const TABLE_LOCK_WAIT_MS = 1000;  // then the save goes on with its transaction's check alone
// The answers the program reads (host/web/store.h).
const STORED = { ok: 0, changed: 1, refused: 2, full: 3, busy: 4, damaged: 5, no_lock: 6, failed: 7 };

const tables = {
  db: null,
  opening: null,
  held: new Map(),  // table name -> release of its lock
  persistAsked: false,
  anyStored: false,  // some table is stored: the browser may be asked to keep them
  faults: new Map(),  // table name -> {kind, op} of its last storage fault
  told: new Map(),    // a fault's key -> its line in the notice

  kept() { return !testMode; },

  lock(name) {
    if (!navigator.locks) return Promise.resolve(STORED.no_lock);
    const busy = () => { tables.faults.set(name, { kind: 'busy', op: 'save' }); return STORED.busy; };
    return new Promise(resolve => {
      const stop = new AbortController();
      const timer = setTimeout(() => stop.abort(), TABLE_LOCK_WAIT_MS);
      navigator.locks.request('kvirbel table ' + tableKey(name), { signal: stop.signal }, () => {
        clearTimeout(timer);
        resolve(STORED.ok);
        return new Promise(release => tables.held.set(name, release));
      }).catch(() => resolve(busy()));
    });
  },

  unlock(name) {
    const release = tables.held.get(name);
    tables.held.delete(name);
    if (release) release();
  },

  // Copies the record's first cap bytes to the program's memory and its
  // length to *n (-1 when there is none).
  async read(name, ptr, cap, nPtr) {
    try {
      const bytes = await waiting.recordNow(name);
      if (bytes === DAMAGED) return STORED.damaged;
      HEAP32[nPtr >> 2] = bytes ? bytes.length : -1;
      if (bytes) HEAPU8.set(bytes.subarray(0, cap), ptr);
      return STORED.ok;
    } catch (e) {
      tables.faults.set(name, { kind: faultKind(e), op: 'read' });
      return storageAnswer(e);
    }
  },

  // Stores the n bytes at ptr unless the record no longer holds the
  // oldN bytes at oldPtr (-1: none); answers once the write is durable.
  async replace(name, oldPtr, oldN, ptr, n) {
    const old = oldN < 0 ? null : HEAPU8.slice(oldPtr, oldPtr + oldN);
    const bytes = HEAPU8.slice(ptr, ptr + n);
    try {
      return (await waiting.replaceNow(name, old, bytes)) ? STORED.ok : STORED.changed;
    } catch (e) {
      tables.faults.set(name, { kind: faultKind(e), op: 'save' });
      return storageAnswer(e);
    }
  },
};

// In one readwrite transaction: stores bytes as the table name when its
// record still holds old (null: no record). Resolves to true once the
// write is durable, to false when the record holds anything else (a
// record set aside among them); rejects with the storage's error
// (startBy: withTable's).
function replaceRecord(name, old, bytes, startBy) {
  return withTable('readwrite', (s, step, fail) => {
    const get = s.get(tableKey(name));
    get.onsuccess = () => {
      const now = recordBytes(get.result);
      if (now === DAMAGED || !sameBytes(now, old)) return step(false);
      try {
        s.put(tableRecord(bytes), tableKey(name));
      } catch (e) {
        return fail(e);
      }
      step(true);
    };
  }, startBy).then(done => {
    if (done) tables.anyStored = true;
    return done;
  });
}

const DAMAGED = {};

// The bytes stored at name now (recordBytes; startBy: withTable's).
async function storedRecord(name, startBy) {
  return recordBytes(await withTable('readonly', s => s.get(tableKey(name)), startBy));
}

function tableKey(name) { return SCORE_DIR + '/' + name; }
function tableRecord(bytes) { return { timestamp: new Date(), mode: FILE_MODE, contents: bytes }; }

// A record's bytes: null for no record, DAMAGED for one that is no file.
function recordBytes(value) {
  if (value === undefined || value === null) return null;
  const c = value.contents;
  if ((Number(value.mode) & 0o170000) !== 0o100000 || !ArrayBuffer.isView(c)) return DAMAGED;
  return new Uint8Array(c.buffer, c.byteOffset, c.byteLength);
}

function sameBytes(a, b) {
  if (a === null || b === null) return a === b;
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

// The storage's failure as the program's answer.
function storageAnswer(e) {
  const name = e && e.name;
  if (name === 'QuotaExceededError') return STORED.full;
  if (name === 'SecurityError' || name === 'InvalidStateError' || name === 'NotAllowedError') return STORED.refused;
  if (name === 'TimeoutError') return STORED.busy;
  return STORED.failed;
}

function openTables() {
  if (tables.db) return Promise.resolve(tables.db);
  if (!tables.opening) tables.opening = new Promise((resolve, reject) => {
    if (!window.indexedDB) throw new DOMException('no IndexedDB', 'SecurityError');
    const req = indexedDB.open(TABLE_DB, TABLE_DB_VERSION);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(TABLE_STORE))
        req.result.createObjectStore(TABLE_STORE).createIndex('timestamp', 'timestamp', { unique: false });
    };
    req.onsuccess = () => {
      tables.db = req.result;
      tables.db.onversionchange = () => { tables.db.close(); tables.db = null; };
      resolve(tables.db);
    };
    req.onerror = () => reject(req.error);
  }).finally(() => { tables.opening = null; });
  return tables.opening;
}

// Runs body(store, step, fail) in one transaction of the tables and
// resolves, once the transaction has committed (durably when it writes),
// to what body passed to step, or to the result of the request body
// returns. Rejects with the storage's error, the error body passed to fail
// (the transaction is then undone), or a TimeoutError after TABLE_WAIT_MS;
// with startBy (a Date.now()), a TimeoutError marked late when body's
// first request has not answered by then (the transaction, never started,
// is undone: another tab holds the tables).
function withTable(mode, body, startBy) {
  return new Promise((resolve, reject) => {
    let tx = null, value, failure = null, late = 0;
    const abort = () => {
      try { if (tx) tx.abort(); } catch (e) { /* committed already */ }
    };
    const timer = setTimeout(() => {
      abort();
      reject(new DOMException('the storage did not answer', 'TimeoutError'));
    }, TABLE_WAIT_MS);
    if (startBy !== undefined) late = setTimeout(() => {
      late = -1;
      clearTimeout(timer);
      abort();
      reject(Object.assign(new DOMException('another tab holds the tables', 'TimeoutError'), { late: true }));
    }, Math.max(0, startBy - Date.now()));
    const fail = e => { failure = e; abort(); };
    openTables().then(db => {
      if (late === -1) return;
      tx = db.transaction(TABLE_STORE, mode, { durability: mode === 'readwrite' ? 'strict' : 'default' });
      const req = body(tx.objectStore(TABLE_STORE), v => { clearTimeout(late); value = v; }, fail);
      if (req) req.onsuccess = () => { clearTimeout(late); value = req.result; };
      tx.oncomplete = () => { clearTimeout(timer); resolve(value); };
      tx.onabort = tx.onerror = () => {
        clearTimeout(timer);
        reject(failure || tx.error || new DOMException('aborted', 'AbortError'));
      };
    }).catch(e => { clearTimeout(timer); clearTimeout(late); reject(e); });
  });
}

// Every stored table: [{name, bytes}] sorted by name, bytes DAMAGED for a
// record set aside.
async function storedTables() {
  // The test mode's files exist once the program is up.
  if (testMode) return program.loaded ? scoreFiles().map(name => ({ name, bytes: FS.readFile(SCORE_DIR + '/' + name) })) : [];
  const found = await withTable('readonly', (s, step) => {
    const all = [];
    const cursor = s.openCursor();
    cursor.onsuccess = () => {
      const c = cursor.result;
      if (!c) return step(all);
      const name = String(c.key).slice(SCORE_DIR.length + 1);
      if (String(c.key).startsWith(SCORE_DIR + '/') && SCORE_NAME.test(name))
        all.push({ name, bytes: recordBytes(c.value) });
      c.continue();
    };
  });
  found.forEach(t => waiting.saw(t.name, t.bytes));
  return found.sort((a, b) => (a.name < b.name ? -1 : 1));
}

function removeTable(name) {
  return withTable('readwrite', s => s.delete(tableKey(name)));
}

// At the page's start: the player is told of storage the browser refuses
// and of records set aside.
async function checkTables() {
  if (testMode) return;
  try {
    const found = await storedTables();
    if (found.length > 0) tables.anyStored = true;
    for (const t of found) {
      if (t.bytes === DAMAGED) tellDamaged(t.name);
      else if (t.bytes.length > SCORE_FILE_SIZE) tellTooLong(t.name);
    }
  } catch (e) {
    const kind = faultKind(e);
    tellFault(kind, null, (kind === 'refused' ? 'The browser refuses to keep the hall of fame: ' : 'The hall of fame cannot be kept: ') +
              faultWhy(kind, e) + '. Scores are shown but not kept.');
  }
}

// Asks the browser, once, to keep the tables even when it runs short of
// room. Only from the player's key or tap that ends the name's dialog,
// once a table is stored: asked at the page's load, a browser may put a
// question to a player who has done nothing yet.
function askPersist() {
  if (testMode || tables.persistAsked || !tables.anyStored) return;
  if (!navigator.storage || !navigator.storage.persist) return;
  tables.persistAsked = true;
  navigator.storage.persist().catch(() => {});
}

// ---- storage faults, in the player's words -------------------------------------

// The kind of a storage failure: refused, full, busy, slow or failed.
function faultKind(e) {
  const name = e && e.name;
  if (e && e.late) return 'busy';  // another tab holds the tables (waiting.js)
  if (name === 'QuotaExceededError') return 'full';
  if (name === 'SecurityError' || name === 'InvalidStateError' || name === 'NotAllowedError') return 'refused';
  if (name === 'TimeoutError') return 'slow';
  return 'failed';
}

// Why, for the player.
function faultWhy(kind, e) {
  if (kind === 'refused') return 'the browser does not let this page keep data (a private window, or a setting ' +
                                 'that blocks site data)';
  if (kind === 'full') return 'the browser\'s storage is full';
  if (kind === 'busy') return 'another tab of Kvirbel held the table for too long';
  if (kind === 'slow') return 'the browser\'s storage did not answer in time';
  return 'the browser\'s storage failed (' + (e && e.name || e || 'no reason given') + ')';
}

// A table's name for the player: "the Stackle table", "the Crazle table
// of 4-cell bricks on the double-wide grid".
function tableTitle(name) {
  const m = /^crazle([1-9])([sd])\.dat$/.exec(name);
  if (m) return 'the Crazle table of ' + m[1] + '-cell bricks on the ' + (m[2] === 's' ? 'standard' : 'double-wide') + ' grid';
  const game = name.replace(/\.dat$/, '');
  return 'the ' + game.charAt(0).toUpperCase() + game.slice(1) + ' table';
}

// Tells a storage fault of kind once: a fault of the same kind about the
// same table (or any table, for table null) takes the place of the line
// that told it before. detail, the program's own line, stays beside it.
function tellFault(kind, table, text, detail) {
  for (const key of [kind, kind + ' ' + table]) {
    if (!tables.told.has(key)) continue;
    untell(tables.told.get(key));
    tables.told.delete(key);
  }
  const extra = detail ? document.createElement('span') : null;
  if (extra) {
    extra.className = 'detail';
    extra.textContent = ' (' + detail + ')';
  }
  tables.told.set(table ? kind + ' ' + table : kind, tell(text, extra));
}

// The program's line about a table ("kvirbel: NAME: REASON", perhaps
// with ": the score N was not saved"), told in the player's words with
// the fault the page met; true when it was such a line.
function tellProgramFault(line) {
  const m = /^kvirbel: ([a-z0-9]+\.dat): (.*)$/.exec(line);
  if (!m) return false;
  const name = m[1], score = /the score (-?\d+) was not saved/.exec(m[2]);
  if (tables.told.has('set aside ' + name) || /set aside/.test(m[2])) return true;  // told with its button
  const fault = tables.faults.get(name) || { kind: 'failed', op: 'save' };
  const why = faultWhy(fault.kind, { name: m[2] });
  const what = fault.op === 'read' ? ' could not be read: ' : ' could not be saved: ';
  const kept = score ? ' Your score of ' + score[1] + ' is not kept.'
                     : fault.op === 'read' ? ' The hall of fame shows it empty, and a new score would not be kept.'
                                           : ' No new score was in it: nothing is lost.';
  const title = tableTitle(name);
  tellFault(fault.kind, name, title.charAt(0).toUpperCase() + title.slice(1) + what + why + '.' + kept, line);
  return true;
}

function tellDamaged(name) {
  tables.told.set('set aside ' + name,
                  tell('The stored ' + name + ' is not a hall-of-fame table: it is set aside and not loaded. ', removeButton(name)));
}

// A record longer than a table is shown by its first table's worth, but
// no save ever writes over it.
function tellTooLong(name) {
  tables.told.set('set aside ' + name,
                  tell('The stored ' + name + ' is longer than a hall-of-fame table: it is kept as it is, and no score is saved in it. ', removeButton(name)));
}

// The button that removes the record set aside at name.
function removeButton(name) {
  const button = pageButton('Remove it', 'remove-table');
  button.dataset.table = name;
  button.addEventListener('click', () => {
    removeTable(name).then(() => tell('Removed ' + name + '.'), e => tell('Could not remove ' + name + ': ' + e));
  });
  return button;
}

// The tables among the program's own files (the test mode's), by name.
function scoreFiles() {
  return FS.readdir(SCORE_DIR).filter(n => SCORE_NAME.test(n)).sort();
}
