// The engine: one run of the module, its passes on every animation frame and the display drawn on
// two canvases (the picture, 320 x 200, and the text screen, 640 x 400). It runs in a worker, on
// canvases the page has handed over as OffscreenCanvas, where the browser has them, and on the
// page's own canvases otherwise; either way the page talks to it with the same commands, by
// message in the worker and by call on the page. It tells the page what it should know (the
// phase, the seed, which canvas shows) only when that changes, so a steady run sends nothing.
import { Drawn, Phase, loadWobblejar } from './wobblejar.js';

const startByte = 0x0d;  // the key autostart types, as the recorder does
// The text screen's note when the system asks for reduced motion: why the run waits for a key.
const reducedMotionNote = 'Not started by itself: this system asks for reduced motion.\n';

// A new run's seed when none was given: the clock's, as the first run's, or one more than the last
// run's while the clock has not moved on, so that each run is another.
const nextSeed = (last) => Math.max(Math.floor(Date.now() / 1000), last + 1) >>> 0;

const nextFrame = (work) => (typeof requestAnimationFrame === 'function'
  ? requestAnimationFrame(work) : setTimeout(() => work(performance.now()), 1000 / 60));

// Time the engine's own work takes, for docs/speed.md and the tests: busyMs is all of it; passMs,
// drawMs and showMs the passes, the drawing into RGBA and the canvas.
const freshStats = () => ({ busyMs: 0, passMs: 0, drawMs: 0, showMs: 0, sinceMs: performance.now(), frames: 0 });

// run: the module's controls (loadWobblejar); canvases: { picture, text }; report(message): to the page.
export function createEngine(run, canvases, report) {
  const contexts = new Map([[Drawn.picture, canvases.picture.getContext('2d', { alpha: false })],
                            [Drawn.text, canvases.text.getContext('2d', { alpha: false })]]);
  let settings = null;
  let stats = freshStats();
  let looping = false;
  let told = {};
  let phase = Phase.waitingForStart;
  let shown = Drawn.text;

  // Said only when the phase, seed or picture shown changed: most frames change none of them.
  const tell = () => {
    const seed = run.seed();
    if (phase === told.phase && seed === told.seed && shown === told.shown) return;
    told = { phase, seed, shown, passes: run.passes() };
    report({ type: 'state', ...told });
  };

  const frame = (now) => {
    const begin = performance.now();
    phase = run.animationFrame(now);
    const passed = performance.now();
    const { drawn, image } = run.draw();
    const drawnAt = performance.now();
    if (drawn !== Drawn.none) {
      contexts.get(drawn).putImageData(image, 0, 0);
      shown = drawn;
    }
    const end = performance.now();
    stats.passMs += passed - begin;
    stats.drawMs += drawnAt - passed;
    stats.showMs += end - drawnAt;
    stats.busyMs += end - begin;
    ++stats.frames;
    tell();
    looping = phase === Phase.running || phase === Phase.waitingForStart;
    if (looping) nextFrame(frame);
  };
  const loop = () => {
    if (looping) return;
    looping = true;
    nextFrame(frame);
  };

  // A fresh run with the settings: seed (null: the clock's), rate, haltPass, keys, autostart.
  const start = (seed, autostart, notes) => {
    run.start({ seed, rate: settings.rate, haltPass: settings.haltPass });
    for (const { pass, byte } of settings.keys) run.scriptKey(pass, byte);
    if (notes.reducedMotion) run.writeText(reducedMotionNote);
    if (autostart) run.typeKey(startByte);
    phase = Phase.waitingForStart;
    loop();
  };

  const pixels = (which) => {
    const canvas = which === 'text' ? canvases.text : canvases.picture;
    return contexts.get(which === 'text' ? Drawn.text : Drawn.picture)
      .getImageData(0, 0, canvas.width, canvas.height).data;
  };

  const answers = {
    passes: () => run.passes(),
    mode: () => run.mode(),
    picture: () => Array.from(run.picture()),
    palette: () => Array.from(run.palette()),
    textLines: () => run.textLines(),
    queuedKeys: () => run.queuedKeys(),
    seed: () => run.seed(),
    pixels: (which) => pixels(which),
    stats: () => ({ ...stats, nowMs: performance.now() }),
    resetStats: () => { stats = freshStats(); return true; },
  };

  // The page's commands; a query's answer is returned.
  return (command) => {
    const begin = performance.now();
    try {
      switch (command.type) {
        case 'start':
          settings = command.settings;
          start(settings.seed, settings.autostart && !command.notes.reducedMotion, command.notes);
          return undefined;
        case 'again':  // after the end: a new run, started at once
          start(settings.seed ?? nextSeed(run.seed()), true, {});
          return undefined;
        case 'keys':
          for (const byte of command.bytes) run.typeKey(byte);
          return undefined;
        case 'query':
          return answers[command.name](...(command.args || []));
        default:
          throw new Error(`the engine has no command '${command.type}'`);
      }
    } finally {
      stats.busyMs += performance.now() - begin;
    }
  };
}

// In a worker: the first message brings the module's bytes and the two OffscreenCanvas; every
// later one is a command, taken in order. A query is answered with { type: 'answer', id, value }.
export function serveEngine(scope) {
  let engine = null;
  let ready = null;
  scope.onmessage = ({ data }) => {
    if (data.type === 'open') {
      ready = loadWobblejar(data.bytes).then((run) => {
        engine = createEngine(run, data.canvases, (message) => scope.postMessage(message));
      }).catch((error) => scope.postMessage({ type: 'fault', message: error.message }));
      return;
    }
    ready = ready.then(() => {
      const value = engine(data);
      if (data.type === 'query') {
        const transfer = ArrayBuffer.isView(value) ? [value.buffer] : [];
        scope.postMessage({ type: 'answer', id: data.id, value }, transfer);
      }
    });
  };
}
