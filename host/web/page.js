// The page's side of the browser edition: the canvas, the keys (the
// keyboard's, the on-screen ones and a gamepad's), the speaker in Web
// Audio, the hall-of-fame files kept by the browser, the offline copy, the
// end of the program and the test mode. The program (kvirbel.js) calls the
// functions of the kvirbel object below; everything else here answers the
// page's own events.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const testMode = params.get('clock') === 'sim';
  const keysUrl = params.get('keys');
  const shotTicks = new Set((params.get('shots') || '').split(',').filter(s => s).map(Number));

  const SCORE_DIR = '/kvirbel';
  const KEY_SCRIPT = '/kvirbel-keys.txt';
  const SCORE_FILE_SIZE = 60;
  const SCORE_NAME = /^(sumble|stackle|crazle[1-9][sd])\.dat$/;
  const TIMER_HZ = 1193180;
  const AUDIO_LATENCY = 0.06;  // seconds between a change reaching the page and sounding, beyond the device's own
  const AUDIO_SLACK = 0.25;    // how far a change may stray before the clocks are aligned again
  // Seconds of sound the browser is asked to render at each wake: in
  // chromium 102 ms buffers instead of the 23 ms of 'playback', so its audio
  // threads wake a quarter as often while a tune plays. The speaker only
  // ever plays tunes, so the price, a tune that starts and stops up to half
  // a second after the screen, buys a cheaper page for the length of every
  // game.
  const AUDIO_BUFFER = 0.1;
  const AUDIO_RAMP = 0.004;    // seconds over which the tone is switched, so it does not click
  const VOLUME = 0.12;
  const QUIET_CLOSE_MS = 3000;  // silence after which the audio device is let go

  const canvas = document.getElementById('screen');
  // Opaque and desynchronized: the browser need not blend the canvas with
  // the page nor wait for its compositor to show a frame.
  const ctx2d = canvas.getContext('2d', { alpha: false, desynchronized: true });
  ctx2d.imageSmoothingEnabled = false;
  const $ = id => document.getElementById(id);

  const page = {
    ended: false,
    image: null,
    keyBuffer: 0,
    out: [],
    err: [],
  };

  // ---- the speaker ----------------------------------------------------------

  const audio = {
    ctx: null, osc: null, gain: null,
    offset: null,  // audio time = tick-clock seconds + offset
    level: 0,   // the gain last scheduled
    freq: 0,    // the frequency last scheduled (0: none since the last cancel)
    lastAt: 0,  // the audio time of the last scheduled event
    last: { on: 0, divisor: 0, seconds: 0, tick: 0 },
    log: [],
    keepLog: testMode || params.get('log') === 'audio',  // the tests read it; players need none
    resyncs: 0,
    quietTimer: 0,
  };

  // Builds the graph (a square wave through a gain) on a context of its
  // own, once the player's key or click has allowed sound and a tone is to
  // sound, so the browser has no context to refuse and a silent page holds
  // no audio device.
  function openAudio() {
    if (audio.ctx) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      // Larger buffers than an instrument needs: every change is placed
      // ahead on the audio clock anyway, and the audio threads (the page's
      // and the browser's audio service) wake once a buffer.
      audio.ctx = new Context({ latencyHint: AUDIO_BUFFER });
    } catch (e) {
      return;
    }
    audio.offset = null;
    audio.level = audio.freq = audio.lastAt = 0;
    audio.osc = audio.ctx.createOscillator();
    audio.osc.type = 'square';
    audio.gain = audio.ctx.createGain();
    audio.gain.gain.value = 0;
    audio.osc.connect(audio.gain).connect(audio.ctx.destination);
    audio.osc.start();
    // The audio clock moves in steps of the device's buffer: a change is
    // placed one of them further ahead, so a page that wakes a little late
    // still finds its moment ahead of the clock.
    audio.latency = AUDIO_LATENCY + (audio.ctx.baseLatency || 0);
    audio.ctx.onstatechange = () => {
      audio.offset = null;
      const s = audio.last;
      if (running()) schedule(s.on, s.divisor, s.seconds, s.tick, 'resume');
    };
  }

  function running() { return audio.ctx && audio.ctx.state === 'running'; }

  // The player's key or click allows sound; from then on a device is
  // taken while the speaker sounds and let go after a quiet spell. A
  // context that the browser left suspended (one made outside a key) is
  // taken up at the next key.
  function resumeAudio() {
    audio.allowed = true;
    followQuiet(audio.last.on);
  }

  // Opens a context when the speaker sounds, or resumes it; closes it once
  // the speaker has been quiet for a while, and the next tone opens a new
  // one. A suspended context would still keep the browser's audio stream.
  function followQuiet(on) {
    if (!audio.allowed) return;
    if (on) {
      clearTimeout(audio.quietTimer);
      audio.quietTimer = 0;
      if (!audio.ctx) openAudio();
      else if (audio.ctx.state === 'suspended') audio.ctx.resume();
      return;
    }
    if (!audio.ctx || audio.quietTimer) return;
    audio.quietTimer = setTimeout(() => {
      audio.quietTimer = 0;
      if (!audio.last.on) closeAudio();
    }, QUIET_CLOSE_MS);
  }

  function closeAudio() {
    const ctx = audio.ctx;
    if (!ctx) return;
    audio.ctx = audio.osc = audio.gain = null;
    ctx.onstatechange = null;
    ctx.close().catch(() => {});
  }

  // The audio time of a change at tick-clock seconds: a fixed latency ahead
  // of now for the first change, the same offset for the next ones, and a
  // fresh offset whenever a change would fall in the past or too far ahead.
  function place(seconds) {
    const now = audio.ctx.currentTime;
    let at = audio.offset === null ? -1 : seconds + audio.offset;
    if (at < now || at > now + audio.latency + AUDIO_SLACK) {
      if (audio.offset !== null) audio.resyncs++;
      audio.offset = now + audio.latency - seconds;
      at = now + audio.latency;
    }
    return at;
  }

  // Places a change of the speaker on the audio clock; kind says what it
  // is for the log the tests read: 'change' from the program, 'resume' for
  // the state taken up when the sound starts.
  //
  // Only what changes is scheduled: the frequency when the tone sounds at
  // another pitch, the gain when it starts or stops. What was placed later
  // on the audio clock (before the clocks were aligned again) is cancelled
  // first.
  function schedule(on, divisor, seconds, tick, kind) {
    const at = place(seconds);
    const freq = TIMER_HZ / (divisor || 65536);
    const level = on ? VOLUME : 0;
    if (at <= audio.lastAt) {
      audio.gain.gain.cancelScheduledValues(at);
      audio.osc.frequency.cancelScheduledValues(at);
      audio.gain.gain.setValueAtTime(audio.level, at);
      audio.freq = 0;
    }
    if (on && freq !== audio.freq) {
      audio.osc.frequency.setValueAtTime(freq, at);
      audio.freq = freq;
    }
    if (level !== audio.level) {
      audio.gain.gain.setValueAtTime(audio.level, at);
      audio.gain.gain.linearRampToValueAtTime(level, at + AUDIO_RAMP);
      audio.level = level;
    }
    audio.lastAt = at + AUDIO_RAMP;
    if (audio.keepLog) audio.log.push({ kind, tick, on: !!on, divisor, freq, at, seconds });
  }

  function silence() {
    audio.last = Object.assign({}, audio.last, { on: 0 });
    followQuiet(0);
    audio.offset = null;
    if (!running()) return;
    const now = audio.ctx.currentTime;
    audio.gain.gain.cancelScheduledValues(now);
    audio.osc.frequency.cancelScheduledValues(now);
    audio.gain.gain.setValueAtTime(audio.level, now);
    audio.gain.gain.linearRampToValueAtTime(0, now + AUDIO_RAMP);
    audio.level = 0;
    audio.freq = 0;
    audio.lastAt = now + AUDIO_RAMP;
    if (audio.keepLog) audio.log.push({ kind: 'silence', tick: audio.last.tick, on: false, at: now });
  }

  // ---- the hall-of-fame tables ------------------------------------------------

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
  // The answers the program reads (host/web/store.h).
  const STORED = { ok: 0, changed: 1, refused: 2, full: 3, busy: 4, damaged: 5, no_lock: 6, failed: 7 };

  const tables = {
    db: null,
    opening: null,
    held: new Map(),  // table name -> release of its lock
    persistAsked: false,

    kept() { return !testMode; },

    lock(name) {
      if (!navigator.locks) return Promise.resolve(STORED.no_lock);
      return new Promise(resolve => {
        const stop = new AbortController();
        const timer = setTimeout(() => stop.abort(), TABLE_WAIT_MS);
        navigator.locks.request('kvirbel table ' + tableKey(name), { signal: stop.signal }, () => {
          clearTimeout(timer);
          resolve(STORED.ok);
          return new Promise(release => tables.held.set(name, release));
        }).catch(() => resolve(STORED.busy));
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
        const bytes = await storedRecord(name);
        if (bytes === DAMAGED) return STORED.damaged;
        HEAP32[nPtr >> 2] = bytes ? bytes.length : -1;
        if (bytes) HEAPU8.set(bytes.subarray(0, cap), ptr);
        return STORED.ok;
      } catch (e) {
        return storageAnswer(e);
      }
    },

    // Stores the n bytes at ptr unless the record no longer holds the
    // oldN bytes at oldPtr (-1: none); answers once the write is durable.
    async replace(name, oldPtr, oldN, ptr, n) {
      const old = oldN < 0 ? null : HEAPU8.slice(oldPtr, oldPtr + oldN);
      const bytes = HEAPU8.slice(ptr, ptr + n);
      try {
        return (await replaceRecord(name, old, bytes)) ? STORED.ok : STORED.changed;
      } catch (e) {
        return storageAnswer(e);
      }
    },
  };

  // In one readwrite transaction: stores bytes as the table name when its
  // record still holds old (null: no record). Resolves to true once the
  // write is durable, to false when the record holds anything else (a
  // record set aside among them); rejects with the storage's error.
  function replaceRecord(name, old, bytes) {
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
    });
  }

  const DAMAGED = {};

  // The bytes stored at name now (recordBytes).
  async function storedRecord(name) {
    return recordBytes(await withTable('readonly', s => s.get(tableKey(name))));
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
  // (the transaction is then undone), or a TimeoutError after TABLE_WAIT_MS.
  function withTable(mode, body) {
    return new Promise((resolve, reject) => {
      let tx = null, value, failure = null;
      const abort = () => {
        try { if (tx) tx.abort(); } catch (e) { /* committed already */ }
      };
      const timer = setTimeout(() => {
        abort();
        reject(new DOMException('the storage did not answer', 'TimeoutError'));
      }, TABLE_WAIT_MS);
      const fail = e => { failure = e; abort(); };
      openTables().then(db => {
        tx = db.transaction(TABLE_STORE, mode, { durability: mode === 'readwrite' ? 'strict' : 'default' });
        const req = body(tx.objectStore(TABLE_STORE), v => { value = v; }, fail);
        if (req) req.onsuccess = () => { value = req.result; };
        tx.oncomplete = () => { clearTimeout(timer); resolve(value); };
        tx.onabort = tx.onerror = () => {
          clearTimeout(timer);
          reject(failure || tx.error || new DOMException('aborted', 'AbortError'));
        };
      }).catch(e => { clearTimeout(timer); reject(e); });
    });
  }

  // Every stored table: [{name, bytes}] sorted by name, bytes DAMAGED for a
  // record set aside.
  async function storedTables() {
    if (testMode) return scoreFiles().map(name => ({ name, bytes: FS.readFile(SCORE_DIR + '/' + name) }));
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
    return found.sort((a, b) => (a.name < b.name ? -1 : 1));
  }

  function removeTable(name) {
    return withTable('readwrite', s => s.delete(tableKey(name)));
  }

  // At the page's start: the player is told of storage the browser refuses
  // and of records set aside, and the browser is asked not to evict them.
  async function checkTables() {
    if (testMode) return;
    if (navigator.storage && navigator.storage.persist) {
      tables.persistAsked = true;
      navigator.storage.persisted().then(p => p || navigator.storage.persist()).catch(() => {});
    }
    try {
      for (const t of await storedTables()) {
        if (t.bytes === DAMAGED) tellDamaged(t.name);
        else if (t.bytes.length > SCORE_FILE_SIZE) tellTooLong(t.name);
      }
    } catch (e) {
      tell('The browser refuses to keep the hall of fame (' + (e && e.name || e) +
           '): scores are shown but not kept.');
    }
  }

  function tellDamaged(name) {
    tell('The stored ' + name + ' is not a hall-of-fame table: it is set aside and not loaded. ', removeButton(name));
  }

  // A record longer than a table is shown by its first table's worth, but
  // no save ever writes over it.
  function tellTooLong(name) {
    tell('The stored ' + name + ' is longer than a hall-of-fame table: it is kept as it is, and no score is saved in it. ', removeButton(name));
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

  function pageButton(text, className) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.className = className;
    return button;
  }

  // ---- the notice --------------------------------------------------------------

  // A line for the player beside the screen (never on it): storage trouble,
  // what the program writes to standard error, the tables loaded.
  function tell(text, extra) {
    const box = $('notice');
    const line = document.createElement('div');
    line.textContent = text;
    if (extra) line.appendChild(extra);
    box.appendChild(line);
    while (box.children.length > 8) box.removeChild(box.children[1]);
    box.style.display = 'block';
  }

  function scoreFiles() {
    return FS.readdir(SCORE_DIR).filter(n => SCORE_NAME.test(n)).sort();
  }

  async function showScoreLinks() {
    const box = $('score-links');
    for (const a of box.querySelectorAll('a')) URL.revokeObjectURL(a.href);
    box.textContent = '';
    let found = [];
    try {
      found = (await storedTables()).filter(t => t.bytes !== DAMAGED);
    } catch (e) {
      box.textContent = '(the browser keeps no tables: ' + (e && e.name || e) + ')';
      return;
    }
    if (found.length === 0) box.textContent = '(no table yet)';
    for (const { name, bytes } of found) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      a.download = name;
      a.textContent = name;
      box.appendChild(a);
    }
  }

  // ---- loading tables ----------------------------------------------------------

  // A file the Scores box downloaded loads as its table, under its own name
  // or the one a browser gives a second download ("sumble (1).dat",
  // "stackle(2).dat", "crazle4d-1.dat"), once the program has found it to
  // be a table (kv_table_view, beside the table's format). The player sees
  // its entries, and those of the stored table it would replace, and
  // answers. The load then writes the one record in one transaction, as a
  // save does, and only while it holds what was shown: a game saved
  // meanwhile in another tab is never lost, and a record set aside (no
  // table, or longer than one) is never written. The table replaced can be
  // put back once, on the same terms. Every outcome is told in the notice.
  const DOWNLOAD_NAME = /^(sumble|stackle|crazle[1-9][sd])(?:[ _-]?(?:\(\d{1,4}\)|\d{1,4}))?\.dat$/i;
  const VIEW_TEXT = 1024;  // bytes for the program's look at a file

  async function loadScoreFiles(files) {
    for (const f of files) await offerTable(f);
  }

  // Checks one chosen file and asks the player about it, or tells why not.
  async function offerTable(file) {
    const m = DOWNLOAD_NAME.exec(file.name);
    const refuse = why => tell('Not loaded: ' + file.name + ' ' + why + '.');
    if (!m)
      return refuse('is not named as a table (sumble.dat, stackle.dat, crazle1s.dat to crazle9d.dat, ' +
                    'or such a name as a browser gives a second download, like "sumble (1).dat")');
    if (!page.keyBuffer) return refuse('could not be read yet: the game is still starting; load it again in a moment');
    const name = m[1].toLowerCase() + '.dat';
    let bytes, stored;
    try {
      bytes = new Uint8Array(await file.slice(0, SCORE_FILE_SIZE).arrayBuffer());
    } catch (e) {
      return refuse('could not be read (' + errorName(e) + ')');
    }
    const view = viewTable(bytes, file.size);
    if (view.fault) return refuse(view.fault);
    try {
      stored = await currentTable(name);
    } catch (e) {
      return refuse('could not be compared with the stored table: ' + storageTrouble(e));
    }
    if (stored === DAMAGED || (stored && stored.length > SCORE_FILE_SIZE))
      return tell('Not loaded: ' + file.name + ': the stored ' + name + ' is set aside (it is no hall-of-fame ' +
                  'table); remove it first. ', removeButton(name));
    if (sameBytes(stored, bytes)) return tell('Not loaded: ' + file.name + ' is the stored ' + name + ' already.');
    askToLoad(file.name, name, bytes, view.entries, stored);
  }

  // The program's look at a file of size bytes whose first bytes are head:
  // {entries: [{name, score}]} for a table, else {fault}.
  function viewTable(head, size) {
    if (!page.viewBuffer) page.viewBuffer = Module._malloc(SCORE_FILE_SIZE + VIEW_TEXT);
    const at = page.viewBuffer, out = at + SCORE_FILE_SIZE;
    HEAPU8.set(head.subarray(0, SCORE_FILE_SIZE), at);
    const ok = Module._kv_table_view(at, size, out, VIEW_TEXT);
    const text = new TextDecoder().decode(HEAPU8.slice(out, HEAPU8.indexOf(0, out)));
    if (!ok) return { fault: text };
    return { entries: text.split('\n').filter(l => l).map(l => {
      const [name, score] = l.split('\t');
      return { name, score };
    }) };
  }

  // The table stored at name now: its bytes, null, or DAMAGED.
  async function currentTable(name) {
    if (!testMode) return storedRecord(name);
    try {
      return FS.readFile(SCORE_DIR + '/' + name);
    } catch (e) {
      return null;
    }
  }

  // replaceRecord, or in the test mode the same on the program's own files.
  async function replaceTable(name, old, bytes) {
    if (!testMode) return replaceRecord(name, old, bytes);
    if (!sameBytes(await currentTable(name), old)) return false;
    FS.writeFile(SCORE_DIR + '/' + name, bytes);
    return true;
  }

  // The notice's question: the table of the file, what it replaces, and
  // the two answers; all but the question's line go once one is given.
  function askToLoad(fileName, name, bytes, entries, stored) {
    const offer = document.createElement('div');
    offer.className = 'table-offer';
    offer.appendChild(entriesTable(entries, 'new-table'));
    if (stored) {
      const was = viewTable(stored, stored.length);
      const replaced = document.createElement('div');
      replaced.textContent = 'It replaces the stored ' + name + (was.entries ? ':' : ' (' + stored.length + ' bytes).');
      offer.appendChild(replaced);
      if (was.entries) offer.appendChild(entriesTable(was.entries, 'stored-table'));
    }
    const load = pageButton('Load it', 'load-table'), keep = pageButton('Keep the stored one', 'keep-table');
    if (!stored) keep.textContent = 'Do not load it';
    const answered = () => offer.remove();
    load.addEventListener('click', () => { answered(); loadTable(fileName, name, bytes, stored); });
    keep.addEventListener('click', () => { answered(); tell(stored ? 'Kept the stored ' + name + '.' : 'Not loaded: ' + fileName + '.'); });
    offer.append(load, keep);
    tell('Load ' + fileName + (fileName === name ? '' : ' as ' + name) + (stored ? ', replacing the stored one?' : '?'),
         offer);
  }

  async function loadTable(fileName, name, bytes, stored) {
    const as = fileName === name ? '' : ' as ' + name;
    try {
      if (!await replaceTable(name, stored, bytes))
        return tell('Not loaded: ' + name + ' changed meanwhile (a game was saved into it); load ' + fileName +
                    ' again to see the table as it is now.');
    } catch (e) {
      return tell('Not loaded: ' + fileName + ': ' + storageTrouble(e) + '.');
    }
    tell('Loaded ' + fileName + as + '.', stored ? restoreButton(name, bytes, stored) : null);
    showScoreLinks();
  }

  // The button that puts the table a load replaced back, once, unless a
  // game has saved into the table since.
  function restoreButton(name, loaded, earlier) {
    const button = pageButton('Restore the earlier table', 'restore-table');
    button.dataset.table = name;
    button.addEventListener('click', async () => {
      button.remove();
      try {
        if (await replaceTable(name, loaded, earlier)) tell('Restored the earlier ' + name + '.');
        else tell('Not restored: ' + name + ' changed since it was loaded (a game was saved into it).');
      } catch (e) {
        tell('Not restored: ' + name + ': ' + storageTrouble(e) + '.');
      }
      showScoreLinks();
    }, { once: true });
    return button;
  }

  // Five entries as a table of places, names and scores.
  function entriesTable(entries, className) {
    const table = document.createElement('table');
    table.className = className;
    entries.forEach((e, i) => {
      const row = table.insertRow();
      for (const text of [i + 1 + '.', e.name, e.score]) row.insertCell().textContent = text;
    });
    return table;
  }

  function errorName(e) { return e && e.name || String(e); }

  // Why the storage failed, for the player.
  function storageTrouble(e) {
    const name = errorName(e);
    if (name === 'QuotaExceededError') return 'the browser\'s storage is full';
    if (name === 'TimeoutError') return 'the storage did not answer in time';
    return 'the browser refuses to keep it (' + name + ')';
  }


  // ---- the screen ---------------------------------------------------------------

  // The canvas at the largest size that fits the window, its pixels square
  // (or stretched to 4:3 as on a monitor of the time), centred. Sizes and
  // positions are counted in device pixels: when two or more device pixels
  // per VGA pixel fit, each VGA pixel takes a whole number of them across
  // (and down, for square pixels), and the canvas starts on a whole device
  // pixel, so strokes stay sharp.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const rows = $('crt').checked ? 540 : 400;
    const area = screenArea(rows);  // the window, less the on-screen keys
    const width = area.width * dpr, height = area.height * dpr;
    let scale = canvasScale(width, height, rows);
    if (scale >= 2) scale = Math.floor(scale);
    const w = 720 * scale, h = rows * scale;
    canvas.style.width = w / dpr + 'px';
    canvas.style.height = h / dpr + 'px';
    canvas.style.left = Math.round(area.x * dpr + (width - w) / 2) / dpr + 'px';
    canvas.style.top = Math.round(area.y * dpr + (height - h) / 2) / dpr + 'px';
  }

  // The scale a 720 x rows canvas gets in w x h.
  function canvasScale(w, h, rows) { return Math.max(0, Math.min(w / 720, h / rows)); }

  // Fits the canvas again whenever the device pixel ratio changes (a zoom,
  // a move to another monitor), which does not always resize the window.
  function followPixelRatio() {
    const query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', () => {
      fit();
      followPixelRatio();
    }, { once: true });
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(e => tell('No full screen: ' + e.message));
  }

  function showError(text) {
    const box = $('error');
    box.textContent = text;
    box.style.display = 'block';
  }

  // The program cannot run from a file: the browser refuses to fetch its
  // wasm there. Anything else that keeps it from loading is shown too.
  function loadProgram() {
    if (location.protocol === 'file:') {
      showError('Kvirbel cannot run from a file opened in the browser (file://): the browser ' +
                'does not let the page load its program (kvirbel.wasm) there.\n\n' +
                'Serve the folder over http instead: scripts/web in the source tree builds it and ' +
                'serves it on http://127.0.0.1:8080/, or run "python3 -m http.server" in this ' +
                'folder and open the address it names.');
      return;
    }
    const script = document.createElement('script');
    script.src = 'kvirbel.js';
    script.onerror = () => showError('Kvirbel could not be loaded: kvirbel.js did not arrive. ' +
                                     'Is the server still running?');
    document.body.appendChild(script);
  }

  function restart() { location.reload(); }

  // ---- offline: the service worker ---------------------------------------------

  // A visit without a query (no test parameter) links the manifest and
  // registers the worker (sw.js) once the program has drawn its first
  // frame, so that filling the cache does not delay the menu; on file://
  // neither is tried (the browser would refuse both). The
  // worker asks each page whether its program is loaded before a new build
  // takes over, and the page answers 'settled' once it is (and tells the
  // worker when it becomes so).
  const offline = {
    plainVisit: location.search === '' && location.protocol !== 'file:',
    loaded: false,
    toldUpdate: false,  // the player was told of a new build

    start() {
      if (offline.plainVisit) {
        const link = document.createElement('link');
        link.rel = 'manifest';
        link.href = 'manifest.webmanifest';
        document.head.appendChild(link);
      }
      if (!navigator.serviceWorker) return;
      navigator.serviceWorker.addEventListener('message', e => {
        if (e.data === 'kvirbel: settled?' && e.ports[0])
          e.ports[0].postMessage(offline.loaded || !offline.plainVisit ? 'settled' : 'loading');
      });
      navigator.serviceWorker.startMessages();
    },

    programLoaded() {
      offline.loaded = true;
      if (!offline.plainVisit || !navigator.serviceWorker) return;
      const worker = navigator.serviceWorker.controller;
      if (worker) worker.postMessage('kvirbel: loaded');
      // After the program's first frame, which it draws before it first sleeps.
      setTimeout(() => navigator.serviceWorker.register('sw.js').then(offline.followUpdates, e => {
        console.info('Kvirbel will not be kept for offline play: ' + e.message);
      }));
    },

    // Tells the player, once, that a new build was found and kept beside
    // the one playing: it starts at the page's next load. A build whose
    // files did not all arrive is never installed, so it tells nothing.
    followUpdates(registration) {
      const told = () => {
        if (offline.toldUpdate || !navigator.serviceWorker.controller) return;
        offline.toldUpdate = true;
        const now = pageButton('Load it now', 'reload');
        now.addEventListener('click', restart);
        tell('A new version of Kvirbel is ready: it starts when the page is loaded again.', now);
      };
      if (registration.waiting) told();
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        if (worker) worker.addEventListener('statechange', () => { if (worker.state === 'installed') told(); });
      });
    },
  };

  // ---- what the program calls ------------------------------------------------------

  const kvirbel = window.kvirbel = {
    firstDraw: null,
    draws: 0,
    tables,
    ports: [],
    shots: {},
    done: null,
    audio,

    hidden() { return document.hidden; },

    // The program's sleep: ms milliseconds (for ever when negative), ended
    // early by wake().
    sleep(ms) {
      return new Promise(resolve => {
        const timer = ms >= 0 ? setTimeout(() => kvirbel.wake(), ms) : 0;
        page.wake = () => {
          clearTimeout(timer);
          page.wake = null;
          resolve();
        };
      });
    },

    wake() { if (page.wake) page.wake(); },

    draw(ptr, x, y, w, h) {
      if (!page.image) page.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, 720 * 400 * 4), 720, 400);
      ctx2d.putImageData(page.image, 0, 0, x, y, w, h);
      if (kvirbel.firstDraw === null) kvirbel.firstDraw = performance.now();
      kvirbel.draws++;
    },

    speaker(on, divisor, seconds, tick) {
      audio.last = { on, divisor, seconds, tick };
      if (running()) schedule(on, divisor, seconds, tick, 'change');
      followQuiet(on);
    },

    silence,

    simTick(tick) {
      if (shotTicks.has(tick)) kvirbel.shots[tick] = ctx2d.getImageData(0, 0, 720, 400).data;
    },

    port(tick, port, value) {
      const hex = v => '0x' + v.toString(16).padStart(2, '0');
      kvirbel.ports.push('port tick=' + tick + ' ' + hex(port) + ' ' + hex(value));
    },

    option(name, fallback) {
      if (name === 'sim') return testMode ? 1 : 0;
      const v = Number(params.get(name));
      return params.has(name) && Number.isFinite(v) ? v : fallback;
    },

    ended(status, aborted) {
      page.ended = true;
      silence();
      kvirbel.done = { status, aborted: !!aborted, out: page.out.slice(), err: page.err.slice() };
      if (aborted || status !== 0) {
        const lines = page.err.concat(page.out).join('\n');
        showError('Kvirbel stopped' + (aborted ? '' : ' (status ' + status + ')') + ':\n\n' + lines);
      }
      $('again').style.display = 'block';
    },

    // A test's look at a captured screen: its RGBA bytes in base64.
    shotBase64(tick) {
      const data = kvirbel.shots[tick];
      if (!data) return null;
      let s = '';
      for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return btoa(s);
    },

    frames() { return Module._kv_frames(); },
    ticks() { return Module._kv_ticks(); },

    // The cell store: character and attribute bytes of the 2000 cells.
    cells() {
      const base = Module._kv_cells();
      return Array.from(HEAPU8.subarray(base, base + 80 * 25 * 2));
    },

    // The cell store as 25 lines of text, printable ASCII as itself and
    // every other code as '?'.
    screenText() {
      const base = Module._kv_cells();
      const lines = [];
      for (let y = 0; y < 25; y++) {
        let line = '';
        for (let x = 0; x < 80; x++) {
          const c = HEAPU8[base + (y * 80 + x) * 2];
          line += c >= 32 && c < 127 ? String.fromCharCode(c) : '?';
        }
        lines.push(line);
      }
      return lines.join('\n');
    },
  };

  // ---- the program -------------------------------------------------------------------

  window.Module = {
    canvas,
    print(text) { page.out.push(text); console.log(text); },
    printErr(text) {
      page.err.push(text);
      console.warn(text);
      if (!page.ended) tell(text);
    },
    onAbort(what) {
      page.ended = true;
      silence();
      const lines = page.err.concat([String(what)]).join('\n');
      showError(page.keyBuffer ? 'Kvirbel stopped:\n\n' + lines
                               : 'Kvirbel could not be loaded: its program, kvirbel.wasm, did not arrive or ' +
                                 'would not start. Is the server still running?\n\n' + lines);
      $('again').style.display = 'block';
    },
    preRun: [() => {
      FS.mkdir(SCORE_DIR);
      FS.chdir(SCORE_DIR);
      if (keysUrl) {
        addRunDependency('kv-keys');
        fetch(keysUrl).then(r => {
          if (!r.ok) throw new Error(keysUrl + ': ' + r.status);
          return r.text();
        }).then(text => {
          FS.writeFile(KEY_SCRIPT, text);
          removeRunDependency('kv-keys');
        }).catch(e => showError('The key script could not be loaded: ' + e.message));
      }
    }],
    onRuntimeInitialized() {
      page.keyBuffer = Module._malloc(2 * KEY_TEXT);
      offline.programLoaded();
    },
  };

  // ---- touch: the on-screen keys, the soft keyboard and the gamepad --------------------

  // The program offers its keys (its one key table) as it starts; each
  // becomes a button that sends that key's very codes, again and again while
  // held, at the PC keyboard's own rate: the AT keyboard's default
  // typematic, 500 ms before the first repeat, then 10.9 keys a second. The
  // keys show on a touch screen, elsewhere when asked for (the bar's Keys
  // button). While the program reads a name, one more button opens the soft
  // keyboard: a text field whose typing goes in key by key. A standard
  // gamepad's d-pad is the arrows (repeating while held), A Enter, B Escape
  // and Start p; the page listens for gamepads only once the player has
  // asked (the bar's Gamepad button), and polls them once one is connected.
  const TYPEMATIC_DELAY_MS = 500;
  const TYPEMATIC_PERIOD_MS = 1000 / 10.9;
  const KEY_MIN = 44, KEY_MAX = 64, KEY_GAP = 6;  // CSS px: a finger needs 40 at least
  const KEY_CAPS = { left: '\u2190', right: '\u2192', up: '\u2191', down: '\u2193', enter: '\u21b5',
                     escape: 'Esc', space: 'Spc', backspace: '\u232b' };
  // Buttons of the standard gamepad mapping and the PC keys they are.
  const PAD_KEYS = [[12, 'up', true], [13, 'down', true], [14, 'left', true], [15, 'right', true],
                    [0, 'enter', false], [1, 'escape', false], [9, 'p', false]];

  const touch = {
    keys: new Map(),  // PC key name -> {code, scan, label, made: whether it has its button}
    shown: false,
    asked: false,     // the player asked for the keys (or to hide them)
    reading: false,
    held: null,       // the button held and its repeat timer
    refit: false,     // a fit is due once the keys offered so far are in
    padsFollowed: false,  // listening for gamepads
    pads: 0,
    padState: new Map(),  // button index -> {down, next}
  };

  function touchScreen() {
    return matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  }

  // Sends the PC key name's codes to the program; after the end, any key
  // plays again.
  function pressKey(name) {
    const k = touch.keys.get(name);
    if (!k) return;
    resumeAudio();
    if (page.ended) return restart();
    if (Module._kv_press && Module._kv_press(k.code, k.scan)) kvirbel.wake();
  }

  function releaseKey() {
    if (!touch.held) return;
    clearTimeout(touch.held.timer);
    touch.held.button.classList.remove('down');
    touch.held = null;
  }

  // Holds the button: its key now, then repeats until it is let go.
  function holdKey(button, e) {
    e.preventDefault();
    releaseKey();
    try { button.setPointerCapture(e.pointerId); } catch (err) { /* a synthetic pointer */ }
    button.classList.add('down');
    const repeat = delay => setTimeout(() => {
      pressKey(button.dataset.key);
      touch.held.timer = repeat(TYPEMATIC_PERIOD_MS);
    }, delay);
    touch.held = { button, timer: repeat(TYPEMATIC_DELAY_MS) };
    pressKey(button.dataset.key);
  }

  function keyButton(name, label) {
    const b = pageButton(KEY_CAPS[name] || name.toUpperCase(), 'key');
    b.dataset.key = name;
    b.setAttribute('aria-label', label);
    b.addEventListener('pointerdown', e => holdKey(b, e));
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) b.addEventListener(end, releaseKey);
    // A click without a pointer (a screen reader, the keyboard) presses once.
    b.addEventListener('click', e => { if (e.detail === 0) pressKey(name); });
    return b;
  }

  // Takes the key; its button is made once the keys show (at once on a
  // touch screen, in one go after the program has offered them all), so a
  // desk without them makes none.
  function offerKey(name, label, code, scan) {
    // The program offers its keys just before it draws its first screen;
    // gamepads the player asked for are listened for after that screen is
    // out.
    if (touch.keys.size === 0 && padsChosen()) setTimeout(() => followPads(true), 0);
    touch.keys.set(name, { code, scan, label, made: false });
    if (!touch.shown || touch.refit) return;
    touch.refit = true;
    queueMicrotask(() => {
      touch.refit = false;
      makeButtons();
      fit();
    });
  }

  // Makes the buttons of the keys offered that have none yet.
  function makeButtons() {
    for (const [name, k] of touch.keys) {
      if (k.made) continue;
      $('keys').insertBefore(keyButton(name, k.label), $('soft-button'));
      k.made = true;
    }
  }

  function showKeys(on) {
    touch.shown = on;
    placeSoftButton();
    if (on) makeButtons();
    $('keys').style.display = on ? 'grid' : 'none';
    $('keys-button').setAttribute('aria-pressed', String(on));
    releaseKey();
    fit();
  }

  // The safe area's insets (a notch, rounded corners), in CSS px.
  function safeInsets() {
    const s = getComputedStyle($('safe-area'));
    return ['Top', 'Right', 'Bottom', 'Left'].map(side => parseFloat(s['padding' + side]) || 0);
  }

  // The keys laid out in the window beside or below the screen, whichever
  // leaves the screen larger, with the largest keys that do not shrink it:
  // {x, y, width, height} of the screen's room and the keys' grid.
  function layKeys(rows) {
    const [top, right, bottom, left] = safeInsets();
    const W = innerWidth - left - right, H = innerHeight - top - bottom;
    const n = $('keys').children.length;
    // Below the screen the keys fill rows across the window, beside it
    // columns down the window; room is the depth of those lines.
    const plan = (size, below) => {
      const cell = size + KEY_GAP;
      const perLine = Math.max(1, Math.floor(((below ? W : H) - KEY_GAP) / cell));
      const lines = Math.ceil(n / perLine);
      const room = lines * cell + KEY_GAP;
      const screen = below ? { x: left, y: top, width: W, height: H - room }
                           : { x: left, y: top, width: W - room, height: H };
      const grid = below ? { x: left, y: top + H - room, columns: perLine, width: W, height: room }
                         : { x: left + W - room, y: top, columns: lines, width: room, height: H };
      return { size, screen, grid, scale: canvasScale(screen.width, screen.height, rows) };
    };
    let best = null;
    for (const below of [true, false]) {
      const least = plan(KEY_MIN, below);
      let chosen = least;
      for (let size = KEY_MAX; size > KEY_MIN; size -= 2) {
        const p = plan(size, below);
        if (p.scale >= least.scale * 0.999) { chosen = p; break; }
      }
      if (!best || chosen.scale > best.scale) best = chosen;
    }
    return best;
  }

  // The room the screen may fill, in CSS px: the window less the safe
  // area's insets (none on a desk) and, while they show, the keys.
  function screenArea(rows) {
    if (!touch.shown) {
      const [top, right, bottom, left] = safeInsets();
      $('bar').style.right = $('bar').style.top = '';
      return { x: left, y: top, width: innerWidth - left - right, height: innerHeight - top - bottom };
    }
    const p = layKeys(rows);
    const box = $('keys').style;
    box.left = p.grid.x + 'px';
    box.top = p.grid.y + 'px';
    box.width = p.grid.width + 'px';
    box.height = p.grid.height + 'px';
    box.gridTemplateColumns = 'repeat(' + p.grid.columns + ', ' + p.size + 'px)';
    box.gridAutoRows = p.size + 'px';
    box.gap = box.padding = KEY_GAP + 'px';
    // The bar stays over the screen's room, clear of the keys; where that
    // room is taller than the screen needs (a phone held upright), the
    // screen starts below the bar instead of under it.
    const room = p.screen, bar = $('bar');
    bar.style.right = innerWidth - room.x - room.width + 'px';
    bar.style.top = room.y + 'px';
    if (canvasScale(room.width, room.height - bar.offsetHeight, rows) < p.scale) return room;
    return { x: room.x, y: room.y + bar.offsetHeight, width: room.width, height: room.height - bar.offsetHeight };
  }

  // The program starts or stops reading a name: the soft keyboard's button
  // shows meanwhile, and its field lets go when the name is done.
  function readingText(on) {
    touch.reading = !!on;
    placeSoftButton();
    if (!on && document.activeElement === $('soft-field')) $('soft-field').blur();
  }

  // The abc button shows while a name is read: last among the keys while
  // they show, and on a touch screen whose player hid them, on its own at
  // the window's bottom right, so a name can still be typed.
  function placeSoftButton() {
    const button = $('soft-button');
    const home = touch.shown ? $('keys') : document.body;
    if (button.parentNode !== home) home.appendChild(button);
    button.classList.toggle('alone', !touch.shown);
    const wanted = touch.reading && (touch.shown || touchScreen());
    button.style.visibility = wanted ? 'visible' : 'hidden';
  }

  // Feeds typed text to the program one character at a time, as the keys
  // that type them.
  function typeText(text) {
    for (const ch of text) sendDomKey(ch);
  }

  function sendDomKey(key) {
    if (!page.keyBuffer || page.ended) return;
    sendKey(key, '', false, false, false);
  }

  // The field stays empty: what is typed into it goes to the program, and
  // a deletion is Backspace, a line break Enter.
  function softField() {
    const field = $('soft-field');
    field.addEventListener('keydown', e => {
      if (!['Enter', 'Escape', 'Backspace'].includes(e.key)) return;
      e.preventDefault();
      e.stopPropagation();
      sendDomKey(e.key);
    });
    field.addEventListener('beforeinput', e => {
      const kind = e.inputType;
      if (kind === 'insertText' && e.data) typeText(e.data);
      else if (kind === 'deleteContentBackward') sendDomKey('Backspace');
      else if (kind === 'insertLineBreak' || kind === 'insertParagraph') sendDomKey('Enter');
      else return;  // a composition ends in its text, taken below
      e.preventDefault();
    });
    field.addEventListener('compositionend', e => {
      if (e.data) typeText(e.data);
      field.value = '';
    });
    // Focused by the tap itself: iOS opens its keyboard only so.
    $('soft-button').addEventListener('click', () => field.focus());
  }

  // Polls the gamepads once a frame while one is connected: a button's key
  // when it goes down, and a held d-pad's key again at the typematic rate.
  function pollPads() {
    if (touch.pads === 0) return;
    const now = performance.now();
    const pads = Array.from(navigator.getGamepads ? navigator.getGamepads() : []).filter(p => p);
    for (const [index, name, repeats] of PAD_KEYS) {
      const down = pads.some(p => p.mapping === 'standard' && p.buttons[index] && p.buttons[index].pressed);
      const state = touch.padState.get(index) || { down: false, next: 0 };
      if (down && !state.down) {
        pressKey(name);
        state.next = now + TYPEMATIC_DELAY_MS;
      } else if (down && repeats && now >= state.next) {
        pressKey(name);
        state.next = Math.max(state.next + TYPEMATIC_PERIOD_MS, now);
      }
      state.down = down;
      touch.padState.set(index, state);
    }
    requestAnimationFrame(pollPads);
  }

  // A page that listens for gamepads makes the browser poll its devices for
  // as long as it is open (about a point of a core in Chromium, the game's
  // own cost again), so the page listens only once the player has asked with
  // the bar's Gamepad button; the choice is kept for the next visits.
  const PAD_CHOICE = 'kvirbel gamepad';

  function padsChosen() {
    try { return localStorage.getItem(PAD_CHOICE) === 'on'; } catch (e) { return false; }
  }

  function padConnected() { if (touch.pads++ === 0) requestAnimationFrame(pollPads); }

  function padGone() {
    touch.pads = Math.max(0, touch.pads - 1);
    if (touch.pads === 0) touch.padState.clear();
  }

  function followPads(on) {
    touch.padsFollowed = on;
    const follow = on ? window.addEventListener : window.removeEventListener;
    follow.call(window, 'gamepadconnected', padConnected);
    follow.call(window, 'gamepaddisconnected', padGone);
    if (!on) {
      touch.pads = 0;
      touch.padState.clear();
    }
    $('pad-button').setAttribute('aria-pressed', String(on));
  }

  function choosePads(e) {
    const on = !touch.padsFollowed;
    followPads(on);
    try { localStorage.setItem(PAD_CHOICE, on ? 'on' : 'off'); } catch (err) { /* kept for this visit only */ }
    if (on) tell('Gamepad: press one of its buttons. The d-pad moves, A is Enter, B is Escape, Start pauses.');
    e.target.blur();
  }

  function startTouch() {
    kvirbel.offerKey = offerKey;
    kvirbel.readingText = readingText;
    softField();
    $('keys').addEventListener('contextmenu', e => e.preventDefault());
    canvas.addEventListener('contextmenu', e => e.preventDefault());
    $('pad-button').addEventListener('click', choosePads);
    $('keys-button').addEventListener('click', e => {
      touch.asked = true;
      showKeys(!touch.shown);
      e.target.blur();
    });
    // A phone turned, or a touch screen plugged in: the keys follow.
    matchMedia('(pointer: coarse)').addEventListener('change', () => { if (!touch.asked) showKeys(touchScreen()); });
    window.addEventListener('orientationchange', fit);
    // A key held while the tab goes away is let go: its repeats would only
    // fill the queue of a program that stands still meanwhile.
    document.addEventListener('visibilitychange', releaseKey);
    window.addEventListener('blur', releaseKey);
    showKeys(touchScreen());
  }

  // ---- the page's events ----------------------------------------------------------------

  const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);
  const KEY_TEXT = 64;  // bytes for each of a key's two names, as UTF-8

  // A key aimed at one of the page's own controls (its buttons, fields and
  // links) is theirs, so they work from the keyboard.
  function ownControl(target) {
    return target instanceof Element && target !== document.body &&
      target.closest('button, input, select, textarea, a, label, [contenteditable]') !== null;
  }

  // After the end any plain key plays again; the browser keeps the rest.
  function playAgainKey(e) {
    return !modifierKeys.has(e.key) && !/^F\d+$/.test(e.key) && !e.ctrlKey && !e.altKey && !e.metaKey;
  }

  window.addEventListener('keydown', e => {
    if (ownControl(e.target)) return;
    resumeAudio();
    if (page.ended) {
      if (playAgainKey(e)) {
        e.preventDefault();
        restart();
      }
      return;
    }
    if (!page.keyBuffer || e.isComposing) return;
    if (sendKey(e.key, e.code, e.ctrlKey, e.altKey, e.metaKey)) e.preventDefault();
  }, true);

  // Hands a DOM key (its key and code) to the program; true when the
  // program takes it, and then wakes it.
  function sendKey(key, code, ctrl, alt, meta) {
    stringToUTF8(key, page.keyBuffer, KEY_TEXT);
    stringToUTF8(code, page.keyBuffer + KEY_TEXT, KEY_TEXT);
    if (!Module._kv_key(page.keyBuffer, page.keyBuffer + KEY_TEXT, ctrl, alt, meta)) return false;
    kvirbel.wake();
    return true;
  }

  window.addEventListener('pointerdown', e => {
    resumeAudio();
    if (page.ended && e.target === canvas) restart();
  });
  window.addEventListener('resize', fit);
  document.addEventListener('visibilitychange', () => kvirbel.wake());
  // The program's normal end unwinds the page's call into it with an
  // ExitStatus; that is no error. Anything else uncaught is shown, unless
  // the program's end (an abort among them) has already been told.
  const isExit = what => what && what.name === 'ExitStatus';
  window.addEventListener('error', e => {
    if (isExit(e.error)) return e.preventDefault();
    if (!page.ended) showError('Kvirbel stopped:\n\n' + e.message);
  });
  window.addEventListener('unhandledrejection', e => {
    if (isExit(e.reason)) return e.preventDefault();
    if (!page.ended) showError('Kvirbel stopped:\n\n' + (e.reason && e.reason.message || String(e.reason)));
  });

  $('crt').addEventListener('change', e => { fit(); e.target.blur(); });
  $('scores-button').addEventListener('click', e => {
    const box = $('scores');
    const open = box.style.display !== 'block';
    if (open) showScoreLinks();
    box.style.display = open ? 'block' : 'none';
    e.target.blur();
  });
  $('notice-close').addEventListener('click', e => {
    const box = $('notice');
    while (box.children.length > 1) box.removeChild(box.lastChild);
    box.style.display = 'none';
    e.target.blur();
  });
  $('score-files').addEventListener('change', e => {
    loadScoreFiles(Array.from(e.target.files));
    e.target.value = '';
  });

  $('full-button').addEventListener('click', e => { toggleFullScreen(); e.target.blur(); });
  if (!document.fullscreenEnabled) $('full-button').style.display = 'none';

  startTouch();
  fit();
  followPixelRatio();
  checkTables();
  offline.start();
  loadProgram();
})();
