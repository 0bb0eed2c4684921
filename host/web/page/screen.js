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
};

// Shows the rectangle x, y, w, h of the program's frame at ptr.
function paint(ptr, x, y, w, h) {
  if (!display.image) display.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, 720 * 400 * 4), 720, 400);
  ctx2d.putImageData(display.image, 0, 0, x, y, w, h);
}

// The canvas's RGBA bytes as they are now.
function canvasPixels() { return ctx2d.getImageData(0, 0, 720, 400).data; }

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

// The window's size, the 4:3 box and the full-screen button; a browser
// without full screen shows no button for it.
function startScreen() {
  window.addEventListener('resize', fit);
  $('crt').addEventListener('change', e => { fit(); e.target.blur(); });
  $('full-button').addEventListener('click', e => { toggleFullScreen(); e.target.blur(); });
  if (!document.fullscreenEnabled) $('full-button').style.display = 'none';
}
