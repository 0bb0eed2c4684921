// The program: its loading, the calls it makes into the page (the
// kvirbel object: its sleep, frames, speaker, keys offered, end, and the
// looks the tests take), Emscripten's Module with the program's output,
// and its end, told in the error box when it is no normal one.

const program = {
  loaded: false,  // its runtime is ready: it takes keys and looks at files
  ended: false,   // it ended or was aborted; a key or tap plays again
  wake: null,     // ends the sleep under way
  out: [],        // the lines it wrote, to standard output and error
  err: [],
};

const keysUrl = params.get('keys');
const shotTicks = new Set((params.get('shots') || '').split(',').filter(s => s).map(Number));
const KEY_SCRIPT = '/kvirbel-keys.txt';

// The program cannot run from a file: the browser refuses to fetch its
// wasm there. Anything else that keeps it from loading is shown too.
function loadProgram() {
  if (location.protocol === 'file:') {
    showError('Kvirbel cannot run from a file opened in the browser (file://): the browser ' +
              'does not let the page load its program (kvirbel.wasm) there.\n\n' +
              'Serve the folder over http instead: scripts/web in the source tree builds it and ' +
              'serves it on http://127.0.0.1:8080/, or run "python3 -m http.server --bind 127.0.0.1" ' +
              'in this folder and open http://127.0.0.1:8000/ (an address of this machine, where ' +
              'the browser lets the page keep itself for offline play).');
    return;
  }
  const script = document.createElement('script');
  script.src = 'kvirbel.js';
  script.onerror = () => showError('Kvirbel could not be loaded: kvirbel.js did not arrive. ' +
                                   'Is the server still running?');
  document.body.appendChild(script);
}

// The end's banner: a key, or on a touch screen a tap on it or on the
// screen, plays again.
function showAgain() {
  $('again').firstElementChild.textContent = touchScreen() ? 'press a key or tap to play again'
                                                           : 'press a key to play again';
  $('again').style.display = 'block';
}

// What the program calls (host/web/web.cpp and store.cpp), set on window
// as the page starts.
const kvirbel = {
  firstDraw: null,
  draws: 0,
  tables,
  waiting,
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
      program.wake = () => {
        clearTimeout(timer);
        program.wake = null;
        resolve();
      };
    });
  },

  wake() { if (program.wake) program.wake(); },

  draw(ptr, x, y, w, h) {
    paint(ptr, x, y, w, h);
    // The text leaves out row 25, the ticker's, which most frames change alone.
    if (y < 24 * 16) mirrorDue();
    if (kvirbel.firstDraw === null) kvirbel.firstDraw = performance.now();
    kvirbel.draws++;
  },

  speaker,
  silence,
  offerKey,
  readingText,

  simTick(tick) {
    if (shotTicks.has(tick)) kvirbel.shots[tick] = canvasPixels();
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
    program.ended = true;
    silence();
    kvirbel.done = { status, aborted: !!aborted, out: program.out.slice(), err: program.err.slice() };
    if (aborted || status !== 0) {
      const lines = program.err.concat(program.out).join('\n');
      showError('Kvirbel stopped' + (aborted ? '' : ' (status ' + status + ')') + ':\n\n' + lines);
    }
    showAgain();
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

// Emscripten's Module: the program's canvas, output, abort and start, set
// on window as the page starts.
const programModule = {
  canvas,
  print(text) { program.out.push(text); console.log(text); },
  printErr(text) {
    program.err.push(text);
    console.warn(text);
    if (!program.ended && !tellProgramFault(text)) tell(text);
  },
  onAbort(what) {
    program.ended = true;
    silence();
    const lines = program.err.concat([String(what)]).join('\n');
    showError(program.loaded ? 'Kvirbel stopped:\n\n' + lines
                             : 'Kvirbel could not be loaded: its program, kvirbel.wasm, did not arrive or ' +
                               'would not start. Is the server still running?\n\n' + lines);
    showAgain();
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
    loadReplay();
  }],
  onRuntimeInitialized() {
    program.loaded = true;
    keysLoaded();
    offline.programLoaded();
  },
};

// A hidden tab wakes the program, which then stands still until it shows
// again. The program's normal end unwinds the page's call into it with an
// ExitStatus; that is no error. Anything else uncaught is shown, unless
// the program's end (an abort among them) has already been told.
function startProgram() {
  document.addEventListener('visibilitychange', () => kvirbel.wake());
  const isExit = what => what && what.name === 'ExitStatus';
  window.addEventListener('error', e => {
    if (isExit(e.error)) return e.preventDefault();
    if (!program.ended) showError('Kvirbel stopped:\n\n' + e.message);
  });
  window.addEventListener('unhandledrejection', e => {
    if (isExit(e.reason)) return e.preventDefault();
    if (!program.ended) showError('Kvirbel stopped:\n\n' + (e.reason && e.reason.message || String(e.reason)));
  });
}
