// Drives the stack player (play.html of a site) in headless Chromium for the
// tests and the benchmarks, and prints what it saw as one JSON object.
//
//   node drive.js PLAYHTML STEPS.json
//
// STEPS is a list; each step is an object with one action:
//   {"open": CARD}              load the page at #card=CARD, wait until it drew
//   {"click": [X, Y]}           a click at card pixel X, Y, then wait until it settled
//   {"key": "a"}                a key press (Playwright's names: "Enter", "Tab", ...)
//   {"type": "text"}            text typed into what has the focus
//   {"settle": MS}              wait until the scripts rest, at most MS
//   {"until": "EXPR", "ms": MS} wait until a JavaScript expression is true in the page
//   {"canvas": FILE}            the canvas's pixels (getImageData) as raw RGBA into FILE
//   {"cards": DIR}              every card's first drawing, DIR/card-N.png (the loop paused)
//   {"crawl": STEPS}            hc_crawl(STEPS), the text into the answer
//   {"eval": "EXPR"}            a JavaScript expression's value in the page
//   {"screenshot": FILE}        a PNG of the page
//   {"time": "click", "at": [X, Y]}  milliseconds from a click to the next drawing
//   {"load": FILE}              any page of the site's folder, until loaded with its fonts
//   {"viewport": [W, H]}        the window's size from then on
// The answer: {"console": [...], "errors": [...], "dialogs": [...], "results": [...]};
// exit 0 when every step ran, 1 when one failed (its message in "failure").
"use strict";
const fs = require("fs");
const path = require("path");
const { pathToFileURL } = require("url");
const { chromium } = require("playwright-core");

function findchromium() {
  if (process.env.HC_CHROMIUM) return process.env.HC_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const p = path.join(dir, name);
      try { fs.accessSync(p, fs.constants.X_OK); return p; } catch (e) { /* next */ }
    }
  }
  return null;
}

// Waits until the engine rests after what was done at frame `from`: two
// frames ticked since, and four in a row with nothing to run since the last
// click or key (or a dialog up).
async function settle(page, ms, from) {
  await page.waitForFunction((from) => {
    const s = window.hcPlayer && window.hcPlayer.state;
    return s && s.frames >= from + 2 && (s.idle >= 4 || s.dialog);
  }, from, { timeout: ms, polling: "raf" }).catch(() => {});
}

const frames = (page) => page.evaluate(() => window.hcPlayer.state.frames);

async function pagepoint(page, x, y) {
  return page.evaluate(([x, y]) => {
    const c = document.getElementById("hc-card");
    const r = c.getBoundingClientRect();
    return [r.left + (x + 0.5) * r.width / c.width, r.top + (y + 0.5) * r.height / c.height];
  }, [x, y]);
}

async function click(page, x, y) {
  const [px, py] = await pagepoint(page, x, y);
  await page.mouse.move(px, py);
  await page.mouse.down();
  await page.mouse.up();
}

async function main() {
  const [html, stepsfile] = process.argv.slice(2);
  const steps = JSON.parse(fs.readFileSync(stepsfile, "utf8"));
  const exe = findchromium();
  if (!exe) throw new Error("no chromium on PATH");
  const answer = { console: [], errors: [], dialogs: [], results: [] };
  const browser = await chromium.launch({
    executablePath: exe,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--no-first-run",
           "--autoplay-policy=no-user-gesture-required"]
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1100, height: 800 } });
    page.on("console", (m) => answer.console.push(m.type() + ": " + m.text()));
    page.on("pageerror", (e) => answer.errors.push(String(e && e.message || e)));
    page.on("dialog", (d) => { answer.dialogs.push(d.type() + ": " + d.message()); d.dismiss().catch(() => {}); });
    // Nothing may be fetched from outside the site's folder.
    const folder = "file://" + path.dirname(path.resolve(html)) + "/";
    answer.outside = [];
    page.on("request", (r) => { if (!/^(data|about):/.test(r.url()) && !r.url().startsWith(folder)) answer.outside.push(r.url()); });
    const url = "file://" + path.resolve(html);
    for (const step of steps) {
      let result = null;
      if ("open" in step) {
        const t0 = Date.now();
        // A page of its own each time, never a jump within the one shown.
        await page.goto("about:blank");
        await page.goto(url + "#card=" + step.open);
        await page.waitForFunction(() => {
          const r = document.getElementById("hc-player");
          return r && r.dataset.state !== "loading" && (r.dataset.state === "failed" || Number(r.dataset.drawn) > 0);
        }, null, { timeout: 60000, polling: 10 });
        result = await page.evaluate(() => ({
          state: document.getElementById("hc-player").dataset.state,
          firstdraw: window.hcPlayer.state.firstdraw
        }));
        result.ms = Date.now() - t0;
      } else if ("click" in step) {
        const from = await frames(page);
        await click(page, step.click[0], step.click[1]);
        await settle(page, step.ms || 3000, from);
      } else if ("key" in step) {
        const from = await frames(page);
        await page.keyboard.press(step.key);
        await settle(page, step.ms || 3000, from);
      } else if ("type" in step) {
        await page.keyboard.type(step.type);
      } else if ("settle" in step) {
        await settle(page, step.settle, await frames(page));
      } else if ("until" in step) {
        await page.waitForFunction(step.until, null, { timeout: step.ms || 5000, polling: "raf" });
      } else if ("canvas" in step) {
        const b64 = await page.evaluate(() => {
          const c = document.getElementById("hc-card");
          const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
          let s = "";
          for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
          return btoa(s);
        });
        fs.writeFileSync(step.canvas, Buffer.from(b64, "base64"));
      } else if ("cards" in step) {
        // A few round trips of PNGs rather than one of raw pixels a card.
        result = await page.evaluate(() => window.hcPlayer.cards());
        for (let from = 0; from < result; from += 64) {
          const urls = await page.evaluate(([from, n]) => window.hcPlayer.cardpngs(from, n), [from, 64]);
          if (urls.length !== Math.min(64, result - from)) throw new Error("cards from " + from + ": " + urls.length + " drawings");
          urls.forEach((u, k) => {
            const head = "data:image/png;base64,";
            if (!u.startsWith(head)) throw new Error("card " + (from + k) + ": the canvas gave no PNG");
            fs.writeFileSync(path.join(step.cards, "card-" + (from + k) + ".png"), Buffer.from(u.slice(head.length), "base64"));
          });
        }
      } else if ("crawl" in step) {
        result = await page.evaluate((n) => window.hcPlayer.call("crawl", n), step.crawl);
      } else if ("eval" in step) {
        result = await page.evaluate(step.eval);
      } else if ("load" in step) {
        await page.goto(pathToFileURL(path.resolve(step.load)).href, { waitUntil: "load" });
        await page.evaluate(() => document.fonts.ready.then(() => 0));
      } else if ("viewport" in step) {
        await page.setViewportSize({ width: step.viewport[0], height: step.viewport[1] });
      } else if ("screenshot" in step) {
        await page.screenshot({ path: step.screenshot });
      } else if ("time" in step) {
        const before = await page.evaluate(() => Number(document.getElementById("hc-player").dataset.drawn));
        const [px, py] = await pagepoint(page, step.at[0], step.at[1]);
        await page.mouse.move(px, py);
        const t0 = await page.evaluate(() => performance.now());
        await page.mouse.down();
        await page.mouse.up();
        const t1 = await page.waitForFunction((b) => {
          const r = document.getElementById("hc-player");
          return Number(r.dataset.drawn) > b && window.hcPlayer.state.lastdraw;
        }, before, { timeout: 10000, polling: "raf" });
        result = (await t1.jsonValue()) - t0;
      } else {
        throw new Error("unknown step " + JSON.stringify(step));
      }
      answer.results.push(result);
    }
    answer.elements = await page.evaluate(() => Array.from(document.querySelectorAll("*")).map((e) => e.tagName.toLowerCase()));
  } catch (e) {
    answer.failure = String(e && e.stack || e);
  } finally {
    await browser.close();
  }
  // Exit once all of it is out: a pipe takes it a piece at a time.
  process.stdout.write(JSON.stringify(answer) + "\n", () => process.exit(answer.failure ? 1 : 0));
}

main().catch((e) => { process.stderr.write(String(e && e.stack || e) + "\n"); process.exit(1); });
