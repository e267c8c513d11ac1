// The page's speed (figures in docs/speed.md): passes a second of the WebAssembly module under node
// and in each browser, unpaced, by screen; and at 70 passes a second how busy the page keeps the
// browser's main thread, as the browser counts it (every task, not only the page's script): in
// Chromium the DevTools protocol's TaskDuration, and in both browsers the CPU time the system
// gives the page's main thread and its worker's thread (/proc/PID/task/TID/stat), beside the
// page's own timing of its work. With the passes in a worker (the page's way where the browser
// has OffscreenCanvas) and on the main thread (its fallback).
//   make web test; NODE_PATH=build/web-tests/node_modules node bench/page_speed.cjs build . [seconds]
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const support = require('../tests/web/support.cjs');

const { pageDir } = support.locate();
const seconds = Number(process.argv[4] || 10);
const screenKeys = (screen) => Array.from({ length: screen }, () => '1:space').join(',');
const unpacedPasses = 20000;
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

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

// The processes below pid, by /proc.
function descendants(pid) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch { /* gone meanwhile */ }
  }
  const found = [];
  const walk = (p) => (children.get(p) || []).forEach((c) => { found.push(c); walk(c); });
  walk(pid);
  return found;
}

// CPU seconds of every thread of the browser's page processes: { 'pid/tid name': seconds }.
function threadTimes(browserPid) {
  const times = {};
  for (const pid of descendants(browserPid)) {
    let cmdline;
    try { cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch { continue; }
    if (!cmdline.includes('--type=renderer') && !cmdline.includes('-contentproc')) continue;
    let tids;
    try { tids = fs.readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const tid of tids) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        times[`${pid}/${tid} ${name}`] = (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
      } catch { /* gone meanwhile */ }
    }
  }
  return times;
}

// The busiest main thread (tid = pid) and the busiest other thread over the interval, in % of one core.
function busiest(before, after, wallSeconds) {
  let main = 0, other = { share: 0, name: '' };
  for (const [key, end] of Object.entries(after)) {
    const share = 100 * (end - (before[key] || 0)) / wallSeconds;
    const [pid, tid] = key.split(' ')[0].split('/');
    if (pid === tid) main = Math.max(main, share);
    else if (share > other.share) other = { share, name: key.slice(key.indexOf(' ') + 1) };
  }
  return { main, other };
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
  const cdp = name === 'chromium' ? await page.createCDPSession() : null;
  if (cdp) await cdp.send('Performance.enable');
  const taskSeconds = async () => {
    if (!cdp) return null;
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const withoutWorker = () => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; };
  for (const where of ['worker', 'page']) {
    const script = where === 'page' ? await page.evaluateOnNewDocument(withoutWorker) : null;
    for (const screen of [0, 2]) {
      await page.goto(server.url + `?seed=1234&autostart=1` + (screen ? `&keys=${screenKeys(screen)}` : ''));
      await support.waitFor('passes', () => page.evaluate(async () => window.wobblejar && await wobblejar.passes() > 70));
      if (!(await page.evaluate(() => crossOriginIsolated))) console.log('(not cross-origin isolated: coarse timer)');
      await page.evaluate(() => wobblejar.resetStats());
      const p0 = await page.evaluate(() => wobblejar.passes());
      const tasks0 = await taskSeconds();
      const threads0 = threadTimes(browser.process().pid);
      const wall0 = performance.now();
      await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
      const tasks1 = await taskSeconds();
      const threads1 = threadTimes(browser.process().pid);
      const wallSeconds = (performance.now() - wall0) / 1000;
      const s = await page.evaluate(async () => ({ ...(await wobblejar.stats()), passes: await wobblejar.passes(),
                                                   where: wobblejar.where }));
      const elapsed = s.nowMs - s.sinceMs;
      const threads = busiest(threads0, threads1, wallSeconds);
      const counted = tasks0 === null ? '' : `CDP TaskDuration ${(100 * (tasks1 - tasks0) / wallSeconds).toFixed(2)} %, `;
      console.log(`${name.padEnd(8)} screen ${screen} at 70 passes/s, passes in the ${s.where}: main thread ${counted}` +
                  `system CPU ${threads.main.toFixed(2)} %; busiest other thread (${threads.other.name}) ` +
                  `${threads.other.share.toFixed(2)} %; the page's own timing ${(100 * s.busyMs / elapsed).toFixed(2)} % ` +
                  `(${(s.busyMs / s.frames).toFixed(3)} ms a frame, ${(s.frames / elapsed * 1000).toFixed(1)} frames/s, ` +
                  `${((s.passes - p0) / elapsed * 1000).toFixed(1)} passes/s; a frame's passes ` +
                  `${(s.passMs / s.frames).toFixed(3)} ms, drawing ${(s.drawMs / s.frames).toFixed(3)} ms, ` +
                  `canvas ${(s.showMs / s.frames).toFixed(3)} ms)`);
    }
    if (script) await page.removeScriptToEvaluateOnNewDocument(script.identifier);
  }
  await browser.close();
  await server.close();
  fs.rmSync(dir, { recursive: true, force: true });
}

(async () => {
  await underNode();
  const puppeteer = require('puppeteer-core');
  for (const name of ['chromium', 'firefox']) await inBrowser(puppeteer, name);
})().catch((error) => { console.error(error); process.exit(1); });
