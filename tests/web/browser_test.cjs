// The page in a real headless browser (Debian's chromium or firefox-esr, driven by puppeteer-core),
// served from the built folder on 127.0.0.1 and opened from the disk, used as a person would: exact
// runs read back from the canvas, real key presses replayed by the recorder, the pace, the browser's
// own keys left to it, the end and a new run, taps, long presses and swipes, fullscreen, the link to
// a run, whole-pixel scaling, reduced motion, the wake lock, offline, no request leaving the server.
//   node browser_test.cjs <build dir> <source dir> chromium|firefox
'use strict';
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const support = require('./support.cjs');
const web = require('./browser_support.cjs');

const { pageDir, recorder } = support.locate();
const browserName = process.argv[4];
const titleLine = 'Wobblejar prototype, 5/99';
const runAgainLine = 'Press a key or tap to run again';
const reducedMotionNote = 'Not started by itself: this system asks for reduced motion.';
const manyKeysRun = support.exactRuns.find((r) => r.name === 'more keys at one pass than the queue holds');

const asKeyList = (keys) => keys.map(({ pass, byte }) => `${pass}:0x${byte.toString(16).padStart(2, '0')}`).join(',');

// A screenshot as raw RGB, decoded by ImageMagick.
function decodeScreenshot(png, dir) {
  const file = path.join(dir, 'shot.png');
  fs.writeFileSync(file, png);
  return execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 });
}

async function main() {
  const puppeteer = web.loadPuppeteer();
  const dir = support.tempDir();
  // Frames for the page from another site (localhost is another site than 127.0.0.1).
  const frames = { '/frame.html': '<link rel="icon" href="data:,"><iframe width="600" height="400"></iframe>',
                   '/frame-allowing-fullscreen.html':
                     '<link rel="icon" href="data:,"><iframe allow="fullscreen" width="600" height="400"></iframe>' };
  const server = await support.serve(path.resolve(pageDir), { pages: frames });
  const browser = await web.launch(puppeteer, browserName, path.join(dir, 'profile'));
  // Firefox is told of a touch screen and of reduced motion by its profile, Chromium by emulation.
  let touchBrowser = null;
  const phoneBrowser = async () => {
    if (browserName !== 'firefox') return browser;
    touchBrowser ||= await web.launch(puppeteer, browserName, path.join(dir, 'touch-profile'), {
      firefoxPrefs: { 'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1, 'ui.prefersReducedMotion': 1 },
    });
    return touchBrowser;
  };
  const requests = [];
  const faults = [];
  const watch = (page) => {
    page.on('request', (request) => requests.push(request.url()));
    page.on('response', (response) => { if (response.status() >= 400) faults.push(`${response.status()} ${response.url()}`); });
    page.on('pageerror', (error) => faults.push(`script error: ${error.message}`));
  };
  const waitForLoad = (page) => support.waitFor('the page to load the module', () => page.evaluate(() =>
    document.getElementById('picture').dataset.ready || document.getElementById('picture').dataset.fault));
  const open = async (query, { on = browser, width = 1000, height = 600, viewport = {}, before } = {}) => {
    const page = await on.newPage();
    watch(page);
    await web.setViewport(page, width, height, viewport);
    if (before) await before(page);
    await page.goto(query.startsWith('file:') ? query : server.url + query);
    await waitForLoad(page);
    return page;
  };
  const state = (page) => page.evaluate(async () => ({
    passes: await wobblejar.passes(), mode: await wobblejar.mode(), now: performance.now(),
    halted: document.getElementById('picture').dataset.halted, phase: document.body.dataset.phase,
    seed: document.getElementById('picture').dataset.seed,
  }));
  const waitForPass = (page, pass, deadlineMs = 30000) =>
    support.waitFor(`pass ${pass}`, async () => (await state(page)).passes >= pass, deadlineMs);
  const waitForPhase = (page, phase) =>
    support.waitFor(`the phase '${phase}'`, async () => (await state(page)).phase === phase);
  const waitForHalt = (page, passes, what = 'the run') => support.waitFor(`${what} to halt at pass ${passes}`,
    () => page.evaluate((n) => document.getElementById('picture').dataset.halted === String(n), passes), 60000);
  const typed = (page) => page.evaluate(async () => (await wobblejar.queuedKeys()).filter((k) => k.pass > 0)
    .map((k) => k.byte));
  const textShown = (page) => page.evaluate(async () => {
    const lines = (await wobblejar.textLines()).filter((l) => l);
    const rgba = await wobblejar.pixels('text');
    const lit = [0, 1, 2].map((row) => {
      let n = 0;
      for (let i = row * 640 * 16 * 4; i < (row + 1) * 640 * 16 * 4; i += 4) if (rgba[i] === 0xaa) ++n;
      return n;
    });
    return { lines, lit, hidden: document.getElementById('text').hidden,
             pictureHidden: document.getElementById('picture').hidden };
  });

  const failed = await support.runCases([
    ['exact runs, drawn in a worker: the canvas and its indices equal the recorder\'s PNG', async () => {
      const page = await open('');
      assert.equal(await page.evaluate(() => wobblejar.where), 'worker');
      for (const run of support.exactRuns) {
        await page.goto(server.url + support.pageQuery(run));
        await waitForHalt(page, run.passes, run.name);
        web.expectSamePicture(await web.readBack(page), support.record(recorder, run, dir), run.name);
      }
      await page.close();
    }],
    ['without OffscreenCanvas the passes run on the page\'s own thread, as exactly', async () => {
      const page = await open('', { before: (p) => p.evaluateOnNewDocument(() => {
        delete HTMLCanvasElement.prototype.transferControlToOffscreen;
      }) });
      assert.equal(await page.evaluate(() => wobblejar.where), 'page');
      for (const run of [manyKeysRun, support.exactRuns.find((r) => r.name === 'screens and palettes mid-run')]) {
        await page.goto(server.url + support.pageQuery(run));
        await waitForHalt(page, run.passes, run.name);
        web.expectSamePicture(await web.readBack(page), support.record(recorder, run, dir), run.name);
      }
      await page.close();
    }],
    ['from the disk (file://) the one-file page runs, exactly', async () => {
      const page = await open(`file://${path.resolve(pageDir, 'index.html')}${support.pageQuery(manyKeysRun)}`);
      await waitForHalt(page, manyKeysRun.passes);
      web.expectSamePicture(await web.readBack(page), support.record(recorder, manyKeysRun, dir), 'from the disk');
      await page.close();
    }],
    ['the picture at 4:3, sharp, letterboxed in black', async () => {
      const page = await open('?seed=3&passes=2&rate=0&autostart=1');
      await waitForHalt(page, 2);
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
    ['scale=integer: every picture pixel the same whole number of screen pixels, letterboxed', async () => {
      const run = { seed: 8, passes: 60, keys: '1:space,1:space' };
      const rgba = web.expectedRgba(support.record(recorder, run, dir));
      // 1280 x 800 CSS pixels: 3 x 4 screen pixels a pixel, the pair nearest 4:3 that fits; on a
      // screen of two pixels to the CSS pixel 7 x 8.
      for (const { ratio, across, down } of [{ ratio: 1, across: 3, down: 4 }, { ratio: 2, across: 7, down: 8 }]) {
        const page = await open(support.pageQuery(run) + '&scale=integer', { width: 1280, height: 800,
                                                                             viewport: { deviceScaleFactor: ratio } });
        await waitForHalt(page, run.passes);
        const [width, height] = [1280 * ratio, 800 * ratio];
        const [w, h] = [320 * across, 200 * down];
        const [left, top] = [(width - w) / 2, (height - h) / 2];
        const box = await page.evaluate(() => {
          const b = document.getElementById('picture').getBoundingClientRect();
          return [b.left, b.top, b.width, b.height].map((v) => v * devicePixelRatio);
        });
        assert.deepEqual(box, [left, top, w, h], `at ${ratio} screen pixels to the CSS pixel`);
        await page.evaluate(() => document.getElementById('controls').remove());
        const shot = decodeScreenshot(await page.screenshot({ type: 'png' }), dir);
        assert.equal(shot.length, width * height * 3);
        let differing = 0;
        for (let y = 0; y < height; ++y) {
          for (let x = 0; x < width; ++x) {
            const at = 3 * (y * width + x);
            const inside = x >= left && x < left + w && y >= top && y < top + h;
            const from = inside ? 4 * (Math.floor((y - top) / down) * 320 + Math.floor((x - left) / across)) : -1;
            for (let c = 0; c < 3; ++c) if (shot[at + c] !== (inside ? rgba[from + c] : 0)) ++differing;
          }
        }
        assert.equal(differing, 0, `${differing} values of the screenshot differ from the picture in ` +
                                   `${across} x ${down} blocks at ${ratio} screen pixels to the CSS pixel`);
        await page.close();
      }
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
      await waitForHalt(page, halt);
      const rate = (last.passes - first.passes) / ((last.now - first.now) / 1000);
      console.log(`     ${rate.toFixed(2)} passes a second`);
      assert.ok(Math.abs(rate - 70) <= 2, `${rate} passes a second`);
      const queued = (await page.evaluate(() => wobblejar.queuedKeys())).filter((k) => k.pass > 0);
      // f toggles fullscreen and never reaches the animation.
      assert.deepEqual(queued.map((k) => k.byte), [0x20, 0x70, 0x20, 0x20, 0x70]);
      const expected = support.record(recorder, { seed: 77, passes: halt, keys: asKeyList(queued) }, dir);
      web.expectSamePicture(await web.readBack(page), expected, 'the replayed run');
      await page.close();
    }],
    ['the browser\'s own keys stay the browser\'s and never reach the animation; after the end every key', async () => {
      const page = await open('?seed=12&autostart=1');
      await waitForPass(page, 5);
      await page.evaluate(() => {
        window.keysSeen = [];
        window.addEventListener('keydown', (e) => keysSeen.push(`${e.key}${e.defaultPrevented ? ' prevented' : ''}`));
      });
      const chords = [['Tab'], ['F1'], ['F5'], ['F12'], ['Control', 'r'], ['Control', 'l'], ['Control', 't'],
                      ['Alt', 'ArrowLeft'], ['Control', 'Shift', 'I'], ['Meta', 'p'], ['Control', 'Alt', 'Enter']];
      for (const chord of chords) {
        for (const key of chord) await page.keyboard.down(key);
        for (const key of [...chord].reverse()) await page.keyboard.up(key);
      }
      await page.keyboard.press('p');  // the animation's: taken
      const seen = await support.waitFor('the keys', () => page.evaluate(() =>
        keysSeen.includes('p prevented') && keysSeen));
      const prevented = seen.filter((k) => k.endsWith(' prevented'));
      assert.deepEqual(prevented, ['p prevented'], seen.join(', '));
      await waitForPass(page, (await state(page)).passes + 5);
      assert.equal((await state(page)).phase, 'running');
      assert.deepEqual(await typed(page), [0x70]);
      await page.keyboard.press('Escape');
      await waitForPhase(page, 'ended');
      await page.evaluate(() => { keysSeen.length = 0; });
      await page.keyboard.press('x');
      assert.deepEqual(await support.waitFor('x', () => page.evaluate(() => keysSeen.length && keysSeen)), ['x']);
      await page.close();
    }],
    ['the end: the title line, how to run again; a key or a tap starts a new run, with a new seed', async () => {
      const page = await open('?autostart=1');
      await waitForPass(page, 5);
      const firstSeed = (await state(page)).seed;
      assert.match(firstSeed, /^\d+$/);
      await page.keyboard.press('Escape');
      await waitForPhase(page, 'ended');
      const shown = await support.waitFor('the end\'s text drawn', async () => {
        const s = await textShown(page);
        return s.lit[1] > 200 && s;
      });
      assert.deepEqual(shown.lines, [titleLine, runAgainLine]);
      assert.equal(shown.hidden, false);
      assert.equal(shown.pictureHidden, true);
      assert.ok(shown.lit[0] > 200 && shown.lit[2] === 0, `light grey pixels by row: ${shown.lit}`);
      await page.keyboard.press('a');
      await waitForPhase(page, 'running');
      await waitForPass(page, 3);
      assert.equal((await state(page)).mode, 'graphics');
      const secondSeed = (await state(page)).seed;
      assert.notEqual(secondSeed, firstSeed);
      await page.keyboard.press('Escape');
      await waitForPhase(page, 'ended');
      await page.touchscreen.tap(500, 300);
      await waitForPhase(page, 'running');
      assert.notEqual((await state(page)).seed, secondSeed);
      await page.close();
      // A seed given is kept.
      const seeded = await open('?seed=21&autostart=1');
      await waitForPass(seeded, 3);
      await seeded.keyboard.press('Escape');
      await waitForPhase(seeded, 'ended');
      await seeded.mouse.click(500, 300);
      await waitForPhase(seeded, 'running');
      assert.equal((await state(seeded)).seed, '21');
      await seeded.close();
    }],
    ['touch: a tap types SPACE, a long press p, two quick taps two SPACEs, a swipe nothing', async () => {
      const page = await open('?seed=9&autostart=1');
      await waitForPass(page, 5);
      await page.touchscreen.tap(500, 300);
      await support.waitFor('the tap', async () => (await typed(page)).length === 1);
      await page.touchscreen.touchStart(500, 300);
      await support.waitFor('the long press', async () => (await typed(page)).length === 2);
      await page.touchscreen.touchEnd();
      await page.touchscreen.tap(400, 300);
      await page.touchscreen.tap(400, 300);
      await support.waitFor('two taps', async () => (await typed(page)).length === 4);
      await page.touchscreen.touchStart(300, 300);
      await page.touchscreen.touchMove(600, 320);
      await page.touchscreen.touchEnd();
      await page.touchscreen.tap(450, 300);  // a mark after the swipe
      await support.waitFor('the tap after the swipe', async () => (await typed(page)).length >= 5);
      await waitForPass(page, (await state(page)).passes + 5);
      assert.deepEqual(await typed(page), [0x20, 0x70, 0x20, 0x20, 0x20]);
      assert.equal(await page.evaluate(() => document.fullscreenElement), null, 'two taps are not a double-click');
      await page.close();
    }],
    ['on a touch screen the help says to tap and long press, legibly, and the buttons are 44 px', async () => {
      const on = await phoneBrowser();
      // Firefox's profile says the pointer is coarse; its touch emulation is newer than Debian 12's ESR.
      const phone = browserName === 'chromium' ? { isMobile: true, hasTouch: true } : {};
      const page = await open('?seed=2', { on, width: 390, height: 844, viewport: phone });
      await waitForPhase(page, 'waiting');
      const help = await page.evaluate(() => {
        const element = document.getElementById('touch-help');
        const box = element.getBoundingClientRect();
        return { width: innerWidth, text: element.textContent, shown: !element.hidden && box.height > 0,
                 size: parseFloat(getComputedStyle(element).fontSize), coarse: matchMedia('(pointer: coarse)').matches,
                 buttons: [...document.querySelectorAll('.control')].map((b) => {
                   const r = b.getBoundingClientRect();
                   return [r.width, r.height];
                 }) };
      });
      assert.equal(help.width, 390);
      assert.ok(help.coarse, 'the browser reports a coarse pointer');
      assert.ok(help.shown, 'the help is shown');
      assert.match(help.text, /tap/i);
      assert.match(help.text, /long press/i);
      assert.ok(help.size >= 16, `the help is ${help.size} px`);
      for (const [w, h] of help.buttons) assert.ok(w >= 44 && h >= 44, `a button of ${w} x ${h}`);
      await page.touchscreen.tap(200, 400);
      await waitForPhase(page, 'running');
      assert.equal(await page.evaluate(() => document.getElementById('touch-help').hidden), true);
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
      assert.deepEqual(await typed(page), []);
      await page.close();
    }],
    ['the fullscreen button is drawn, in view, and hidden where fullscreen cannot work', async () => {
      const page = await open('?seed=4');
      const look = await page.evaluate(() => {
        const button = document.getElementById('fullscreen');
        const r = button.getBoundingClientRect();
        return { box: [r.left, r.top, r.width, r.height], opacity: Number(getComputedStyle(button).opacity) };
      });
      assert.ok(look.box[2] >= 44 && look.box[3] >= 44 && look.opacity >= 0.7, JSON.stringify(look));
      const shot = decodeScreenshot(await page.screenshot({ type: 'png', clip: {
        x: look.box[0], y: look.box[1], width: look.box[2], height: look.box[3] } }), dir);
      let bright = 0;
      for (let i = 0; i < shot.length; i += 3) if (shot[i] > 150 && shot[i + 1] > 150 && shot[i + 2] > 150) ++bright;
      assert.ok(bright > 60, `${bright} light pixels in the button`);
      await page.close();
      // In a frame from another site fullscreen is the frame's only when the frame allows it.
      for (const [outerPage, hidden] of [['frame.html', true], ['frame-allowing-fullscreen.html', false]]) {
        const outer = await browser.newPage();
        watch(outer);
        await outer.goto(server.url.replace('127.0.0.1', 'localhost') + outerPage);
        const inner = server.url + '?seed=4';
        await outer.evaluate((src) => { document.querySelector('iframe').src = src; }, inner);
        const frame = await support.waitFor('the frame', async () => {
          const f = outer.frames().find((fr) => fr.url().startsWith(inner));
          const ready = f && await f.evaluate(() => !!document.getElementById('picture')?.dataset.ready)
            .catch(() => false);  // still on its way in
          return ready && f;
        });
        assert.equal(await frame.evaluate(() => document.getElementById('fullscreen').hidden), hidden, outerPage);
        await outer.close();
      }
    }],
    ['a link for every run: data-seed, also the clock\'s, and the share button copies a URL that gives it again', async () => {
      const page = await open('?passes=150&rate=0&autostart=1');
      await waitForHalt(page, 150);
      const seed = (await state(page)).seed;
      assert.match(seed, /^\d+$/);
      assert.equal(await page.evaluate(() => document.getElementById('text').dataset.seed), seed);
      let search;
      const context = browser.defaultBrowserContext();
      if (browserName === 'chromium') {
        await context.overridePermissions(server.url.slice(0, -1), ['clipboard-read', 'clipboard-write']);
      }
      try {
        await page.click('#share');
        const link = await support.waitFor('the link', () => page.evaluate(() =>
          document.getElementById('share').dataset.copied));
        const url = new URL(link);
        assert.equal(url.searchParams.get('seed'), seed);
        assert.equal(url.searchParams.get('autostart'), '1');
        assert.equal(await page.evaluate(() => document.getElementById('status').textContent),
                     'Link to this run copied');
        if (browserName === 'chromium') assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
        search = url.search;
      } finally {
        if (browserName === 'chromium') await context.clearPermissionOverrides();  // they deny all else meanwhile
      }
      const first = await web.readBack(page);
      const again = await open(search);
      await waitForHalt(again, 150);
      const second = await web.readBack(again);
      assert.equal(second.indices, first.indices, 'the link gives the same picture');
      assert.deepEqual(second.palette, first.palette);
      await page.close();
      await again.close();
    }],
    ['reduced motion: no autostart, the text screen says why, a key still starts it', async () => {
      const on = await phoneBrowser();
      const page = await open('?seed=6&autostart=1', { on, before: browserName === 'chromium' && ((p) =>
        p.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }])) });
      await support.waitFor('thirty frames', () => page.evaluate(async () => (await wobblejar.stats()).frames >= 30));
      const shown = await support.waitFor('the note drawn', async () => {
        const s = await textShown(page);
        return s.lines.includes(reducedMotionNote) && s.lit[2] > 100 && s;
      });
      assert.ok(shown.lines.includes('Press a key to start...'), shown.lines.join('\n'));
      assert.equal((await state(page)).phase, 'waiting');
      await page.keyboard.press('Enter');
      await waitForPass(page, 5);
      await page.close();
    }],
    ['a screen wake lock while the run goes on, taken again when the page shows again', async () => {
      const page = await open('?seed=13&autostart=1');
      await page.bringToFront();
      const lock = () => page.evaluate(() => document.body.dataset.wakeLock);
      await support.waitFor('the wake lock', async () => (await lock()) === 'held').catch(async (error) => {
        throw new Error(`${error.message}: ${await lock()}`);
      });
      const other = await browser.newPage();
      await other.bringToFront();
      await support.waitFor('the lock let go while hidden', async () => (await lock()) === 'released');
      await page.bringToFront();
      await support.waitFor('the lock again', async () => (await lock()) === 'held');
      await other.close();
      await page.keyboard.press('Escape');
      await support.waitFor('the lock let go at the end', async () => (await lock()) === 'released');
      await page.close();
    }],
    ['the icon, the manifest and the service worker: the page installs and runs offline after a visit', async () => {
      const page = await open('?seed=1');
      const icon = await page.evaluate(async () => {
        const response = await fetch(document.querySelector('link[rel=icon]').href);
        return [response.status, response.headers.get('content-type')];
      });
      assert.deepEqual(icon, [200, 'image/png']);
      const manifest = await page.evaluate(async () => {
        const link = document.querySelector('link[rel=manifest]');
        const m = await (await fetch(link.href)).json();
        return { name: m.name, display: m.display, icons: m.icons.map((i) => i.sizes) };
      });
      assert.deepEqual(manifest, { name: 'Wobblejar', display: 'fullscreen', icons: ['48x48', '128x128', '256x256'] });
      await page.close();
      // Its own server, which then goes away.
      const own = await support.serve(path.resolve(pageDir));
      const visit = await browser.newPage();
      await visit.goto(own.url + '?seed=1');
      await support.waitFor('the service worker', () => visit.evaluate(async () =>
        (await navigator.serviceWorker.ready) && navigator.serviceWorker.controller !== null));
      if (browserName === 'chromium') {  // Firefox on the desktop installs no pages
        const cdp = await visit.createCDPSession();
        assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
        await cdp.detach();
      }
      await own.close();
      await visit.goto(own.url + '?seed=5&passes=20&rate=0&autostart=1');
      await waitForHalt(visit, 20, 'the run offline');
      await visit.close();
    }],
    ['nothing failed to load, and no request left the page\'s own server', async () => {
      assert.ok(requests.length > 0);
      assert.deepEqual(faults, []);
      const own = (url) => url.startsWith('http://127.0.0.1:') || url.startsWith('http://localhost:') ||
                           url.startsWith('file:') || url.startsWith('blob:') || url.startsWith('data:');
      assert.deepEqual(requests.filter((url) => !own(url)), []);
    }],
  ]);
  await browser.close();
  if (touchBrowser) await touchBrowser.close();
  await server.close();
  fs.rmSync(dir, { recursive: true, force: true });
  process.exit(failed ? 1 : 0);
}

main().catch((error) => { console.error(error); process.exit(1); });
