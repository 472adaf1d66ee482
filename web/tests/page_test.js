// The engine file in Node.js against the native programs, on the player's
// test stack: card 1 drawn to the same RGBA as the native player draws it
// (its text from the strikes the native faces were recorded in),
// a click on a "go next" button moves to card 2, an endless loop leaves
// hc_tick answering within its budget, and hc_crawl prints what
// `stackrun --crawl --json` prints.
//   node page_test.js HCPLAY.JS PAGEFIXTURE STACKRUN FOLDER
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const [enginefile, pagefixture, stackrun, folder] = process.argv.slice(2);
fs.mkdirSync(folder, { recursive: true });
execFileSync(pagefixture, [folder]);
const stackfile = path.join(folder, 'fixture.stak');
const stack = fs.readFileSync(stackfile);
const native = fs.readFileSync(path.join(folder, 'card1.rgba'));
const strikes = fs.readFileSync(path.join(folder, 'fixture.strikes'));

let passed = 0, failed = 0;
function check(name, f) {
  try {
    f();
    ++passed;
    console.log('ok ' + name);
  } catch (e) {
    ++failed;
    console.log('FAILED ' + name + ': ' + e.message);
  }
}

require(path.resolve(enginefile))().then((M) => {
  const json = (p) => JSON.parse(M.UTF8ToString(p));
  const copy = (bytes) => {
    const p = M._malloc(bytes.length);
    M.HEAPU8.set(bytes, p);
    return p;
  };
  const at = copy(stack), strikesat = copy(strikes);
  const open = M.cwrap('hc_open', 'number',
                       ['number', 'number', 'number', 'number', 'number', 'number', 'string']);
  const settle = () => {
    let st = 1;
    for (let t = 0; t < 50 && st === 1; ++t) st = M._hc_tick(t, 1000);
    return st;
  };

  check('opens the stack', () => {
    assert.strictEqual(open(at, stack.length, 0, 0, strikesat, strikes.length, 'fixture.stak'), 0);
    assert.deepStrictEqual(json(M._hc_problems()), []);
    assert.strictEqual(M._hc_width(), 512);
    assert.strictEqual(M._hc_height(), 342);
  });
  check('card 1 has the native pixels, its text drawn from the strikes', () => {
    M._hc_start(0);
    assert.strictEqual(settle(), 0);
    assert.strictEqual(M._hc_redraw(), 1);
    const size = M._hc_width() * M._hc_height() * 4;
    const page = Buffer.from(M.HEAPU8.subarray(M._hc_pixels(), M._hc_pixels() + size));
    assert.strictEqual(page.length, native.length);
    assert.ok(page.equals(native), 'the RGBA differs');
    assert.strictEqual(M._hc_redraw(), 0);
  });
  check('a click on "go next" goes to card 2', () => {
    M._hc_mouse(1, 20, 20);
    M._hc_mouse(2, 20, 20);
    assert.strictEqual(settle(), 0);
    assert.strictEqual(M._hc_card(), 1);
    const kinds = json(M._hc_events()).map((e) => e.kind + ' ' + e.detail);
    assert.ok(kinds.includes('go card id 3002'), kinds.join(', '));
    assert.strictEqual(M._hc_redraw(), 1);
  });
  check('an endless loop leaves hc_tick answering', () => {
    M._hc_start(0);
    settle();
    M._hc_mouse(1, 20, 60);
    M._hc_mouse(2, 20, 60);
    for (let t = 100; t < 110; ++t) assert.strictEqual(M._hc_tick(t, 2000), 1);
    // The page goes on: another start ends the loop and opens card 1.
    M._hc_start(0);
    assert.strictEqual(settle(), 0);
    assert.strictEqual(M._hc_card(), 0);
  });
  check('hc_crawl prints what stackrun --crawl prints', () => {
    const want = execFileSync(stackrun, ['--crawl', '--json', '--steps', '3000', 'fixture.stak'],
                              { cwd: folder }).toString();
    assert.ok(want.length > 0);
    assert.strictEqual(M.UTF8ToString(M._hc_crawl(3000)), want);
  });
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
});
