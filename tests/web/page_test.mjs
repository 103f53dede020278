// The page in headless Chromium, driven over the DevTools protocol as a user meets it: keys,
// the file button, a dropped file, the downloads. Every screen is held against the native
// editor's for the same keys, and every downloaded file against the native programs' output.
//
//   node tests/web/page_test.mjs        (make test-web builds what it needs and runs it)
//
// Settings: QX_PAGE (build-web/qxedit.html), QX_BUILD (build: qxedit, qxlevels and
// tests/qxedit_screen_after_keys), QX_CHROMIUM (chromium on PATH, else /usr/bin/chromium).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const pagePath = path.resolve(process.env.QX_PAGE || path.join(root, "build-web/qxedit.html"));
const buildDir = path.resolve(process.env.QX_BUILD || path.join(root, "build"));
const qxedit = path.join(buildDir, "qxedit");
const qxlevels = path.join(buildDir, "qxlevels");
const screenAfterKeys = path.join(buildDir, "tests/qxedit_screen_after_keys");
const fixtures = path.join(root, "tests/fixtures");

function findChromium() {
  if (process.env.QX_CHROMIUM) return process.env.QX_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return "/usr/bin/chromium";
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "qxedit-web-"));
let browser;

before(async () => {
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                `--user-data-dir=${path.join(scratch, "profile")}`];
  // Chromium's sandbox refuses to start as root (CI), and only then is it left out.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
                                     ignoreDefaultArgs: ["--headless=new"] });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// --- keys, each as the page gets it and as the native editor reads it ----------------------

const press = (name, ...bytes) => ({ page: (kb) => kb.press(name), bytes });
const typed = (text) => ({
  page: async (kb) => { for (const c of text) await kb.press(c); },
  bytes: [...Buffer.from(text, "latin1")],
});
const chord = (modifier, name, ...bytes) => ({
  page: async (kb) => { await kb.down(modifier); await kb.press(name); await kb.up(modifier); },
  bytes,
});
// Alt held while the digits are typed (top row, or "Numpad" for the keypad); the number counts
// when Alt is let go.
const altNumber = (digits, keys, ...bytes) => ({
  page: async (kb) => {
    await kb.down("Alt");
    for (const digit of digits) await kb.press(keys + digit);
    await kb.up("Alt");
  },
  bytes,
});

// --- the page ------------------------------------------------------------------------------

async function settled(page) {
  await page.waitForFunction(() => window.qxWaitingForKey === true || window.qxRunEnd, { timeout: 10000 });
}

async function openPage() {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  const downloads = fs.mkdtempSync(path.join(scratch, "downloads-"));
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  page.downloads = downloads;
  await page.goto("file://" + pagePath);
  await settled(page);
  return page;
}

async function typeSteps(page, steps) {
  for (const step of steps) await step.page(page.keyboard);
  await settled(page);
}

// The screen as the page shows it, in the form the native editor prints a screen: trailing
// blanks and blank rows at the end cut.
async function screenText(page) {
  const text = await page.$eval("#screen", (element) => element.innerText);
  const rows = text.split("\n").map((row) => row.replace(/ +$/, ""));
  while (rows.length && rows[rows.length - 1] === "") rows.pop();
  return rows.map((row) => row + "\n").join("");
}

// Waits for a run's files to arrive whole in the page's download directory.
async function downloadedFiles(page, names) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const present = fs.readdirSync(page.downloads);
    if (names.every((name) => present.includes(name)) && !present.some((n) => n.endsWith(".crdownload")))
      return Object.fromEntries(names.map((name) => [name, fs.readFileSync(path.join(page.downloads, name))]));
    if (Date.now() > deadline) assert.fail(`downloads: expected ${names}, have ${present}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// --- the native programs -------------------------------------------------------------------

function runNative(binary, bytes, levelFile) {
  const cwd = fs.mkdtempSync(path.join(scratch, "native-"));
  const result = spawnSync(binary, levelFile ? [levelFile] : [], { cwd, input: Buffer.from(bytes) });
  assert.equal(result.error, undefined, `${binary}: ${result.error}`);
  return { cwd, status: result.status, stdout: result.stdout.toString("utf8") };
}

// The native editor's screen after the same keys: where they end the run, stream mode's final
// screen itself; otherwise the screen where the keys run out.
function nativeScreen(steps, levelFile) {
  return runNative(screenAfterKeys, steps.flatMap((step) => step.bytes), levelFile).stdout;
}

// After every step, not only the last, so that a key whose effect a later one covers still counts.
async function expectSameScreen(steps, levelFile) {
  const page = await openPage();
  if (levelFile) await openLevelFile(page, levelFile);
  for (let done = 1; done <= steps.length; ++done) {
    await typeSteps(page, [steps[done - 1]]);
    assert.equal(await screenText(page), nativeScreen(steps.slice(0, done), levelFile),
                 `after step ${done} (native bytes ${steps[done - 1].bytes})`);
  }
  assert.deepEqual(page.errors, []);
  return page;
}

async function openLevelFile(page, file) {
  await page.evaluate(() => { window.qxWaitingForKey = false; });
  const input = await page.$("#level-file");
  await input.uploadFile(file);
  await settled(page);
}

// --- the cases -----------------------------------------------------------------------------

test("the first screen: 25 rows of 80 cells, the native editor's screen, in the PC colours", async () => {
  const page = await openPage();
  const text = await page.$eval("#screen", (element) => element.innerText);
  const rows = text.split("\n");
  assert.equal(rows.length, 25);
  for (const row of rows) assert.equal([...row].length, 80);
  assert.equal(await screenText(page), nativeScreen([]));
  // Header black on light grey; grid, cursor block and legend white on black.
  const colours = await page.$$eval("#screen .row", (rowElements) => {
    const at = (column, row) => {
      let left = column - 1;
      for (const span of rowElements[row - 1].children) {
        const length = [...span.textContent].length;
        if (left < length) {
          const style = getComputedStyle(span);
          return `${style.color} on ${style.backgroundColor}`;
        }
        left -= length;
      }
      return "none";
    };
    return { header: at(30, 2), cursor: at(2, 8), hex: at(40, 8), gap: at(1, 8), legend: at(7, 17) };
  });
  assert.deepEqual(colours, {
    header: "rgb(0, 0, 0) on rgb(170, 170, 170)",
    cursor: "rgb(255, 255, 255) on rgb(0, 0, 0)",
    hex: "rgb(255, 255, 255) on rgb(0, 0, 0)",
    gap: "rgb(255, 255, 255) on rgb(170, 170, 170)",
    legend: "rgb(255, 255, 255) on rgb(0, 0, 0)",
  });
  await page.close();
});

const keyGroups = {
  "cursor keys and their letters, wrapping round the grid": [
    press("ArrowUp", 0, 72), press("ArrowLeft", 0, 75), press("ArrowDown", 0, 80),
    press("ArrowDown", 0, 80), press("ArrowRight", 0, 77), press("ArrowRight", 0, 77),
    typed("HKKPM"), press("Home", 0, 71), press("End", 0, 79),
  ],
  "bricks: Space, a s d f, capitals, Del and Insert": [
    typed(" "), press("ArrowRight", 0, 77), typed("  "), press("ArrowRight", 0, 77), typed("f"),
    press("ArrowDown", 0, 80), typed("d"), press("ArrowRight", 0, 77), typed("S"),
    press("ArrowRight", 0, 77), press("Delete", 0, 83), press("ArrowRight", 0, 77), typed("a"),
    press("Insert", 0, 82),
  ],
  "rows and columns: 1 to 8": [
    typed("7"), press("ArrowDown", 0, 80), typed("1"), press("ArrowDown", 0, 80), typed("5"),
    press("ArrowLeft", 0, 75), typed("8"), press("ArrowLeft", 0, 75), typed("2"),
    press("ArrowLeft", 0, 75), typed("6"), press("ArrowDown", 0, 80), typed("3"),
    press("ArrowLeft", 0, 75), typed("4"),
  ],
  "levels by step: = - +, F3, Alt+X, round the ends": [
    typed("-"), typed("s"), typed("="), typed("="), typed("+"), press("F3", 0, 61),
    chord("Alt", "KeyX", 0, 45), typed("="),
  ],
  "Ctrl and the keys that are control codes: Enter, Tab, Backspace, Shift+Tab": [
    chord("Control", "KeyY", 25), typed("3"), chord("Control", "KeyA", 1), chord("Control", "KeyZ", 26),
    chord("Control", "KeyC", 3), press("Enter", 13), press("Tab", 9), press("Backspace", 8),
    chord("Shift", "Tab", 0, 15), chord("Control", "KeyW", 23), chord("Control", "KeyT", 20),
  ],
  "Alt+letters: the top row jumps, Alt+D cycles, Alt with a cursor key does nothing": [
    chord("Alt", "KeyQ", 0, 16), chord("Alt", "KeyP", 0, 25), chord("Alt", "KeyD", 0, 32),
    chord("Alt", "KeyD", 0, 32), chord("Alt", "ArrowUp", 0, 152), chord("Alt", "KeyY", 0, 21),
  ],
  "Alt+digits: top row and keypad make one level number on Alt's release, 1 to 25 only": [
    altNumber("23", "Digit", 23), typed("s"), altNumber("7", "Numpad", 7), altNumber("99", "Digit"),
    altNumber("0", "Digit"), altNumber("12", "Numpad", 12), altNumber("026", "Digit"),
    altNumber("25", "Digit", 25),
  ],
  "help: h, keys that do not leave it, then Enter": [
    typed("s"), typed("h"), typed("qh"), press("Escape", 27), press("ArrowDown", 0, 80),
    chord("Alt", "KeyQ", 0, 16), press("Enter", 13), press("ArrowDown", 0, 80),
  ],
  "the help over Alt+F1, shown": [press("ArrowRight", 0, 77), chord("Alt", "F1", 0, 104)],
};

for (const [name, steps] of Object.entries(keyGroups)) {
  test(`keys, ${name}`, async () => {
    const page = await expectSameScreen(steps);
    await page.close();
  });
}

test("q saves: the farewell stays, QXLEVELS.ASM and QXLEVELS.85S download as the native programs write them", async () => {
  const steps = [typed("f"), press("ArrowDown", 0, 80), typed("7"), typed("="), typed("2"),
                 altNumber("25", "Digit", 25), typed("1"), typed("q")];
  const page = await expectSameScreen(steps);
  const end = await page.evaluate(() => window.qxRunEnd);
  assert.equal(end.status, 2);
  const native = runNative(qxedit, steps.flatMap((step) => step.bytes));
  assert.equal(native.status, 2);
  const pack = spawnSync(qxlevels, ["pack", "QXLEVELS.ASM", "-o", "QXLEVELS.85S"], { cwd: native.cwd });
  assert.equal(pack.status, 0, pack.stderr.toString());
  const names = ["QXLEVELS.ASM", "QXLEVELS.85S"];
  assert.deepEqual(end.saved, names);
  const files = await downloadedFiles(page, names);
  for (const name of names) assert.ok(files[name].equals(fs.readFileSync(path.join(native.cwd, name))), name);
  assert.match(await page.$eval("#run-end", (element) => element.innerText), /QXLEVELS\.ASM/);
  await page.close();
});

test("PgDn saves like q", async () => {
  const page = await expectSameScreen([typed("d"), press("PageDown", 0, 81)]);
  assert.equal((await page.evaluate(() => window.qxRunEnd)).status, 2);
  await page.close();
});

test("Esc quits: the farewell, and nothing downloaded", async () => {
  const page = await expectSameScreen([typed("fff="), press("Escape", 27)]);
  const end = await page.evaluate(() => window.qxRunEnd);
  assert.deepEqual([end.status, end.saved], [0, []]);
  assert.match(await page.$eval("#run-end", (element) => element.innerText), /Nothing saved/);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(fs.readdirSync(page.downloads), []);
  await page.close();
});

test("New run starts the editor afresh", async () => {
  const page = await expectSameScreen([typed("f"), press("Escape", 27)]);
  await page.evaluate(() => { window.qxWaitingForKey = false; });
  await page.click("#new-run");
  await settled(page);
  assert.equal(await screenText(page), nativeScreen([]));
  await page.close();
});

test("the break key, Ctrl+\\, ends the run and saves nothing", async () => {
  const page = await openPage();
  await typeSteps(page, [typed("f"), chord("Control", "Backslash")]);
  const end = await page.evaluate(() => window.qxRunEnd);
  assert.deepEqual([end.status, end.saved], [255, []]);
  await page.close();
});

test("a level file opened by the file button: its levels, and q saves them", async () => {
  const file = path.join(fixtures, "valid_distinct.85s");
  const steps = [typed("="), typed("s"), altNumber("25", "Digit", 25), typed("q")];
  const page = await expectSameScreen(steps.slice(0, 3), file);
  await typeSteps(page, steps.slice(3));
  const native = runNative(qxedit, steps.flatMap((step) => step.bytes), file);
  assert.equal(native.status, 2);
  const pack = spawnSync(qxlevels, ["pack"], { cwd: native.cwd });
  assert.equal(pack.status, 0, pack.stderr.toString());
  const files = await downloadedFiles(page, ["QXLEVELS.ASM", "QXLEVELS.85S"]);
  for (const [name, bytes] of Object.entries(files))
    assert.ok(bytes.equals(fs.readFileSync(path.join(native.cwd, name))), name);
  await page.close();
});

test("a file that is not a level set, dropped on the page: the editor's own message", async () => {
  const notLevels = path.join(scratch, "notes.85s");
  fs.writeFileSync(notLevels, "**TI85**\x1a\x0c\x00 these are no levels at all\r\n");
  const page = await openPage();
  await page.evaluate(() => { window.qxWaitingForKey = false; });
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], "notes.85s"));
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [...fs.readFileSync(notLevels)]);
  await page.waitForFunction(() => window.qxRunEnd, { timeout: 10000 });
  const native = runNative(qxedit, [], notLevels);
  assert.equal(native.status, 0);
  assert.match(native.stdout, /That file doesn't seem to be in the proper format!/);
  assert.equal(await screenText(page), native.stdout);
  assert.deepEqual((await page.evaluate(() => window.qxRunEnd)).saved, []);
  await page.close();
});
