// The loader: instantiates wobblejar.wasm with the one system call it makes, and wraps its entry
// points. Works in a page, in a worker and under node alike (no DOM here).

const clock_realtime = 0;
const clock_monotonic = 1;
const wasi_success = 0;
const wasi_bad_clock = 28;  // EINVAL

// The WASI import the core needs: clock_time_get, for the calendar seed and the steady clock.
function wasiImports(getMemory) {
  return {
    clock_time_get(id, _precision, resultAddress) {
      let ns;
      if (id === clock_realtime) ns = BigInt(Date.now()) * 1000000n;
      else if (id === clock_monotonic) ns = BigInt(Math.round(performance.now() * 1e6));
      else return wasi_bad_clock;
      new DataView(getMemory().buffer).setBigUint64(resultAddress, ns, true);
      return wasi_success;
    },
  };
}

export const Phase = Object.freeze({ waitingForStart: 0, running: 1, halted: 2, ended: 3, failed: 4 });
export const Drawn = Object.freeze({ none: 0, picture: 1, text: 2 });
export const pictureWidth = 320;
export const pictureHeight = 200;
export const textImageWidth = 640;
export const textImageHeight = 400;

const modifierBits = { ctrl: 1, alt: 2, meta: 4 };

// bytes: the module's contents (ArrayBuffer or typed array). Returns the run's controls.
export async function loadWobblejar(bytes) {
  let memory = null;
  const { instance } = await WebAssembly.instantiate(bytes, {
    wasi_snapshot_preview1: wasiImports(() => memory),
  });
  const wasm = instance.exports;
  memory = wasm.memory;
  wasm._initialize();
  const encoder = new TextEncoder();
  const view = (address, length) => new Uint8Array(memory.buffer, address, length);
  const images = new Map();

  return {
    // seed: a number or null (the clock); rate: passes a second, 0 unpaced; haltPass: 0 never.
    start({ seed = null, rate = 70, haltPass = 0 } = {}) {
      wasm.wj_start(seed === null ? 0 : seed >>> 0, seed === null ? 0 : 1, rate, haltPass);
    },
    scriptKey(pass, byte) { wasm.wj_script_key(pass, byte); },
    typeKey(byte) { wasm.wj_type_key(byte); },
    // What a keydown by its KeyboardEvent.key and modifiers gives: { bytes, toggleFullscreen }.
    // Needs no run: bytes is empty for the keys the browser keeps.
    translateKey(key, { ctrl = false, alt = false, meta = false } = {}) {
      const name = encoder.encode(key);
      if (name.length > 64) return { bytes: [], toggleFullscreen: false };
      view(wasm.wj_key_name_buffer(), name.length).set(name);
      const mods = (ctrl ? modifierBits.ctrl : 0) | (alt ? modifierBits.alt : 0) | (meta ? modifierBits.meta : 0);
      const result = wasm.wj_translate_key(name.length, mods);
      return { bytes: Array.from(view(wasm.wj_key_bytes(), result & 3)), toggleFullscreen: (result & 4) !== 0 };
    },
    // A keydown typed into the run: { typed, toggleFullscreen }.
    keyDown(key, modifiers = {}) {
      const { bytes, toggleFullscreen } = this.translateKey(key, modifiers);
      for (const byte of bytes) wasm.wj_type_key(byte);
      return { typed: bytes.length > 0, toggleFullscreen };
    },
    // Lines of ASCII written on the text screen, as the program writes its texts.
    writeText(text) {
      const bytes = encoder.encode(text);
      if (bytes.length > 128) throw new Error('a text of more than 128 bytes');
      view(wasm.wj_text_buffer(), bytes.length).set(bytes);
      wasm.wj_write_text(bytes.length);
    },
    seed() { return wasm.wj_seed() >>> 0; },
    animationFrame(nowMs) { return wasm.wj_animation_frame(nowMs); },
    // Draws if the display changed; returns { drawn, image }, an ImageData over the module's memory
    // (the same one from draw to draw while the memory stays where it is).
    draw() {
      const drawn = wasm.wj_draw();
      if (drawn === Drawn.none) return { drawn, image: null };
      const [w, h] = drawn === Drawn.picture ? [pictureWidth, pictureHeight] : [textImageWidth, textImageHeight];
      const key = `${drawn}:${wasm.wj_image()}`;
      if (images.get(key)?.data.buffer !== memory.buffer) {
        const pixels = new Uint8ClampedArray(memory.buffer, wasm.wj_image(), w * h * 4);
        images.set(key, typeof ImageData === 'undefined' ? { data: pixels, width: w, height: h }
                                                          : new ImageData(pixels, w, h));
      }
      return { drawn, image: images.get(key) };
    },
    passes() { return wasm.wj_passes(); },
    mode() { return wasm.wj_mode() === 1 ? 'graphics' : 'text'; },
    picture() { return view(wasm.wj_picture(), pictureWidth * pictureHeight).slice(); },
    palette() { return view(wasm.wj_palette(), 256 * 3).slice(); },
    textLines() {
      const cells = view(wasm.wj_text_cells(), 80 * 25);
      const lines = [];
      for (let row = 0; row < 25; ++row) {
        lines.push(String.fromCharCode(...cells.subarray(row * 80, row * 80 + 80)).trimEnd());
      }
      return lines;
    },
    // The bytes that entered the key queue: [{ pass, byte }], pass 0 before the first pass.
    queuedKeys() {
      const count = wasm.wj_queued_key_count();
      const words = new Int32Array(memory.buffer, wasm.wj_queued_keys(), count * 2);
      const keys = [];
      for (let i = 0; i < count; ++i) keys.push({ pass: words[2 * i], byte: words[2 * i + 1] });
      return keys;
    },
  };
}
