// The page's WebAssembly module under node, without a browser: the core's golden runs, the exact
// runs against the recorder, the keys parameter's syntax, and the steps' key and halt rules.
'use strict';
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const support = require('./support.cjs');

const { pageDir, sourceDir, recorder } = support.locate();

async function main() {
  const { loader, keys, bytes } = await support.loadModule(pageDir);
  const { Phase } = loader;
  const run = await loader.loadWobblejar(bytes);

  // Animation frames until the run is no longer running: unpaced, one frame runs passes for a
  // budget of time only, which a busy machine may spend before the halt pass.
  const frameUntilStopped = () => {
    let phase;
    for (let frames = 0; (phase = run.animationFrame(0)) === Phase.running;) {
      assert.ok(++frames < 100000, 'the run never stopped');
    }
    return phase;
  };

  // Runs to the halt pass, unpaced, with the start key typed.
  const runToHalt = (seed, haltPass, script = []) => {
    run.start({ seed, rate: 0, haltPass });
    for (const [pass, byte] of script) run.scriptKey(pass, byte);
    run.typeKey(0x0d);
    let phase;
    for (let frames = 0; (phase = run.animationFrame(0)) === Phase.running || phase === Phase.waitingForStart;) {
      assert.ok(++frames < 100000, 'the run never halted');
    }
    assert.equal(phase, Phase.halted);
    assert.equal(run.passes(), haltPass);
  };

  const dir = support.tempDir();
  const failed = await support.runCases([
    ['golden runs of the core, digest by digest', () => {
      const script = support.goldenKeys.flatMap(([pass, bytesAt]) => bytesAt.map((b) => [pass, b]));
      for (const { pass, digest } of support.goldenDigests(sourceDir)) {
        runToHalt(1234, pass, script);
        assert.equal(support.digestDisplay(run.picture(), run.palette()), digest, `digest at pass ${pass}`);
      }
    }],
    ['exact runs against the recorder: indices and palette', () => {
      for (const r of support.exactRuns) {
        const expected = support.record(recorder, r, dir);
        runToHalt(r.seed, r.passes, r.keys ? keys.parseKeyList(r.keys).map((k) => [k.pass, k.byte]) : []);
        assert.deepEqual(run.picture(), expected.indices, `${r.name}: picture`);
        assert.deepEqual(Uint8Array.from(run.palette(), support.widen), expected.palette, `${r.name}: palette`);
      }
    }],
    ['a new palette every pass on a pulsing screen: the maths library agrees with glibc\'s', () => {
      const keysText = '1:space,' + Array.from({ length: 200 }, (_, i) => `${i + 1}:p`).join(',');
      const series = path.join(dir, 'series-%03d.png');
      execFileSync(recorder, ['--seed', '31', '--passes', '200', '--keys', keysText, '--from', '10', '--every', '10',
                              series], { stdio: 'pipe' });
      const script = keys.parseKeyList(keysText).map((k) => [k.pass, k.byte]);
      for (let pass = 10; pass <= 200; pass += 10) {
        const expected = support.readIndexedPng(fs.readFileSync(series.replace('%03d', String(pass).padStart(3, '0'))));
        runToHalt(31, pass, script);
        assert.deepEqual(run.picture(), expected.indices, `picture at pass ${pass}`);
        assert.deepEqual(Uint8Array.from(run.palette(), support.widen), expected.palette, `palette at pass ${pass}`);
      }
    }],
    ['keys parameter: the table of lists the recorder is held to (tests/shell/key_lists.txt)', () => {
      const table = fs.readFileSync(path.join(sourceDir, 'tests/shell/key_lists.txt'), 'utf8').split('\n')
        .filter((line) => line && !line.startsWith('#')).map((line) => line.split('\t'));
      assert.ok(table.length > 10);
      const hex = (byte) => byte.toString(16).padStart(2, '0');
      for (const [list, expected] of table) {
        let got;
        try {
          got = keys.parseKeyList(list).map((k) => `${k.pass}:${hex(k.byte)}`).join(' ');
        } catch (error) {
          got = `! ${error.message.replace(/^keys: /, '')}`;
        }
        assert.equal(got, expected, `keys '${list}'`);
      }
    }],
    ['URL parameters: defaults, values, faults named', () => {
      assert.deepEqual(keys.parseParameters(''), { seed: null, rate: 70, autostart: false, keys: [], haltPass: 0,
                                                  scale: 'fit' });
      assert.deepEqual(keys.parseParameters('?seed=4294967295&rate=0&autostart=1&passes=3&keys=2:p&scale=integer'),
                       { seed: 4294967295, rate: 0, autostart: true, keys: [{ pass: 2, byte: 0x70 }], haltPass: 3,
                         scale: 'integer' });
      assert.equal(keys.parseParameters('?keys=8:p&passes=8').haltPass, 8);
      assert.deepEqual(keys.parseParameters('?seed=&rate=&autostart=0&scale='),
                       { seed: null, rate: 70, autostart: false, keys: [], haltPass: 0, scale: 'fit' });
      for (const [query, fault] of [['?seed=4294967296', /^seed: /], ['?rate=10001', /^rate: /],
                                    ['?rate=fast', /^rate: /], ['?autostart=yes', /^autostart: /],
                                    ['?passes=0', /^passes: /], ['?keys=1:', /^keys: /],
                                    ['?scale=2', /^scale: '2' is not fit or integer$/],
                                    ['?keys=3:p,9:p&passes=8', /^keys: pass 9 is beyond the last pass, 8$/]]) {
        assert.throws(() => keys.parseParameters(query), { message: fault }, query);
      }
    }],
    ['keys entered after set-up are noted with their pass; those a full queue has no room for wait', () => {
      run.start({ seed: 3, rate: 0, haltPass: 50 });
      run.scriptKey(10, 0x20);
      run.typeKey(0x0d);
      assert.equal(frameUntilStopped(), Phase.halted);
      assert.deepEqual(run.queuedKeys(), [{ pass: 0, byte: 0x0d }, { pass: 10, byte: 0x20 }]);
      run.start({ seed: 3, rate: 0, haltPass: 20 });
      run.typeKey(0x0d);
      for (let i = 0; i < 70; ++i) run.typeKey(0x20);
      frameUntilStopped();
      // The start key and 63 SPACEs fill the queue; the program reads one a pass, and each pass
      // one more of the seven left over takes the room made.
      const entered = run.queuedKeys();
      assert.equal(entered.length, 71);
      assert.ok(entered.slice(0, 64).every((k) => k.pass === 0), 'the first 64 before pass 1');
      assert.deepEqual(entered.slice(64).map((k) => k.pass), [1, 2, 3, 4, 5, 6, 7]);
    }],
    ['start key: zero bytes do not start; Esc shows the title line and how to run again', () => {
      run.start({ seed: 5, rate: 0 });
      run.typeKey(0);
      assert.equal(run.animationFrame(0), Phase.waitingForStart);
      assert.equal(run.mode(), 'text');
      assert.ok(run.textLines().includes('Press a key to start...'));
      run.keyDown('Enter');
      assert.equal(run.animationFrame(0), Phase.running);
      assert.equal(run.mode(), 'graphics');
      assert.deepEqual(run.keyDown('Escape'), { typed: true, toggleFullscreen: false });
      assert.equal(run.animationFrame(0), Phase.ended);
      assert.equal(run.mode(), 'text');
      assert.deepEqual(run.textLines().filter((l) => l), ['Wobblejar prototype, 5/99', 'Press a key or tap to run again']);
    }],
    ['paced: 70 passes a second of steady time, a stall restarts the schedule', () => {
      run.start({ seed: 5, rate: 70 });
      run.typeKey(0x0d);
      run.animationFrame(1000);  // the start key, and the first pass
      assert.equal(run.passes(), 1);
      for (let frame = 1; frame <= 60; ++frame) run.animationFrame(1000 + frame * 1000 / 60);  // 60 Hz frames
      assert.equal(run.passes(), 71);
      run.animationFrame(60000);  // a minute hidden: one pass, not four thousand
      assert.equal(run.passes(), 72);
    }],
  ]);
  fs.rmSync(dir, { recursive: true, force: true });
  process.exit(failed ? 1 : 0);
}

main().catch((error) => { console.error(error); process.exit(1); });
