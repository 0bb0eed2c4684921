// The speaker in Web Audio: the program's speaker changes, stamped with
// the tick clock's seconds, played as a square wave on the audio clock a
// fixed latency later. No audio context exists before the player's first
// key or click, nor while the speaker is quiet for a while; its state is
// `audio`, which the tests read as kvirbel.audio.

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

// A change of the program's speaker: kept, so that a context opened or
// resumed later takes it up, and placed on the audio clock when one runs.
function speaker(on, divisor, seconds, tick) {
  audio.last = { on, divisor, seconds, tick };
  if (running()) schedule(on, divisor, seconds, tick, 'change');
  followQuiet(on);
}
