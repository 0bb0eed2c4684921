// The page's side of the browser edition: the canvas, the keys, the
// speaker in Web Audio, the hall-of-fame files kept by the browser, the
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
  const AUDIO_RAMP = 0.004;    // seconds over which the tone is switched, so it does not click
  const VOLUME = 0.12;
  const QUIET_SUSPEND_MS = 3000;  // silence after which the audio device is let go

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
    syncing: false,
    syncAgain: false,
    syncWaiters: [],
  };

  // ---- the speaker ----------------------------------------------------------

  const audio = {
    ctx: null, osc: null, gain: null,
    offset: null,  // audio time = tick-clock seconds + offset
    level: 0,
    last: { on: 0, divisor: 0, seconds: 0, tick: 0 },
    log: [],
    keepLog: testMode || params.get('log') === 'audio',  // the tests read it; players need none
    resyncs: 0,
    quietTimer: 0,
  };

  // Builds the graph (a square wave through a gain) once, at the player's
  // first key or click, so the browser has no context to refuse before.
  function openAudio() {
    if (audio.ctx) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      // Larger buffers than an instrument needs: every change is placed
      // ahead on the audio clock anyway, and the audio thread wakes less.
      audio.ctx = new Context({ latencyHint: 'playback' });
    } catch (e) {
      return;
    }
    audio.osc = audio.ctx.createOscillator();
    audio.osc.type = 'square';
    audio.gain = audio.ctx.createGain();
    audio.gain.gain.value = 0;
    audio.osc.connect(audio.gain).connect(audio.ctx.destination);
    audio.osc.start();
    // The audio clock moves in steps of the device's buffer: a change is
    // placed two of them further ahead, so a page that wakes a little late
    // still finds its moment ahead of the clock.
    audio.latency = AUDIO_LATENCY + 2 * (audio.ctx.baseLatency || 0);
    audio.ctx.onstatechange = () => {
      audio.offset = null;
      const s = audio.last;
      if (running()) schedule(s.on, s.divisor, s.seconds, s.tick, 'resume');
    };
  }

  function running() { return audio.ctx && audio.ctx.state === 'running'; }

  // The player's key or click allows sound; from then on the device is
  // taken while the speaker sounds and let go after a quiet spell.
  function resumeAudio() {
    openAudio();
    audio.allowed = true;
    if (audio.ctx && audio.ctx.state === 'suspended' && audio.last.on) audio.ctx.resume();
  }

  // Keeps the device while the speaker sounds; lets it go (suspends the
  // context) once it has been quiet for a while.
  function followQuiet(on) {
    clearTimeout(audio.quietTimer);
    if (!audio.ctx || !audio.allowed) return;
    if (on) {
      if (audio.ctx.state === 'suspended') audio.ctx.resume();
      return;
    }
    audio.quietTimer = setTimeout(() => {
      if (!audio.last.on && audio.ctx.state === 'running') audio.ctx.suspend();
    }, QUIET_SUSPEND_MS);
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
  function schedule(on, divisor, seconds, tick, kind) {
    const at = place(seconds);
    const freq = TIMER_HZ / (divisor || 65536);
    const level = on ? VOLUME : 0;
    audio.gain.gain.cancelScheduledValues(at);
    audio.osc.frequency.cancelScheduledValues(at);
    if (on) audio.osc.frequency.setValueAtTime(freq, at);
    audio.gain.gain.setValueAtTime(audio.level, at);
    audio.gain.gain.linearRampToValueAtTime(level, at + AUDIO_RAMP);
    audio.level = level;
    if (audio.keepLog) audio.log.push({ kind, tick, on: !!on, divisor, freq, at, seconds });
  }

  function silence() {
    audio.last = Object.assign({}, audio.last, { on: 0 });
    followQuiet(0);
    audio.offset = null;
    if (!running()) return;
    const now = audio.ctx.currentTime;
    audio.gain.gain.cancelScheduledValues(now);
    audio.gain.gain.setValueAtTime(audio.level, now);
    audio.gain.gain.linearRampToValueAtTime(0, now + AUDIO_RAMP);
    audio.level = 0;
    if (audio.keepLog) audio.log.push({ kind: 'silence', tick: audio.last.tick, on: false, at: now });
  }

  // ---- the hall-of-fame files ---------------------------------------------------

  // Writes the tables to the browser's storage; calls that come while a
  // write is under way are folded into one more.
  function syncScores(done) {
    if (done) page.syncWaiters.push(done);
    if (testMode) return flushWaiters();
    if (page.syncing) {
      page.syncAgain = true;
      return;
    }
    page.syncing = true;
    FS.syncfs(false, err => {
      page.syncing = false;
      if (err) note('The scores could not be stored: ' + err);
      kvirbel.syncs++;
      if (page.syncAgain) {
        page.syncAgain = false;
        syncScores();
      } else {
        flushWaiters();
      }
    });
  }

  function flushWaiters() {
    const waiters = page.syncWaiters;
    page.syncWaiters = [];
    waiters.forEach(f => f());
  }

  // Every file written or renamed in the scores folder is stored as soon
  // as the program next sleeps, so a table written to a temporary file and
  // renamed into place is stored whole.
  function watchScoreFiles() {
    let due = false;
    const soon = () => {
      if (due) return;
      due = true;
      setTimeout(() => {
        due = false;
        syncScores();
      }, 0);
    };
    const inScores = p => {
      const full = String(p).startsWith('/') ? String(p) : FS.cwd() + '/' + p;
      return full.startsWith(SCORE_DIR + '/');
    };
    const close = FS.close;
    FS.close = function (stream) {
      const wrote = (stream.flags & 3) !== 0 && stream.path && inScores(stream.path);
      const result = close.apply(this, arguments);
      if (wrote) soon();
      return result;
    };
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      if (inScores(to)) soon();
      return result;
    };
  }

  function scoreFiles() {
    return FS.readdir(SCORE_DIR).filter(n => SCORE_NAME.test(n)).sort();
  }

  function showScoreLinks() {
    const box = $('score-links');
    for (const a of box.querySelectorAll('a')) URL.revokeObjectURL(a.href);
    box.textContent = '';
    const names = scoreFiles();
    if (names.length === 0) box.textContent = '(no table yet)';
    for (const name of names) {
      const bytes = FS.readFile(SCORE_DIR + '/' + name);
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      a.download = name;
      a.textContent = name;
      box.appendChild(a);
    }
  }

  // Loads 60-byte tables under their own names; refuses anything else.
  async function loadScoreFiles(files) {
    const taken = [], refused = [];
    for (const f of files) {
      if (!SCORE_NAME.test(f.name) || f.size !== SCORE_FILE_SIZE) {
        refused.push(f.name);
        continue;
      }
      FS.writeFile(SCORE_DIR + '/' + f.name, new Uint8Array(await f.arrayBuffer()));
      taken.push(f.name);
    }
    syncScores();
    showScoreLinks();
    let text = taken.length ? 'Loaded ' + taken.join(', ') + '.' : '';
    if (refused.length) text += ' Not a table: ' + refused.join(', ') + '.';
    note(text);
  }

  function note(text) { $('score-note').textContent = text; }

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
    const width = innerWidth * dpr, height = innerHeight * dpr;
    let scale = Math.min(width / 720, height / rows);
    if (scale >= 2) scale = Math.floor(scale);
    const w = 720 * scale, h = rows * scale;
    canvas.style.width = w / dpr + 'px';
    canvas.style.height = h / dpr + 'px';
    canvas.style.left = Math.round((width - w) / 2) / dpr + 'px';
    canvas.style.top = Math.round((height - h) / 2) / dpr + 'px';
  }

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
    else document.documentElement.requestFullscreen().catch(e => note('No full screen: ' + e.message));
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

  function restart() {
    syncScores(() => location.reload());
  }

  // ---- what the program calls ------------------------------------------------------

  const kvirbel = window.kvirbel = {
    firstDraw: null,
    draws: 0,
    syncs: 0,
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
    printErr(text) { page.err.push(text); console.warn(text); },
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
      if (!testMode) FS.mount(IDBFS, {}, SCORE_DIR);
      FS.chdir(SCORE_DIR);
      if (testMode) {
        watchScoreFiles();
      } else {
        // The stored tables are read in first; only then are writes watched,
        // so reading them in does not store a half-read folder.
        addRunDependency('kv-scores');
        FS.syncfs(true, err => {
          if (err) note('The stored scores could not be read: ' + err);
          watchScoreFiles();
          removeRunDependency('kv-scores');
        });
      }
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
    onRuntimeInitialized() { page.keyBuffer = Module._malloc(2 * KEY_TEXT); },
  };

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
    stringToUTF8(e.key, page.keyBuffer, KEY_TEXT);
    stringToUTF8(e.code, page.keyBuffer + KEY_TEXT, KEY_TEXT);
    if (Module._kv_key(page.keyBuffer, page.keyBuffer + KEY_TEXT, e.ctrlKey, e.altKey, e.metaKey)) {
      e.preventDefault();
      kvirbel.wake();
    }
  }, true);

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
  $('score-files').addEventListener('change', e => {
    loadScoreFiles(Array.from(e.target.files));
    e.target.value = '';
  });

  $('full-button').addEventListener('click', e => { toggleFullScreen(); e.target.blur(); });
  if (!document.fullscreenEnabled) $('full-button').style.display = 'none';

  fit();
  followPixelRatio();
  loadProgram();
})();
