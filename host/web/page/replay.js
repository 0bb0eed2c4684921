// Recording a run: the Record choice on the bar. A run is recorded from its
// start, so the choice opens the page again with the record option; the
// program then hands the page its recording piece by piece (kvirbel's
// recorded), which the page keeps in memory and offers as a download at
// any time, and again once the program has ended. In the test mode, the
// replay option names a recording (an address of the page's own only) that
// the program plays as kvirbel-sim --replay does, its result in its output.

const recording = {
  on: params.get('record') === '1' && !testMode,  // this run is recorded
  text: '',  // the recording so far, whole lines
};

// The recording's file name: the run's start, to the second.
function recordingName() {
  const t = new Date(performance.timeOrigin).toISOString().slice(0, 19).replace(/[-:]/g, '');
  return 'kvirbel-' + t.replace('T', '-') + '.rec';
}

// Offers the recording so far as a download.
function saveRecording() {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([recording.text], { type: 'text/plain' }));
  link.download = recordingName();
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// The page with the record option, from the start of a new run.
function recordAnew() {
  const query = new URLSearchParams(location.search);
  query.set('record', '1');
  location.search = query.toString();
}

// The bar's choice: Record, or, while a run is recorded, Save recording;
// the bar's rules (its look, a finger's size, the focus given back to the
// screen) hold for it as for the bar's other controls.
function startRecording() {
  const button = pageButton(recording.on ? 'Save recording' : 'Record', 'record-button');
  button.id = 'record-button';
  button.addEventListener('click', () => {
    if (recording.on) saveRecording(); else recordAnew();
    focusScreen();
  });
  $('bar').appendChild(button);
  kvirbel.recorded = text => { recording.text += text; };
  kvirbel.recording = () => recording.text;
}

// The address of a recording named by the page's replay option: only a
// relative one, of the page's own origin; null for any other (an absolute
// address, one with a scheme, or one that leads to another origin).
function replaySource(value) {
  if (/^[a-z][a-z0-9+.-]*:/i.test(value) || /^[\\/][\\/]/.test(value) || value.startsWith('\\')) return null;
  let url;
  try { url = new URL(value, location.href); } catch (e) { return null; }
  return url.origin === location.origin ? url.href : null;
}

const RECORDING_FILE = '/kvirbel-replay.rec';

// In the test mode, the recording the replay option names is put where the
// program plays it from, before the program starts (Emscripten's preRun).
function loadReplay() {
  const value = params.get('replay');
  if (!testMode || value === null) return;
  const url = replaySource(value);
  addRunDependency('kv-replay');  // never removed for a refused one: the program does not start
  if (url === null) {
    showError('The recording could not be loaded: ' + value +
              ' is no relative address of this page\'s own');
    return;
  }
  fetch(url).then(r => {
    if (!r.ok) throw new Error(value + ': ' + r.status);
    return r.text();
  }).then(text => {
    FS.writeFile(RECORDING_FILE, text);
    removeRunDependency('kv-replay');
  }).catch(e => showError('The recording could not be loaded: ' + e.message));
}
