// The page: reads the URL parameters, hands the canvases to the engine (in a worker where the
// browser can draw from one, on this thread otherwise), and turns key presses, taps and long
// presses into key bytes for it. Fullscreen (the button, f, Alt+Enter, a double-click with a mouse)
// and the link to the run are the page's own and never reach the animation; the browser's own keys
// stay the browser's.
import { Drawn, Phase, loadWobblejar } from './wobblejar.js';
import { parseParameters } from './keys.js';
import { createEngine } from './engine.js';

const longPressMs = 500;
const swipeSlopPx = 12;  // a touch that moves further is a swipe, and types nothing
const spaceByte = 0x20;
const paletteByte = 0x70;
const statusMs = 2500;
const touchHelp = {
  start: 'Tap to start. Then a tap shows the next screen, a long press a new palette.',
  end: 'Tap to run again.',
};

// The page's elements, found when it starts (the worker runs this same script, without a page).
let pictureCanvas, textCanvas, canvases, fault, help, status, coarsePointer;
function findElements() {
  pictureCanvas = document.getElementById('picture');
  textCanvas = document.getElementById('text');
  canvases = [pictureCanvas, textCanvas];
  fault = document.getElementById('fault');
  help = document.getElementById('touch-help');
  status = document.getElementById('status');
  coarsePointer = matchMedia('(pointer: coarse)');
}

function showFault(message) {
  fault.textContent = message;
  fault.hidden = false;
  pictureCanvas.dataset.fault = message;
}

// The module's bytes: written into the page as hex, so that it runs from the disk too.
function moduleBytes() {
  const hex = document.getElementById('module').textContent.trim();
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
  return bytes;
}

// The engine in a worker made from this page's own script, drawing on the canvases handed over.
function engineInWorker(source, bytes, onReport) {
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  const offscreen = { picture: pictureCanvas.transferControlToOffscreen(),
                      text: textCanvas.transferControlToOffscreen() };
  const waiting = new Map();
  let nextId = 1;
  worker.onmessage = ({ data }) => {
    if (data.type === 'answer') {
      waiting.get(data.id)(data.value);
      waiting.delete(data.id);
    } else {
      onReport(data);
    }
  };
  worker.onerror = (event) => onReport({ type: 'fault', message: event.message });
  const copy = bytes.slice().buffer;
  worker.postMessage({ type: 'open', bytes: copy, canvases: offscreen }, [copy, offscreen.picture, offscreen.text]);
  return {
    where: 'worker',
    send: (command) => worker.postMessage(command),
    ask: (name, ...args) => new Promise((resolve) => {
      const id = nextId++;
      waiting.set(id, resolve);
      worker.postMessage({ type: 'query', id, name, args });
    }),
  };
}

function engineOnPage(run, onReport) {
  const engine = createEngine(run, { picture: pictureCanvas, text: textCanvas }, onReport);
  return { where: 'page', send: engine, ask: async (name, ...args) => engine({ type: 'query', name, args }) };
}

function canRunInWorker() {
  return typeof Worker === 'function' && typeof OffscreenCanvas === 'function' &&
         typeof HTMLCanvasElement.prototype.transferControlToOffscreen === 'function';
}

function toggleFullscreen() {
  if (!document.fullscreenEnabled) return;
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else document.documentElement.requestFullscreen().catch(() => {});
}

function showStatus(text) {
  status.textContent = text;
  status.hidden = false;
  clearTimeout(showStatus.timer);
  showStatus.timer = setTimeout(() => { status.hidden = true; }, statusMs);
}

// The run as the engine last told it; what the page shows follows it.
const state = { phase: Phase.waitingForStart, seed: null, shown: Drawn.text, passes: 0 };

// The URL that gives this run again: its seed, started at once, the other parameters kept.
function runLink() {
  const url = new URL(location.href);
  url.searchParams.set('seed', String(state.seed));
  url.searchParams.set('autostart', '1');
  return url.href;
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const field = Object.assign(document.createElement('textarea'), { value: text });
    document.body.append(field);
    field.select();
    const copied = document.execCommand('copy');
    field.remove();
    return copied;
  }
}

// A screen wake lock while the run goes on; the browser lets it go when the page is hidden, so it
// is asked for again when the page shows.
const wakeLock = {
  sentinel: null,
  asking: false,
  wanted: false,
  async hold() {
    this.wanted = true;
    if (this.sentinel || this.asking || !navigator.wakeLock || document.visibilityState !== 'visible') return;
    this.asking = true;
    try {
      const sentinel = await navigator.wakeLock.request('screen');
      this.sentinel = sentinel;
      document.body.dataset.wakeLock = 'held';
      sentinel.addEventListener('release', () => {
        this.sentinel = null;
        document.body.dataset.wakeLock = 'released';
      });
      if (!this.wanted) this.release();  // the run ended while the lock was asked for
    } catch (error) {
      document.body.dataset.wakeLock = `refused: ${error.name}`;
    } finally {
      this.asking = false;
    }
  },
  release() {
    this.wanted = false;
    if (this.sentinel) this.sentinel.release().catch(() => {});
  },
};

function showState(update) {
  Object.assign(state, update);
  if (state.seed !== null) for (const canvas of canvases) canvas.dataset.seed = String(state.seed);
  pictureCanvas.hidden = state.shown !== Drawn.picture;
  textCanvas.hidden = state.shown === Drawn.picture;
  if (state.phase === Phase.halted) pictureCanvas.dataset.halted = String(state.passes);
  else delete pictureCanvas.dataset.halted;
  if (state.phase === Phase.failed) showFault("couldn't allocate accum buffer!");
  const ended = state.phase === Phase.ended;
  document.body.dataset.phase = ['waiting', 'running', 'halted', 'ended', 'failed'][state.phase];
  help.textContent = ended ? touchHelp.end : touchHelp.start;
  help.hidden = !coarsePointer.matches || !(state.phase === Phase.waitingForStart || ended);
  document.getElementById('share').href = runLink();
  if (state.phase === Phase.running) wakeLock.hold();
  else wakeLock.release();
}

function listenForKeys(translator, engine, again) {
  window.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    // AltGr, which some systems report as Ctrl+Alt, types a layout's characters.
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const { bytes, toggleFullscreen: toggle } = translator.translateKey(event.key, {
      ctrl: event.ctrlKey && !altGraph, alt: event.altKey && !altGraph, meta: event.metaKey,
    });
    if (state.phase === Phase.ended) {
      if ((bytes.length > 0 || toggle) && !event.repeat) again();
      return;
    }
    if (state.phase !== Phase.running && state.phase !== Phase.waitingForStart) return;
    if (toggle) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
    } else if (bytes.length > 0) {
      event.preventDefault();
      engine.send({ type: 'keys', bytes });
    }
  });
}

// A tap types SPACE and a long press p; a touch that moves (a swipe) types nothing, and two quick
// taps are two taps. With a mouse a double-click toggles fullscreen. After the end, either starts
// a new run.
function listenForPointers(engine, again) {
  const screen = document.getElementById('screen');
  let press = null;
  let lastPointer = 'mouse';
  const type = (byte) => {
    if (state.phase === Phase.ended) again();
    else if (state.phase === Phase.running || state.phase === Phase.waitingForStart) {
      engine.send({ type: 'keys', bytes: [byte] });
    }
  };
  const endPress = () => {
    if (press) clearTimeout(press.timer);
    press = null;
  };
  screen.addEventListener('pointerdown', (event) => {
    lastPointer = event.pointerType;
    if (event.pointerType !== 'touch') return;
    endPress();
    press = { id: event.pointerId, x: event.clientX, y: event.clientY,
              timer: setTimeout(() => { press = null; type(paletteByte); }, longPressMs) };
  });
  screen.addEventListener('pointermove', (event) => {
    if (!press || event.pointerId !== press.id) return;
    if (Math.hypot(event.clientX - press.x, event.clientY - press.y) > swipeSlopPx) endPress();
  });
  screen.addEventListener('pointerup', (event) => {
    if (!press || event.pointerId !== press.id) return;
    endPress();
    type(spaceByte);
    event.preventDefault();
  });
  screen.addEventListener('pointercancel', endPress);
  screen.addEventListener('contextmenu', (event) => event.preventDefault());
  screen.addEventListener('click', () => {
    if (lastPointer !== 'touch' && state.phase === Phase.ended) again();
  });
  screen.addEventListener('dblclick', (event) => {
    event.preventDefault();
    if (lastPointer !== 'touch' && state.phase !== Phase.ended) toggleFullscreen();
  });
}

// With scale=integer each picture pixel is a whole number of device pixels across and down, the
// pair nearest the PC's 4:3 (5 across for 6 down), as large as fits; the rest is black.
function fitWholePixels() {
  const ratio = devicePixelRatio || 1;
  const width = Math.floor(innerWidth * ratio), height = Math.floor(innerHeight * ratio);
  let best = { across: 1, down: 1 };
  for (let down = 1; down * 200 <= height; ++down) {
    const across = Math.max(1, Math.round(down * 5 / 6));
    if (across * 320 <= width) best = { across, down };
  }
  const w = best.across * 320, h = best.down * 200;
  for (const canvas of canvases) {
    Object.assign(canvas.style, {
      width: `${w / ratio}px`, height: `${h / ratio}px`,
      left: `${Math.floor((width - w) / 2) / ratio}px`, top: `${Math.floor((height - h) / 2) / ratio}px`,
    });
  }
  document.getElementById('screen').dataset.wholePixels = `${best.across}x${best.down}`;
}

// Installable and there offline after the first visit: a service worker needs http(s).
function offerOffline() {
  if (!/^https?:$/.test(location.protocol)) return;
  document.head.append(Object.assign(document.createElement('link'), { rel: 'manifest', href: 'manifest.webmanifest' }));
  if (navigator.serviceWorker) navigator.serviceWorker.register('service-worker.js').catch(() => {});
}

export async function startPage(source) {
  findElements();
  let settings;
  try {
    settings = parseParameters(location.search);
  } catch (error) {
    showFault(error.message);
    return;
  }
  offerOffline();
  if (settings.scale === 'integer') {
    document.getElementById('screen').classList.add('whole-pixels');
    fitWholePixels();
    window.addEventListener('resize', fitWholePixels);
  }
  const fullscreenButton = document.getElementById('fullscreen');
  fullscreenButton.hidden = !document.fullscreenEnabled;
  const bytes = moduleBytes();
  // The page's own instance turns key names into bytes at once, as the keydown needs to know
  // whether the browser keeps the key; the run is the engine's.
  const translator = await loadWobblejar(bytes);
  const onReport = (message) => {
    if (message.type === 'fault') showFault(`Wobblejar could not start: ${message.message}`);
    else showState(message);
  };
  const engine = canRunInWorker() ? engineInWorker(source, bytes, onReport) : engineOnPage(translator, onReport);
  const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)').matches;
  engine.send({ type: 'start', settings, notes: { reducedMotion } });
  const again = () => engine.send({ type: 'again' });

  // For the tests and for anyone curious, from the console; each answers with a promise.
  const ask = (name) => (...args) => engine.ask(name, ...args);
  window.wobblejar = {
    settings, where: engine.where, state: () => ({ ...state }),
    passes: ask('passes'), mode: ask('mode'), picture: ask('picture'), palette: ask('palette'),
    textLines: ask('textLines'), queuedKeys: ask('queuedKeys'), seed: ask('seed'), pixels: ask('pixels'),
    stats: ask('stats'), resetStats: ask('resetStats'),
  };
  fullscreenButton.addEventListener('click', () => {
    fullscreenButton.blur();  // so that SPACE goes to the animation, not to the button
    toggleFullscreen();
  });
  const share = document.getElementById('share');
  share.addEventListener('click', async (event) => {
    event.preventDefault();
    share.blur();
    const link = runLink();
    showStatus(await copyText(link) ? 'Link to this run copied' : link);
    share.dataset.copied = link;
  });
  document.addEventListener('visibilitychange', () => {
    if (state.phase === Phase.running) wakeLock.hold();
  });
  coarsePointer.addEventListener('change', () => showState({}));
  listenForKeys(translator, engine, again);
  listenForPointers(engine, again);
  pictureCanvas.dataset.ready = '1';
}

export function showStartFault(error) {
  findElements();
  showFault(`Wobblejar could not start: ${error.message}`);
}
