// What the page's tests share: where the page and the recorder are, the table of exact runs, the
// recorder's PNG read back (indices and palette), the digest of the golden runs, a static server on
// a port the system picks, and waits with deadlines.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');

const skipped = 77;  // CTest's SKIP_RETURN_CODE for these tests

// argv: <build dir> <source dir>
function locate() {
  const [buildDir, sourceDir] = process.argv.slice(2);
  const pageDir = path.join(buildDir, 'web');
  const recorder = path.join(buildDir, 'wobblejar-record');
  for (const needed of [path.join(pageDir, 'wobblejar.wasm'), path.join(pageDir, 'index.html')]) {
    if (!fs.existsSync(needed)) {
      console.log(`${needed} is missing: build the page with make web`);
      process.exit(skipped);
    }
  }
  return { buildDir, sourceDir, pageDir, recorder };
}

// The page's scripts are ES modules named .js, as a browser takes them; node before 20.19 reads a .js
// file as CommonJS unless a package.json beside it says "type": "module". They are imported from a
// copy with one, so that Debian's node 18 loads them as node 20 does.
async function loadModule(pageDir) {
  const { pathToFileURL } = require('url');
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'wobblejar-module-'));
  for (const file of fs.readdirSync(pageDir).filter((name) => name.endsWith('.js'))) {
    fs.copyFileSync(path.join(pageDir, file), path.join(copy, file));
  }
  fs.writeFileSync(path.join(copy, 'package.json'), '{ "type": "module" }\n');
  try {
    const loader = await import(pathToFileURL(path.join(copy, 'wobblejar.js')).href);
    const keys = await import(pathToFileURL(path.join(copy, 'keys.js')).href);
    const bytes = fs.readFileSync(path.join(pageDir, 'wobblejar.wasm'));
    return { loader, keys, bytes };
  } finally {
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

// Exact runs: every screen, palette and screen changes mid-run, a few thousand passes, the 16-bit
// pass counter's wrap, more keys at one pass than the key queue holds.
const spaces = (n) => Array.from({ length: n }, () => '1:space').join(',');
const exactRuns = [
  { name: 'first pass', seed: 1, passes: 1, keys: '' },
  ...Array.from({ length: 8 }, (_, screen) => ({
    name: `screen ${screen}`, seed: 7 + screen, passes: 240, keys: spaces(screen),
  })),
  { name: 'screens and palettes mid-run', seed: 1234, passes: 3000,
    keys: '150:space,300:p,300:space,450:space,600:space,750:space,750:p,900:space,1050:space,1200:space,' +
          '2000:p,2500:space,2999:p' },
  { name: 'palette at the last pass', seed: 99, passes: 400, keys: '399:p,400:p' },
  { name: 'pass counter wraps', seed: 4242, passes: 32800, keys: '32767:space' },
  { name: 'more keys at one pass than the queue holds', seed: 11, passes: 200, keys: spaces(70) },
];

function pageQuery(run) {
  const parts = [`seed=${run.seed}`, `passes=${run.passes}`, 'rate=0', 'autostart=1'];
  if (run.keys) parts.push(`keys=${encodeURIComponent(run.keys)}`);
  return '?' + parts.join('&');
}

function tempDir() { return fs.mkdtempSync(path.join(os.tmpdir(), 'wobblejar-web-')); }

// The recorder's picture at the last pass: { indices, palette (256 x 3 eight-bit), width, height }.
function record(recorder, run, dir) {
  const out = path.join(dir, `pass-${run.seed}-${run.passes}.png`);
  const args = ['--seed', String(run.seed), '--passes', String(run.passes)];
  if (run.keys) args.push('--keys', run.keys);
  try {
    execFileSync(recorder, [...args, out], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    throw new Error(`${recorder} ${args.join(' ')}: ${error.stderr}`);
  }
  return readIndexedPng(fs.readFileSync(out));
}

function readIndexedPng(file) {
  let at = 8;
  let width = 0, height = 0;
  let palette = null;
  const data = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) throw new Error('not an 8-bit indexed PNG');
    } else if (type === 'PLTE') {
      palette = new Uint8Array(768);
      palette.set(body);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const indices = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? indices[y * width + x - 1] : 0;
      const b = y > 0 ? indices[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? indices[(y - 1) * width + x - 1] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      indices[y * width + x] = (line[x] + predicted) & 0xff;
    }
  }
  return { indices, palette, width, height };
}

// The display's 6-bit components as every device shows them.
const widen = (c) => Math.floor((c * 255 + 31) / 63);

// The golden runs of the core's own tests (tests/shell): seed 1234, a key script, digests of the
// picture and palette at chosen key polls.
const goldenKeys = [[150, [0x20]], [300, [0x70, 0x20]], [450, [0x20]], [600, [0x20]], [750, [0x20, 0x70]],
                    [900, [0x20]], [1050, [0x20]], [1200, [0x20]]];
function goldenDigests(sourceDir) {
  const text = fs.readFileSync(path.join(sourceDir, 'tests/shell/golden_digests.inc'), 'utf8');
  return [...text.matchAll(/\{(\d+), (\d+)u\}/g)].map((m) => ({ pass: Number(m[1]), digest: BigInt(m[2]) }));
}
function digestDisplay(picture, palette) {
  const mask = (1n << 64n) - 1n;
  let hash = 1469598103934665603n;
  const add = (byte) => { hash = ((hash ^ BigInt(byte)) * 1099511628211n) & mask; };
  for (const byte of picture) add(byte);
  for (const byte of palette) add(byte);
  return hash;
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                '.png': 'image/png', '.webmanifest': 'application/manifest+json' };
// Serves dir on 127.0.0.1 at a port the system picks; resolves to { url, close }. isolated: with the
// headers that make the page cross-origin isolated, where browsers give performance.now its finest
// resolution (for measuring; the page needs no headers). pages: more pages by path, as HTML.
function serve(dir, { isolated = false, pages = {} } = {}) {
  const isolation = isolated ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' } : {};
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (pages[name] !== undefined) {
      response.writeHead(200, { 'Content-Type': 'text/html' }).end(pages[name]);
      return;
    }
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', ...isolation });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => {
      server.close(done);
      server.closeAllConnections();  // the browsers' idle connections too, so that it is gone at once
    }),
  })));
}

// Polls check until it returns something truthy; throws with what after the deadline.
async function waitFor(what, check, deadlineMs = 20000, everyMs = 20) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

// Runs the named cases in order (those matching WOBBLEJAR_WEB_CASES when it is set) and reports each.
async function runCases(cases) {
  let failed = 0;
  const only = process.env.WOBBLEJAR_WEB_CASES ? new RegExp(process.env.WOBBLEJAR_WEB_CASES) : null;
  for (const [name, body] of cases) {
    if (only && !only.test(name)) continue;
    try {
      await body();
      console.log(`ok   ${name}`);
    } catch (error) {
      ++failed;
      console.log(`FAIL ${name}\n     ${String(error && error.stack || error).split('\n').join('\n     ')}`);
    }
  }
  return failed;
}

module.exports = { skipped, locate, loadModule, exactRuns, pageQuery, tempDir, record, readIndexedPng, widen,
                   goldenKeys, goldenDigests, digestDisplay, serve, waitFor, runCases };
