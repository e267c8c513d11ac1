// The page in a real headless browser (Debian's chromium or firefox-esr, driven by puppeteer-core),
// served from the built folder on 127.0.0.1: exact runs read back from the canvas, real key presses
// replayed by the recorder, the pace, the title line after Esc, taps, fullscreen, no request
// leaving the server.
//   node browser_test.cjs <build dir> <source dir> chromium|firefox
'use strict';
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const support = require('./support.cjs');

const { pageDir, recorder } = support.locate();
const browserName = process.argv[4];

function findBrowser() {
  const setting = browserName === 'chromium' ? 'WOBBLEJAR_CHROMIUM' : 'WOBBLEJAR_FIREFOX';
  const candidates = [process.env[setting], ...(process.env.PATH || '').split(':').map((dir) =>
    path.join(dir, browserName === 'chromium' ? 'chromium' : 'firefox-esr'))];
  const found = candidates.find((file) => file && fs.existsSync(file));
  if (!found) {
    console.log(`${browserName} not found on PATH or in ${setting}: install it with tools/deps test`);
    process.exit(1);
  }
  return found;
}

function loadPuppeteer() {
  try {
    return require('puppeteer-core');
  } catch {
    console.log('puppeteer-core is not installed: make test installs it (npm ci in the build folder)');
    process.exit(support.skipped);
  }
}

async function launch(puppeteer, profileDir) {
  const executablePath = findBrowser();
  const deadline = { protocolTimeout: 60000, timeout: 60000 };
  if (browserName === 'firefox') {
    return puppeteer.launch({ browser: 'firefox', executablePath, headless: true, userDataDir: profileDir,
                              ...deadline });
  }
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, userDataDir: profileDir, args, ...deadline });
}

// The canvas as RGBA and the display as the module holds it, base64 so that they cross quickly.
function readBack(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const encode = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    return { rgba: encode(rgba), indices: encode(Uint8Array.from(wobblejar.picture())),
             palette: wobblejar.palette(), hidden: canvas.hidden };
  });
}

function expectSamePicture(shown, expected, what) {
  assert.equal(shown.hidden, false, `${what}: the picture is shown`);
  const indices = Buffer.from(shown.indices, 'base64');
  assert.ok(indices.equals(Buffer.from(expected.indices)), `${what}: palette indices differ from the recorder's`);
  assert.deepEqual(Uint8Array.from(shown.palette, support.widen), expected.palette, `${what}: palette`);
  const rgba = Buffer.from(shown.rgba, 'base64');
  const wanted = Buffer.alloc(rgba.length);
  for (let i = 0; i < expected.indices.length; ++i) {
    const entry = expected.indices[i] * 3;
    wanted[4 * i] = expected.palette[entry];
    wanted[4 * i + 1] = expected.palette[entry + 1];
    wanted[4 * i + 2] = expected.palette[entry + 2];
    wanted[4 * i + 3] = 255;
  }
  if (!rgba.equals(wanted)) {
    const at = rgba.findIndex((v, i) => v !== wanted[i]) >> 2;
    assert.fail(`${what}: canvas pixel (${at % 320}, ${Math.floor(at / 320)}) differs from the recorder's PNG`);
  }
}

// The page's size in the browser. In Firefox puppeteer sets the size and, with it, the screen's
// orientation (emulation.setScreenOrientationOverride), a command the firefox-esr of Debian 12's first
// release (140) does not know; the page needs only the size, so a fault of that one command is let
// pass and the size is waited for instead.
async function setViewport(page, width, height) {
  try {
    await page.setViewport({ width, height });
  } catch (error) {
    if (!String(error.message).includes('setScreenOrientationOverride')) throw error;
  }
  await support.waitFor(`a viewport of ${width} x ${height}`, () => page.evaluate(
    (w, h) => innerWidth === w && innerHeight === h, width, height));
}

const asKeyList = (keys) => keys.map(({ pass, byte }) => `${pass}:0x${byte.toString(16).padStart(2, '0')}`).join(',');

async function main() {
  const puppeteer = loadPuppeteer();
  const dir = support.tempDir();
  const server = await support.serve(path.resolve(pageDir));
  const browser = await launch(puppeteer, path.join(dir, 'profile'));
  const requests = [];
  const open = async (query) => {
    const page = await browser.newPage();
    page.on('request', (request) => requests.push(request.url()));
    await setViewport(page, 1000, 600);
    await page.goto(server.url + query);
    await support.waitFor('the page to load the module', () => page.evaluate(() =>
      document.getElementById('picture').dataset.ready || document.getElementById('picture').dataset.fault));
    return page;
  };
  const state = (page) => page.evaluate(() => ({
    passes: wobblejar.passes(), mode: wobblejar.mode(), now: performance.now(),
    halted: document.getElementById('picture').dataset.halted,
  }));
  const waitForPass = (page, pass, deadlineMs = 30000) =>
    support.waitFor(`pass ${pass}`, async () => (await state(page)).passes >= pass, deadlineMs);

  const failed = await support.runCases([
    ['exact runs: the canvas and its indices equal the recorder\'s PNG', async () => {
      const page = await open('');
      for (const run of support.exactRuns) {
        await page.goto(server.url + support.pageQuery(run));
        await support.waitFor(`${run.name} to halt at pass ${run.passes}`, () => page.evaluate(
          (n) => document.getElementById('picture').dataset.halted === String(n), run.passes), 60000);
        expectSamePicture(await readBack(page), support.record(recorder, run, dir), run.name);
      }
      await page.close();
    }],
    ['the picture at 4:3, sharp, letterboxed in black', async () => {
      const page = await open('?seed=3&passes=2&rate=0&autostart=1');
      await support.waitFor('the halt', async () => (await state(page)).halted === '2');
      const look = await page.evaluate(() => {
        const canvas = document.getElementById('picture');
        const box = canvas.getBoundingClientRect();
        const style = getComputedStyle(canvas);
        return { box: [box.left, box.top, box.width, box.height], rendering: style.imageRendering,
                 background: getComputedStyle(document.body).backgroundColor };
      });
      [100, 0, 800, 600].forEach((wanted, i) => assert.ok(Math.abs(look.box[i] - wanted) < 0.5, `box ${look.box}`));
      assert.ok(['pixelated', 'crisp-edges'].includes(look.rendering), look.rendering);
      assert.equal(look.background, 'rgb(0, 0, 0)');
      await page.close();
    }],
    ['real key presses: entered at their passes, replayed by the recorder, at 70 passes a second', async () => {
      const halt = 420;
      const page = await open(`?seed=77&passes=${halt}`);
      const lines = await page.evaluate(() => wobblejar.textLines());
      assert.ok(lines.includes('Press a key to start...'), lines.join('\n'));
      assert.equal(await page.evaluate(() => document.getElementById('text').hidden), false);
      await page.keyboard.press('Enter');
      await waitForPass(page, 10);
      const first = await state(page);
      for (const [pass, key] of [[60, ' '], [130, 'p'], [131, ' '], [200, 'f'], [250, ' '], [250, 'p']]) {
        await waitForPass(page, pass);
        await page.keyboard.press(key);
      }
      await waitForPass(page, 380);
      const last = await state(page);
      await support.waitFor('the halt', async () => (await state(page)).halted === String(halt));
      const rate = (last.passes - first.passes) / ((last.now - first.now) / 1000);
      console.log(`     ${rate.toFixed(2)} passes a second`);
      assert.ok(Math.abs(rate - 70) <= 2, `${rate} passes a second`);
      const queued = (await page.evaluate(() => wobblejar.queuedKeys())).filter((k) => k.pass > 0);
      // f toggles fullscreen and never reaches the animation.
      assert.deepEqual(queued.map((k) => k.byte), [0x20, 0x70, 0x20, 0x20, 0x70]);
      const expected = support.record(recorder, { seed: 77, passes: halt, keys: asKeyList(queued) }, dir);
      expectSamePicture(await readBack(page), expected, 'the replayed run');
      await page.close();
    }],
    ['Esc ends the run and shows the title line in the console font', async () => {
      const page = await open('?seed=5&autostart=1');
      await waitForPass(page, 5);
      await page.keyboard.press('Escape');
      await support.waitFor('text mode', async () => (await state(page)).mode === 'text');
      const shown = await page.evaluate(() => {
        const text = document.getElementById('text');
        const rgba = text.getContext('2d').getImageData(0, 0, 640, 16).data;
        let lit = 0;
        for (let i = 0; i < rgba.length; i += 4) if (rgba[i] === 0xaa && rgba[i + 1] === 0xaa) ++lit;
        return { lines: wobblejar.textLines().filter((l) => l), hidden: text.hidden,
                 pictureHidden: document.getElementById('picture').hidden, lit };
      });
      assert.deepEqual(shown.lines, ['Wobblejar prototype, 5/99']);
      assert.equal(shown.hidden, false);
      assert.equal(shown.pictureHidden, true);
      assert.ok(shown.lit > 200, `${shown.lit} light grey pixels in the first text row`);
      await page.close();
    }],
    ['a tap types SPACE, a long press p', async () => {
      const page = await open('?seed=9&autostart=1');
      await waitForPass(page, 5);
      await page.touchscreen.tap(500, 300);
      const typed = () => page.evaluate(() => wobblejar.queuedKeys().filter((k) => k.pass > 0).map((k) => k.byte));
      await support.waitFor('the tap', async () => (await typed()).length === 1);
      await page.touchscreen.touchStart(500, 300);
      await support.waitFor('the long press', async () => (await typed()).length === 2);
      await page.touchscreen.touchEnd();
      await waitForPass(page, (await state(page)).passes + 5);
      assert.deepEqual(await typed(), [0x20, 0x70]);
      await page.close();
    }],
    ['f, the button and a double-click toggle fullscreen; the run goes on', async () => {
      const page = await open('?seed=11&autostart=1');
      await waitForPass(page, 5);
      const fullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
      await page.keyboard.press('f');
      await support.waitFor('fullscreen', fullscreen);
      await page.keyboard.press('f');
      await support.waitFor('fullscreen to end', async () => !(await fullscreen()));
      await page.click('#fullscreen');
      await support.waitFor('fullscreen from the button', fullscreen);
      await page.keyboard.press('f');
      await support.waitFor('fullscreen to end again', async () => !(await fullscreen()));
      await page.mouse.click(500, 300, { count: 2 });
      await support.waitFor('fullscreen from a double-click', fullscreen);
      await page.keyboard.press('f');
      await support.waitFor('fullscreen to end once more', async () => !(await fullscreen()));
      const passes = (await state(page)).passes;
      await waitForPass(page, passes + 5);
      assert.deepEqual(await page.evaluate(() => wobblejar.queuedKeys().filter((k) => k.pass > 0)), []);
      await page.close();
    }],
    ['a bad parameter is named on the page and nothing runs', async () => {
      const page = await open('?rate=fast');
      const fault = await page.evaluate(() => document.getElementById('fault').textContent);
      assert.match(fault, /^rate: 'fast' is not a whole number from 0 to 10000$/);
      await page.close();
    }],
    ['no request leaves the page\'s own server', async () => {
      assert.ok(requests.length > 0);
      const elsewhere = requests.filter((url) => !url.startsWith(server.url));
      assert.deepEqual(elsewhere, []);
    }],
  ]);
  await browser.close();
  await server.close();
  fs.rmSync(dir, { recursive: true, force: true });
  process.exit(failed ? 1 : 0);
}

main().catch((error) => { console.error(error); process.exit(1); });
