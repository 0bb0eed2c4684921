// The entries that wait beside a table another tab holds, and the tables
// as this tab last saw them (kvirbel.waiting, called by host/web/store.cpp;
// tables.read and tables.replace go through it).
//
// A frozen tab keeps its open transactions: one frozen inside its save
// blocks every other tab's transaction of the tables, reads among them,
// for as long as it stays frozen. So each transaction of the program's
// reads and saves must start within its wait: a second, or inside a save
// what is left of the second its lock began (never less than
// SAVE_START_MIN_MS). One that does not start is undone, and until a probe
// of the tables starts (the frozen tab let go) none is tried again:
// - a read outside a save answers the table as this tab last read or
//   stored it, so the hall of fame is shown at once;
// - a save answers busy, and the program parks its entry here.
//
// The entries are records of a database of the page's own,
// 'kvirbel-waiting' (the tables' databases are named by their folder,
// '/kvirbel', so no table's can take its name), store 'entries': {id, table,
// name (its 10 bytes), score, made (ms of the calendar), marks}. The id is
// its identity. A save takes the entries waiting in, oldest first, before
// its own: it first adds to their marks the 60 bytes it is about to store
// (as hex), durably, and removes them once its table is durable. An entry
// one of whose marks is the table as stored is in it already: it is only
// removed, never merged again.

const WAITING_DB = 'kvirbel-waiting', WAITING_DB_VERSION = 1, WAITING_STORE = 'entries';
const TABLE_START_MS = 1000;    // a transaction not started by then is held by another tab
const SAVE_START_MIN_MS = 150;  // what a save's transaction may wait after its lock's second
const PENDING_ENTRY_SIZE = 64;  // an entry for the program: made (f64), its record, its id

const waiting = {
  db: null,
  opening: null,
  seen: new Map(),  // table name -> its bytes as this tab last read or stored them (null: none)
  stalled: false,   // a transaction of the tables did not start, and the probe has not yet
  save: null,       // the save under way: {name, deadline, read, taking (ids)}

  // A save of the table begins (before its lock) and ends.
  begin(name) {
    waiting.save = { name, deadline: Date.now() + TABLE_START_MS, read: undefined, taking: [] };
  },
  end() { waiting.save = null; },

  saw(name, bytes) { waiting.seen.set(name, bytes); },

  // The bytes stored at name now (storedRecord's); while another tab holds
  // the tables, outside a save the bytes this tab last saw there. Rejects
  // with a TimeoutError inside a save, or when this tab saw none.
  async recordNow(name) {
    const save = saveOf(name);
    if (!waiting.stalled) {
      try {
        const bytes = await storedRecord(name, startBy(save));
        waiting.seen.set(name, bytes);
        if (save) save.read = bytes;
        return bytes;
      } catch (e) {
        if (!e.late) throw e;
        stall();
      }
    }
    if (save || !waiting.seen.has(name)) throw heldError();
    return waiting.seen.get(name);
  },

  // replaceRecord inside the save, with the entries its pending gave taken
  // in: marked with bytes first, removed once bytes are durable. False when
  // the record or those entries changed; a TimeoutError when another tab
  // holds the tables (nothing stored).
  async replaceNow(name, old, bytes) {
    if (waiting.stalled) throw heldError();
    const save = saveOf(name);
    const taking = save ? save.taking : [];
    if (taking.length && !(await markEntries(name, taking, hex(bytes)))) return false;
    let stored;
    try {
      stored = await replaceRecord(name, old, bytes, startBy(save));
    } catch (e) {
      if (e.late) stall();
      throw e;
    }
    if (!stored) return false;
    waiting.seen.set(name, bytes);
    if (save) save.taking = [];
    await removeEntries(taking).catch(() => {});  // marked as in the table: the next save removes them
    return true;
  },

  // Keeps the table's 12-byte record at ptr as an entry waiting beside it,
  // and tells the player; answers once the entry is durable.
  async park(name, ptr) {
    const record = HEAPU8.slice(ptr, ptr + 12);
    const entry = {
      id: newEntryId(), table: name, name: record.slice(0, 10),
      score: new DataView(record.buffer).getInt16(10, true), made: Date.now(), marks: [],
    };
    try {
      await withWaiting('readwrite', (s, step) => { s.add(entry).onsuccess = () => step(); });
    } catch (e) {
      return storageAnswer(e);
    }
    const title = tableTitle(name);
    tellFault('waiting', name, title.charAt(0).toUpperCase() + title.slice(1) +
              ' is busy in another tab: your score waits and goes in with the next save.');
    return STORED.ok;
  },

  // Writes the entries waiting beside the table name that it does not hold
  // yet, oldest first, at most cap of them, at ptr (PENDING_ENTRY_SIZE bytes
  // each), and how many there are to *countPtr. Inside a save the table is
  // the save's read, the entries it holds already are removed, and those
  // given are the ones the save takes in; outside, the table as last seen.
  async pending(name, ptr, cap, countPtr) {
    const save = saveOf(name);
    const known = save ? save.read : waiting.seen.get(name);
    try {
      const found = await entriesBeside(name, known instanceof Uint8Array ? hex(known) : null, save !== null);
      found.sort((a, b) => a.made - b.made || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
      if (save) save.taking = found.map(e => e.id);
      HEAP32[countPtr >> 2] = found.length;
      found.slice(0, cap).forEach((e, i) => writeEntry(e, ptr + i * PENDING_ENTRY_SIZE));
      return STORED.ok;
    } catch (e) {
      return storageAnswer(e);
    }
  },

  // Inside a save whose table as read holds what the entries its pending
  // gave make of it: removes them.
  async retire(name) {
    const save = saveOf(name);
    if (!save) return STORED.failed;
    try {
      await removeEntries(save.taking);
      save.taking = [];
      return STORED.ok;
    } catch (e) {
      return storageAnswer(e);
    }
  },
};

function saveOf(name) { return waiting.save && waiting.save.name === name ? waiting.save : null; }

// The latest Date.now() a transaction of the tables may start by.
function startBy(save) {
  const now = Date.now();
  return save ? Math.max(save.deadline, now + SAVE_START_MIN_MS) : now + TABLE_START_MS;
}

// Marked late, as withTable's: the storage's fault is another tab's hold.
function heldError() {
  return Object.assign(new DOMException('another tab holds the tables', 'TimeoutError'), { late: true });
}

// Marks the tables held by another tab until a probe of them, queued
// behind the transaction that holds them, starts.
function stall() {
  if (waiting.stalled) return;
  waiting.stalled = true;
  const free = () => { waiting.stalled = false; };
  openTables().then(db => {
    const tx = db.transaction(TABLE_STORE, 'readonly');
    tx.objectStore(TABLE_STORE).count().onsuccess = free;
    tx.onabort = tx.onerror = free;
  }).catch(free);
}

function hex(bytes) { return Array.from(bytes, b => b.toString(16).padStart(2, '0')).join(''); }

function newEntryId() {
  if (window.crypto && crypto.randomUUID) return crypto.randomUUID();
  return Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
}

// The entry as the program reads it (host/web/store.cpp): made as a
// little-endian double, the table's 12-byte record, the id ended by a zero.
function writeEntry(e, at) {
  const view = new DataView(HEAPU8.buffer);
  view.setFloat64(at, e.made, true);
  HEAPU8.set(e.name, at + 8);
  view.setInt16(at + 18, e.score, true);
  stringToUTF8(e.id, at + 20, PENDING_ENTRY_SIZE - 20);
}

function openWaiting() {
  if (waiting.db) return Promise.resolve(waiting.db);
  if (!waiting.opening) waiting.opening = new Promise((resolve, reject) => {
    if (!window.indexedDB) throw new DOMException('no IndexedDB', 'SecurityError');
    const req = indexedDB.open(WAITING_DB, WAITING_DB_VERSION);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(WAITING_STORE))
        req.result.createObjectStore(WAITING_STORE, { keyPath: 'id' }).createIndex('table', 'table', { unique: false });
    };
    req.onsuccess = () => {
      waiting.db = req.result;
      waiting.db.onversionchange = () => { waiting.db.close(); waiting.db = null; };
      resolve(waiting.db);
    };
    req.onerror = () => reject(req.error);
  }).finally(() => { waiting.opening = null; });
  return waiting.opening;
}

// Runs body(store, step) in one transaction of the entries waiting and
// resolves, once it has committed (durably when it writes), to what body
// passed to step, which body calls from a request's answer. Rejects with
// the storage's error, or a TimeoutError when step was not called within
// TABLE_START_MS (the transaction is then undone) or nothing committed
// within TABLE_WAIT_MS.
function withWaiting(mode, body) {
  return new Promise((resolve, reject) => {
    let tx = null, value, over = false;
    const giveUp = () => {
      over = true;
      try { if (tx) tx.abort(); } catch (e) { /* committed already */ }
      reject(new DOMException('another tab holds the entries waiting', 'TimeoutError'));
    };
    const late = setTimeout(giveUp, TABLE_START_MS);
    const timer = setTimeout(giveUp, TABLE_WAIT_MS);
    const settle = () => { clearTimeout(late); clearTimeout(timer); };
    openWaiting().then(db => {
      if (over) return;
      tx = db.transaction(WAITING_STORE, mode, { durability: mode === 'readwrite' ? 'strict' : 'default' });
      body(tx.objectStore(WAITING_STORE), v => { clearTimeout(late); value = v; });
      tx.oncomplete = () => { settle(); resolve(value); };
      tx.onabort = tx.onerror = () => { settle(); reject(tx.error || new DOMException('aborted', 'AbortError')); };
    }).catch(e => { settle(); reject(e); });
  });
}

// Whether a record of the store is an entry as park writes it (any other
// is left alone).
function isEntry(e) {
  return e && typeof e.id === 'string' && e.name instanceof Uint8Array && e.name.length === 10 &&
         Number.isInteger(e.score) && Number.isFinite(e.made) && Array.isArray(e.marks);
}

// The entries waiting beside the table name, less those one of whose
// marks is tableHex (the table as stored), which are removed when remove.
function entriesBeside(name, tableHex, remove) {
  return withWaiting(remove ? 'readwrite' : 'readonly', (s, step) => {
    const all = s.index('table').getAll(name);
    all.onsuccess = () => {
      const out = [];
      for (const e of all.result.filter(isEntry)) {
        if (tableHex === null || !e.marks.includes(tableHex)) out.push(e);
        else if (remove) s.delete(e.id);
      }
      step(out);
    };
  });
}

// Adds tableHex to the marks of the entries ids when they are still the
// entries waiting beside the table name: true, durably; else false, and
// nothing changed.
function markEntries(name, ids, tableHex) {
  return withWaiting('readwrite', (s, step) => {
    const all = s.index('table').getAll(name);
    all.onsuccess = () => {
      const now = all.result.filter(isEntry);
      const same = now.length === ids.length && now.every(e => ids.includes(e.id));
      if (same) {
        for (const e of now) {
          if (!e.marks.includes(tableHex)) s.put(Object.assign(e, { marks: e.marks.concat([tableHex]) }));
        }
      }
      step(same);
    };
  });
}

// Removes the entries ids (none: nothing to do).
function removeEntries(ids) {
  if (ids.length === 0) return Promise.resolve();
  return withWaiting('readwrite', (s, step) => {
    ids.forEach((id, i) => {
      const req = s.delete(id);
      if (i === 0) req.onsuccess = () => step();
    });
  });
}
