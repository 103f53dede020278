// The page's figures in headless Chromium: its size, page open to first frame, and key to
// painted frame. Not a test: it measures and prints, and fails only if the page does not run.
//
//   make web && (cd tests/web && npm ci) && node bench/web_page.mjs [--runs 20] [--keys 400]
//
// Uses the browser tests' puppeteer-core and the installed Chromium (QX_CHROMIUM, else chromium
// on PATH, else /usr/bin/chromium); QX_PAGE names the page (build-web/qxedit.html).
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const puppeteer = createRequire(path.join(root, "tests/web/package.json"))("puppeteer-core");
const pagePath = path.resolve(process.env.QX_PAGE || path.join(root, "build-web/qxedit.html"));

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}
const runs = option("--runs", 20);
const keys = option("--keys", 400);

function chromium() {
  if (process.env.QX_CHROMIUM) return process.env.QX_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":"))
    if (fs.existsSync(path.join(dir, "chromium"))) return path.join(dir, "chromium");
  return "/usr/bin/chromium";
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
const ms = (value) => `${value.toFixed(2)} ms`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qxedit-bench-"));
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args,
                                         ignoreDefaultArgs: ["--headless=new"] });
try {
  // Open to first frame: from the navigation's start to the first frame in the screen element,
  // in a fresh tab each time (the file is in the system's cache after the first run).
  const firstFrames = [];
  for (let run = 0; run < runs; ++run) {
    const page = await browser.newPage();
    await page.goto("file://" + pagePath);
    await page.waitForFunction(() => window.qxWaitingForKey === true);
    firstFrames.push(await page.evaluate(() => window.qxFirstFrameAt));
    await page.close();
  }

  // Key to painted frame: a keydown dispatched to the page, until its frame is in the DOM and
  // laid out (style and layout forced), which is what the next animation frame shows.
  const page = await browser.newPage();
  await page.goto("file://" + pagePath);
  await page.waitForFunction(() => window.qxWaitingForKey === true);
  const timings = await page.evaluate(async (count) => {
    const screen = document.getElementById("screen");
    const press = async (key, code) => {
      const start = performance.now();
      document.dispatchEvent(new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true }));
      // The program resumes in a microtask and paints before it waits for the next key.
      for (let turns = 0; !window.qxWaitingForKey; ++turns)
        await (turns < 1000 ? Promise.resolve() : new Promise((resolve) => setTimeout(resolve, 0)));
      void screen.offsetHeight;
      return performance.now() - start;
    };
    const result = { move: [], level: [] };
    for (let i = 0; i < count; ++i) {
      result.move.push(await press("ArrowRight", "ArrowRight"));
      result.level.push(await press("=", "Equal"));
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    return result;
  }, keys);

  const size = fs.statSync(pagePath).size;
  console.log(`page size                       ${size.toLocaleString("en")} bytes (${(size / 1024).toFixed(0)} KiB)`);
  console.log(`open to first frame, median     ${ms(median(firstFrames))} (max ${ms(Math.max(...firstFrames))}, ${runs} runs)`);
  for (const [name, values] of [["cursor right", timings.move], ['"=" (next level)', timings.level]])
    console.log(`key to painted frame, ${name.padEnd(16)} median ${ms(median(values))}, 99th percentile ` +
                `${ms(percentile(values, 0.99))}, max ${ms(Math.max(...values))} (${values.length} keys)`);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
