// The page's speed (figures in docs/speed.md): passes a second of the WebAssembly module under node
// and in each browser, unpaced, by screen; and the share of the main thread the page takes at 70
// passes a second, timed with performance.now around its own work (animation frames and keys).
//   make web test; NODE_PATH=build/web-tests/node_modules node bench/page_speed.cjs build . [seconds]
'use strict';
const path = require('path');
const support = require('../tests/web/support.cjs');

const { pageDir } = support.locate();
const seconds = Number(process.argv[4] || 10);
const screenKeys = (screen) => Array.from({ length: screen }, () => '1:space').join(',');
const unpacedPasses = 20000;

async function underNode() {
  const { loader, keys, bytes } = await support.loadModule(pageDir);
  const run = await loader.loadWobblejar(bytes);
  for (const screen of [0, 2, 4]) {
    run.start({ seed: 1234, rate: 0, haltPass: unpacedPasses });
    for (const k of screen ? keys.parseKeyList(screenKeys(screen)) : []) run.scriptKey(k.pass, k.byte);
    run.typeKey(0x0d);
    const begin = performance.now();
    while (run.animationFrame(0) !== loader.Phase.halted);
    const ms = performance.now() - begin;
    console.log(`node     screen ${screen}: ${(unpacedPasses / ms * 1000).toFixed(0)} passes/s, ` +
                `${(ms * 1000 / unpacedPasses).toFixed(1)} µs a pass`);
  }
}

async function inBrowser(puppeteer, name) {
  const dir = support.tempDir();
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])];
  const browser = await puppeteer.launch(name === 'firefox'
    ? { browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true, userDataDir: path.join(dir, 'p') }
    : { executablePath: '/usr/bin/chromium', headless: true, userDataDir: path.join(dir, 'p'), args });
  const server = await support.serve(path.resolve(pageDir), { isolated: true });
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 960 });
  for (const screen of [0, 2, 4]) {
    const query = `?seed=1234&rate=0&autostart=1&passes=${unpacedPasses}` + (screen ? `&keys=${screenKeys(screen)}` : '');
    await page.goto(server.url + query);
    await support.waitFor('ready', () => page.evaluate(() => document.getElementById('picture').dataset.ready));
    const begin = await page.evaluate(() => performance.now());
    await support.waitFor('halt', () => page.evaluate(() => document.getElementById('picture').dataset.halted), 120000);
    const end = await page.evaluate(() => performance.now());
    console.log(`${name.padEnd(8)} screen ${screen}: about ${(unpacedPasses / (end - begin) * 1000).toFixed(0)} passes/s ` +
                'unpaced (drawing once an animation frame)');
  }
  for (const screen of [0, 2]) {
    await page.goto(server.url + `?seed=1234&autostart=1` + (screen ? `&keys=${screenKeys(screen)}` : ''));
    await support.waitFor('passes', () => page.evaluate(() => window.wobblejar && wobblejar.passes() > 70));
    if (!(await page.evaluate(() => crossOriginIsolated))) console.log('(not cross-origin isolated: coarse timer)');
    await page.evaluate(() => wobblejar.resetStats());
    const p0 = await page.evaluate(() => wobblejar.passes());
    await support.waitFor('the measurement', () => page.evaluate((ms) => {
      const s = wobblejar.stats();
      return s.nowMs - s.sinceMs >= ms;
    }, seconds * 1000), seconds * 1000 + 30000, 200);
    const s = await page.evaluate(() => ({ ...wobblejar.stats(), passes: wobblejar.passes() }));
    const elapsed = s.nowMs - s.sinceMs;
    console.log(`${name.padEnd(8)} screen ${screen} at 70 passes/s: main thread ${(100 * s.busyMs / elapsed).toFixed(2)} % ` +
                `(${(s.busyMs / s.frames).toFixed(3)} ms a frame, ${(s.frames / elapsed * 1000).toFixed(1)} frames/s, ` +
                `${((s.passes - p0) / elapsed * 1000).toFixed(1)} passes/s; a frame's passes ` +
                `${(s.passMs / s.frames).toFixed(3)} ms, drawing ${(s.drawMs / s.frames).toFixed(3)} ms, ` +
                `canvas ${(s.showMs / s.frames).toFixed(3)} ms)`);
  }
  await browser.close();
  await server.close();
  require('fs').rmSync(dir, { recursive: true, force: true });
}

(async () => {
  await underNode();
  const puppeteer = require('puppeteer-core');
  for (const name of ['chromium', 'firefox']) await inBrowser(puppeteer, name);
})().catch((error) => { console.error(error); process.exit(1); });
