// The page's figures in headless Chromium: its size, page open to first frame beside a static
// page of the same first screen, and key or tap to painted frame at full speed and with the CPU
// slowed four times. Not a test: it measures and prints, and fails only if the page does not run.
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
// The same first screen as a static page: the page's own document once its first frame is in,
// scripts taken out, and a mark where the screen has been parsed.
async function writeStaticPage(browser, file) {
  const page = await browser.newPage();
  await page.goto("file://" + pagePath);
  await page.waitForFunction(() => window.qxWaitingForKey === true);
  const html = await page.evaluate(() => {
    const copy = document.documentElement.cloneNode(true);
    for (const script of copy.querySelectorAll("script")) script.remove();
    const mark = document.createElement("script");
    // Laid out, as the page's own mark is.
    mark.textContent = "void document.getElementById('screen').offsetHeight; " +
                       "window.qxFirstFrameAt = performance.now(); window.qxWaitingForKey = true;";
    copy.querySelector("#screen").after(mark);
    return "<!doctype html>\n" + copy.outerHTML;
  });
  await page.close();
  fs.writeFileSync(file, html);
}

// Two clocks: from the navigation's start (the page's own clock, 0 when the browser begins to load
// it), and from the open as the user asks for it (a new tab told to load the file) to the same
// frame, which adds what the browser spends before the navigation starts.
async function openToFirstFrame(browser, file) {
  const asked = Date.now();
  const page = await browser.newPage();
  await page.goto("file://" + file);
  await page.waitForFunction(() => window.qxWaitingForKey === true);
  const [origin, at, program] = await page.evaluate(() =>
    [performance.timeOrigin, window.qxFirstFrameAt, window.qxProgramFrameAt || window.qxFirstFrameAt]);
  await page.close();
  return { navigation: at, open: origin + at - asked, program };
}

// Key or tap to painted frame: the event dispatched to the page, until its frame is in the DOM and
// laid out (style and layout forced), which is what the next animation frame shows.
async function inputToFrame(page, count) {
  return page.evaluate(async (count) => {
    const screen = document.getElementById("screen");
    const settle = async (start) => {
      // The program resumes in a microtask and paints before it waits for the next key.
      for (let turns = 0; !window.qxWaitingForKey; ++turns)
        await (turns < 1000 ? Promise.resolve() : new Promise((resolve) => setTimeout(resolve, 0)));
      void screen.offsetHeight;
      return performance.now() - start;
    };
    const press = (key, code) => {
      const start = performance.now();
      document.dispatchEvent(new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true }));
      return settle(start);
    };
    // A tap on brick `brick` of grid row 3: press and release on it.
    const tap = (brick) => {
      const box = screen.getBoundingClientRect();
      const at = { clientX: box.left + (3 * brick - 0.5) * box.width / 80, clientY: box.top + 9.5 * box.height / 25,
                   bubbles: true, cancelable: true, pointerId: 1, isPrimary: true, button: 0, pointerType: "touch" };
      const start = performance.now();
      screen.dispatchEvent(new PointerEvent("pointerdown", at));
      screen.dispatchEvent(new PointerEvent("pointerup", at));
      return settle(start);
    };
    const result = { move: [], level: [], tap: [] };
    for (let i = 0; i < count; ++i) {
      result.move.push(await press("ArrowRight", "ArrowRight"));
      result.level.push(await press("=", "Equal"));
      result.tap.push(await tap(1 + (i % 12)));
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    return result;
  }, count);
}

try {
  // Open to first frame, the page and the static page by turns, a fresh tab each time (the
  // files in the system's cache after the first run).
  const staticPage = path.join(profile, "static-first-screen.html");
  await writeStaticPage(browser, staticPage);
  const frames = { page: [], static: [] };
  for (let run = 0; run < runs; ++run) {
    frames.page.push(await openToFirstFrame(browser, pagePath));
    frames.static.push(await openToFirstFrame(browser, staticPage));
  }
  const clock = (list, name) => list.map((frame) => frame[name]);

  const page = await browser.newPage();
  await page.goto("file://" + pagePath);
  await page.waitForFunction(() => window.qxWaitingForKey === true);
  const session = await page.createCDPSession();
  const timings = {};
  for (const rate of [1, 4]) {
    await session.send("Emulation.setCPUThrottlingRate", { rate });
    timings[rate] = await inputToFrame(page, keys);
  }

  const bytes = fs.readFileSync(pagePath);
  // One byte outside ASCII makes Chromium decode the whole page, the program included, to 16-bit text.
  const outside = bytes.filter((byte) => byte > 0x7f).length;
  console.log(`page size                       ${bytes.length.toLocaleString("en")} bytes (${(bytes.length / 1024).toFixed(0)} KiB), ` +
              `${outside} outside ASCII`);
  for (const [name, what] of [["navigation", "from the navigation's start"], ["open", "from the open (new tab)"]]) {
    const page = clock(frames.page, name), still = clock(frames.static, name);
    console.log(`first frame ${what.padEnd(28)} median ${ms(median(page))} (max ${ms(Math.max(...page))}); ` +
                `static first screen ${ms(median(still))} (max ${ms(Math.max(...still))}): ` +
                `${(median(page) / median(still)).toFixed(2)}x (${runs} runs each)`);
  }
  // The page shows its first screen as it is parsed; the program's own frame, which answers keys,
  // follows once the WebAssembly is compiled and started.
  const program = clock(frames.page, "program");
  console.log(`the program's first frame, from the navigation's start, median ${ms(median(program))} ` +
              `(max ${ms(Math.max(...program))})`);
  for (const rate of [1, 4])
    for (const [name, values] of [["cursor right", timings[rate].move], ['"=" (next level)', timings[rate].level],
                                  ["tap on a brick", timings[rate].tap]])
      console.log(`${rate}x CPU, to painted frame, ${name.padEnd(16)} median ${ms(median(values))}, 99th percentile ` +
                  `${ms(percentile(values, 0.99))}, max ${ms(Math.max(...values))} (${values.length})`);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
