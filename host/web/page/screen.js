// The screen: the canvas the program's frames are drawn on, fitted to the
// window (less the on-screen keys, which touch.js lays out), in full
// screen when asked.

const canvas = document.getElementById('screen');
// Opaque and desynchronized: the browser need not blend the canvas with
// the page nor wait for its compositor to show a frame.
const ctx2d = canvas.getContext('2d', { alpha: false, desynchronized: true });
ctx2d.imageSmoothingEnabled = false;

const display = {
  image: null,  // the program's 720x400 RGBA frame, seen in its memory
  bands: 0,     // CSS px the page's bands took at the last fit, above and below the screen
};

// Shows the rectangle x, y, w, h of the program's frame at ptr.
function paint(ptr, x, y, w, h) {
  if (!display.image) display.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, 720 * 400 * 4), 720, 400);
  ctx2d.putImageData(display.image, 0, 0, x, y, w, h);
}

// The canvas's RGBA bytes as they are now.
function canvasPixels() { return ctx2d.getImageData(0, 0, 720, 400).data; }

// The canvas at the largest size that fits its room, its pixels square
// (or stretched to 4:3 as on a monitor of the time), centred, and clear of
// the page's own things: the bar and the Scores box above it, the notice
// and the end's banner below it, each in a band of the room. The screen
// keeps the whole room's size where those bands fit beside it (the bar
// standing upright in the margin beside the screen when it fits there and
// not above), and else yields them their height. The room is the window
// less the safe area's insets and the on-screen keys (touch.js lays them
// out).
function fit(again = true) {
  const dpr = window.devicePixelRatio || 1;
  const rows = $('crt').checked ? 540 : 400;
  const laidFor = display.bands;
  const room = screenArea(rows, laidFor);
  let box = screenBox(room, rows, dpr);
  $('bar').classList.remove('upright');
  let bands = placeBands(room);
  if (box.height > room.height - bands.top - bands.bottom && barBeside(room, box)) bands = placeBands(room);
  display.bands = bands.top + bands.bottom;
  // The keys were laid out for bands of another height: once more.
  if (again && display.bands !== laidFor && touch.shown) return fit(false);
  const top = room.y + bands.top, bottom = room.y + room.height - bands.bottom;
  if (box.height <= bottom - top) {
    // The whole room's size, moved clear of the bands if need be.
    box.y = Math.min(Math.max(box.y, top), bottom - box.height);
    box.y = Math.round(box.y * dpr) / dpr;
  } else {
    box = screenBox({ x: room.x, y: top, width: room.width, height: bottom - top }, rows, dpr);
  }
  canvas.style.width = box.width + 'px';
  canvas.style.height = box.height + 'px';
  canvas.style.left = box.x + 'px';
  canvas.style.top = box.y + 'px';
}

// The canvas's box centred in area, in CSS px. Sizes and positions are
// counted in device pixels: when two or more device pixels per VGA pixel
// fit, each VGA pixel takes a whole number of them across (and down, for
// square pixels), and the canvas starts on a whole device pixel, so
// strokes stay sharp. On a dense screen (two device pixels to a CSS pixel
// or more) a fractional scale is sharp already, and a whole one is taken
// only when it loses at most a tenth of the size.
function screenBox(area, rows, dpr) {
  const width = Math.max(0, area.width) * dpr, height = Math.max(0, area.height) * dpr;
  let scale = canvasScale(width, height, rows);
  if (scale >= 2 && (dpr < 2 || Math.floor(scale) >= 0.9 * scale - 1e-9)) scale = Math.floor(scale);
  const w = 720 * scale, h = rows * scale;
  return { width: w / dpr, height: h / dpr,
           x: Math.round(area.x * dpr + (width - w) / 2) / dpr,
           y: Math.round(area.y * dpr + (height - h) / 2) / dpr };
}

// The scale a 720 x rows canvas gets in w x h.
function canvasScale(w, h, rows) { return Math.max(0, Math.min(w / 720, h / rows)); }

const BAND_GAP = 4;  // CSS px between the screen's room's edge, a band's things and the screen

// Stands the bar upright in the room's right margin beside the screen's
// box; true when it fits there (else it is left as it was).
function barBeside(room, box) {
  const bar = $('bar');
  bar.classList.add('upright');
  const margin = room.x + room.width - (box.x + box.width);
  if (bar.offsetWidth + 2 * BAND_GAP <= margin && bar.offsetHeight <= room.height) return true;
  bar.classList.remove('upright');
  return false;
}

// Places the bar, and the Scores box under it, at the top of the room,
// right-aligned, and the notice and the end's banner at its bottom, each
// no wider than the room; returns the heights {top, bottom} they take.
function placeBands(room) {
  const shown = e => getComputedStyle(e).display !== 'none';
  const bar = $('bar'), scores = $('scores'), notice = $('notice'), again = $('again');
  const right = innerWidth - room.x - room.width;
  for (const e of [bar, scores]) {
    e.style.right = right + BAND_GAP + 'px';
    e.style.maxWidth = room.width - 2 * BAND_GAP + 'px';
  }
  bar.style.top = room.y + 'px';
  const upright = bar.classList.contains('upright');
  let top = upright ? 0 : bar.offsetHeight;
  if (shown(scores)) {
    // Upright, the bar leaves the top band to the box, left of it.
    if (upright) scores.style.right = right + BAND_GAP + bar.offsetWidth + BAND_GAP + 'px';
    scores.style.top = room.y + top + BAND_GAP + 'px';
    top += BAND_GAP + scores.offsetHeight;
  }
  let bottom = 0;
  const below = innerHeight - room.y - room.height;
  for (const e of [again, notice]) {
    e.style.left = room.x + BAND_GAP + 'px';
    e.style[e === again ? 'width' : 'maxWidth'] = room.width - 2 * BAND_GAP + 'px';
    e.style.bottom = below + bottom + BAND_GAP + 'px';
    if (e === notice) e.style.maxHeight = Math.max(80, room.height * 0.4) + 'px';
    if (shown(e)) bottom += e.offsetHeight + 2 * BAND_GAP;
  }
  return { top: top > 0 ? top + BAND_GAP : 0, bottom };
}

// Fits again whenever one of the bands' things changes its size (a line
// told, a box opened, the bar wrapping), once a frame at most.
function followBands() {
  let due = false;
  const observer = new ResizeObserver(() => {
    if (due) return;
    due = true;
    requestAnimationFrame(() => {
      due = false;
      fit();
    });
  });
  for (const id of ['bar', 'scores', 'notice', 'again']) observer.observe($(id));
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

// Gives the keyboard back to the game: the screen takes the focus once a
// page control has done its work, so the next key plays.
function focusScreen() {
  canvas.focus({ preventScroll: true });
}

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(e => tell('No full screen: ' + e.message));
}

// The window's size, the 4:3 box and the full-screen button; a browser
// without full screen shows no button for it.
function startScreen() {
  window.addEventListener('resize', fit);
  followBands();
  $('crt').addEventListener('change', () => { fit(); focusScreen(); });
  $('full-button').addEventListener('click', () => { toggleFullScreen(); focusScreen(); });
  document.addEventListener('fullscreenchange', () => {
    $('full-button').textContent = document.fullscreenElement ? 'Exit full screen' : 'Full screen';
  });
  if (!document.fullscreenEnabled) $('full-button').style.display = 'none';
}
