// Recording a run: the Record choice on the bar. A run is recorded from its
// start, so the choice opens the page again with the record option; the
// program then hands the page its recording piece by piece (kvirbel's
// recorded), which the page keeps in memory and offers as a download at
// any time, and again once the program has ended.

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
