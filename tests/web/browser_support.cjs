// What the tests in real browsers share: finding and launching Debian's chromium or firefox-esr
// through puppeteer-core, the page's size, and the canvas read back against the recorder's PNG.
'use strict';
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const support = require('./support.cjs');

function findBrowser(browserName) {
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

// firefoxPrefs: preferences of a Firefox profile, where Chromium is told the same by emulation
// (Firefox ESR's WebDriver BiDi has no media emulation).
async function launch(puppeteer, browserName, profileDir, { firefoxPrefs = {} } = {}) {
  const executablePath = findBrowser(browserName);
  const deadline = { protocolTimeout: 60000, timeout: 60000 };
  if (browserName === 'firefox') {
    return puppeteer.launch({ browser: 'firefox', executablePath, headless: true, userDataDir: profileDir,
                              extraPrefsFirefox: firefoxPrefs, ...deadline });
  }
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, userDataDir: profileDir, args, ...deadline });
}

// The page's size in the browser. In Firefox puppeteer sets the size and, with it, the screen's
// orientation (emulation.setScreenOrientationOverride), a command the firefox-esr of Debian 12's first
// release (140) does not know; the page needs only the size, so a fault of that one command is let
// pass and the size is waited for instead.
async function setViewport(page, width, height, more = {}) {
  try {
    await page.setViewport({ width, height, ...more });
  } catch (error) {
    if (!String(error.message).includes('setScreenOrientationOverride')) throw error;
  }
  // (A phone's viewport takes the screen's width only once a page asks for it, as the page does.)
  if (more.isMobile) return;
  await support.waitFor(`a viewport of ${width} x ${height}`, () => page.evaluate(
    (w, h) => innerWidth === w && innerHeight === h, width, height));
}

// The canvas as it was drawn (read back where it is drawn, in the worker or on the page) and the
// display as the module holds it, base64 so that they cross quickly.
function readBack(page) {
  return page.evaluate(async () => {
    const encode = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    const rgba = await wobblejar.pixels('picture');
    return { rgba: encode(rgba), indices: encode(Uint8Array.from(await wobblejar.picture())),
             palette: await wobblejar.palette(), hidden: document.getElementById('picture').hidden };
  });
}

// The RGBA the recorder's indices and palette give.
function expectedRgba(expected) {
  const wanted = Buffer.alloc(expected.indices.length * 4);
  for (let i = 0; i < expected.indices.length; ++i) {
    const entry = expected.indices[i] * 3;
    wanted[4 * i] = expected.palette[entry];
    wanted[4 * i + 1] = expected.palette[entry + 1];
    wanted[4 * i + 2] = expected.palette[entry + 2];
    wanted[4 * i + 3] = 255;
  }
  return wanted;
}

function expectSamePicture(shown, expected, what) {
  assert.equal(shown.hidden, false, `${what}: the picture is shown`);
  const indices = Buffer.from(shown.indices, 'base64');
  assert.ok(indices.equals(Buffer.from(expected.indices)), `${what}: palette indices differ from the recorder's`);
  assert.deepEqual(Uint8Array.from(shown.palette, support.widen), expected.palette, `${what}: palette`);
  const rgba = Buffer.from(shown.rgba, 'base64');
  const wanted = expectedRgba(expected);
  if (!rgba.equals(wanted)) {
    const at = rgba.findIndex((v, i) => v !== wanted[i]) >> 2;
    assert.fail(`${what}: canvas pixel (${at % 320}, ${Math.floor(at / 320)}) differs from the recorder's PNG`);
  }
}

module.exports = { loadPuppeteer, launch, setViewport, readBack, expectedRgba, expectSamePicture };
