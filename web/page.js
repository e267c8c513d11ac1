// The page: loads the module, reads the URL parameters, runs the passes as they fall due on every
// animation frame, draws the display on the canvases, and turns key presses, taps and long presses
// into key bytes. Fullscreen (the button, f, Alt+Enter, a double-click) is the page's own and
// never reaches the animation.
import { Drawn, Phase, loadWobblejar } from './wobblejar.js';
import { parseParameters } from './keys.js';

const longPressMs = 500;
const spaceByte = 0x20;
const paletteByte = 0x70;
const startByte = 0x0d;  // the key autostart types, as the recorder does

const pictureCanvas = document.getElementById('picture');
const textCanvas = document.getElementById('text');
const fault = document.getElementById('fault');

function showFault(message) {
  fault.textContent = message;
  fault.hidden = false;
  pictureCanvas.dataset.fault = message;
}

// Time the page's own work takes on the main thread, for docs/speed.md and the tests.
// busyMs is all of it; passMs, drawMs and showMs the passes, the drawing into RGBA and the canvas.
const freshStats = () => ({ busyMs: 0, passMs: 0, drawMs: 0, showMs: 0, sinceMs: performance.now(), frames: 0 });
const stats = freshStats();
function timed(work) {
  return (...args) => {
    const begin = performance.now();
    try {
      return work(...args);
    } finally {
      stats.busyMs += performance.now() - begin;
    }
  };
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else document.documentElement.requestFullscreen().catch(() => {});
}

// Opaque canvases: the browser need not blend them with what lies behind.
const contexts = new Map([pictureCanvas, textCanvas].map((canvas) => [canvas, canvas.getContext('2d', { alpha: false })]));
let shownImage = Drawn.none;

function show(drawn, image) {
  const canvas = drawn === Drawn.picture ? pictureCanvas : textCanvas;
  contexts.get(canvas).putImageData(image, 0, 0);
  if (drawn === shownImage) return;
  shownImage = drawn;
  pictureCanvas.hidden = drawn !== Drawn.picture;
  textCanvas.hidden = drawn === Drawn.picture;
}

function listenForKeys(run) {
  window.addEventListener('keydown', timed((event) => {
    if (event.isComposing) return;
    const { typed, toggleFullscreen: toggle } = run.keyDown(event.key, {
      ctrl: event.ctrlKey, alt: event.altKey, meta: event.metaKey,
    });
    if (toggle && !event.repeat) toggleFullscreen();
    if (typed || toggle) event.preventDefault();
  }));
}

// On a touch screen a tap types SPACE and a long press p.
function listenForTouches(run) {
  const screen = document.getElementById('screen');
  let pressTimer = null;
  screen.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'touch') return;
    clearTimeout(pressTimer);
    pressTimer = setTimeout(() => {
      pressTimer = null;
      run.typeKey(paletteByte);
    }, longPressMs);
  });
  const endPress = (typeSpace) => (event) => {
    if (event.pointerType !== 'touch' || pressTimer === null) return;
    clearTimeout(pressTimer);
    pressTimer = null;
    if (typeSpace) run.typeKey(spaceByte);
    event.preventDefault();
  };
  screen.addEventListener('pointerup', endPress(true));
  screen.addEventListener('pointercancel', endPress(false));
  screen.addEventListener('contextmenu', (event) => event.preventDefault());
  screen.addEventListener('dblclick', (event) => {
    event.preventDefault();
    toggleFullscreen();
  });
}

function animate(run) {
  const frame = timed((now) => {
    const begin = performance.now();
    const phase = run.animationFrame(now);
    const passed = performance.now();
    const { drawn, image } = run.draw();
    const drawnAt = performance.now();
    if (drawn !== Drawn.none) show(drawn, image);
    stats.passMs += passed - begin;
    stats.drawMs += drawnAt - passed;
    stats.showMs += performance.now() - drawnAt;
    ++stats.frames;
    if (phase === Phase.halted) {
      pictureCanvas.dataset.halted = String(run.passes());
      return;
    }
    if (phase === Phase.failed) showFault("couldn't allocate accum buffer!");
    if (phase === Phase.ended || phase === Phase.failed) return;
    requestAnimationFrame(frame);
  });
  requestAnimationFrame(frame);
}

async function main() {
  let settings;
  try {
    settings = parseParameters(location.search);
  } catch (error) {
    showFault(error.message);
    return;
  }
  const response = await fetch('wobblejar.wasm');
  if (!response.ok) throw new Error(`wobblejar.wasm: ${response.status} ${response.statusText}`);
  const run = await loadWobblejar(await response.arrayBuffer());
  run.start({ seed: settings.seed, rate: settings.rate, haltPass: settings.haltPass });
  for (const { pass, byte } of settings.keys) run.scriptKey(pass, byte);
  if (settings.autostart) run.typeKey(startByte);

  // For the tests and for anyone curious, from the console.
  window.wobblejar = {
    settings,
    passes: () => run.passes(),
    mode: () => run.mode(),
    picture: () => Array.from(run.picture()),
    palette: () => Array.from(run.palette()),
    textLines: () => run.textLines(),
    queuedKeys: () => run.queuedKeys(),
    stats: () => ({ ...stats, nowMs: performance.now() }),
    resetStats: () => Object.assign(stats, freshStats()),
  };
  const button = document.getElementById('fullscreen');
  button.addEventListener('click', () => {
    button.blur();  // so that SPACE goes to the animation, not to the button
    toggleFullscreen();
  });
  listenForKeys(run);
  listenForTouches(run);
  animate(run);
  pictureCanvas.dataset.ready = '1';
}

main().catch((error) => showFault(`Wobblejar could not start: ${error.message}`));
