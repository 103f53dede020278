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
  // Firefox writes to its profile, in the scratch directory, until it has closed.
  if (firefox) await firefox.close();
  firefox = null;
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

async function openPage(viewport) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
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
  for (const step of steps) { if (process.env.QX_DEBUG) console.error("step", step.bytes); await step.page(page.keyboard, page); }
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
  return { cwd, status: result.status, stdout: result.stdout.toString("utf8"), stderr: result.stderr.toString("utf8") };
}

// The native editor's screen after the same keys: where they end the run, stream mode's final
// screen itself; otherwise the screen where the keys run out.
function nativeScreen(steps, levelFile) {
  return runNative(screenAfterKeys, steps.flatMap((step) => step.bytes), levelFile).stdout;
}

// After every step, not only the last, so that a key whose effect a later one covers still counts.
async function expectSameScreen(steps, levelFile, viewport) {
  const page = await openPage(viewport);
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

// The page's two downloads against what qxedit saves for the same keys and `qxlevels pack` makes
// of that.
async function expectNativeDownloads(page, bytes, levelFile) {
  const native = runNative(qxedit, bytes, levelFile);
  assert.equal(native.status, 2);
  const pack = spawnSync(qxlevels, ["pack"], { cwd: native.cwd });
  assert.equal(pack.status, 0, pack.stderr.toString());
  const files = await downloadedFiles(page, ["QXLEVELS.ASM", "QXLEVELS.85S"]);
  for (const [name, content] of Object.entries(files))
    assert.ok(content.equals(fs.readFileSync(path.join(native.cwd, name))), name);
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

test("the first screen is there before the program runs, as the program draws it", async () => {
  const page = await browser.newPage();
  await page.setJavaScriptEnabled(false);
  await page.goto("file://" + pagePath);
  assert.equal(await screenText(page), nativeScreen([]),
               "src/web/page.html's first screen is stale: copy the rows of #screen from the running page");
  await page.close();
});

test("keys typed while the program starts wait for it", async () => {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    document.addEventListener("DOMContentLoaded", () => {
      for (const key of ["s", "=", "f"])
        document.dispatchEvent(new KeyboardEvent("keydown", { key, code: "", bubbles: true, cancelable: true }));
    });
  });
  await page.goto("file://" + pagePath);
  await settled(page);
  assert.equal(await screenText(page), nativeScreen([typed("s=f")]));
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
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a level file opened by the file button: its levels, and q saves them", async () => {
  const file = path.join(fixtures, "valid_distinct.85s");
  const steps = [typed("="), typed("s"), altNumber("25", "Digit", 25), typed("q")];
  const page = await expectSameScreen(steps.slice(0, 3), file);
  await typeSteps(page, steps.slice(3));
  await expectNativeDownloads(page, steps.flatMap((step) => step.bytes), file);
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

// --- the pointer: clicks, taps and strokes, each held against the keys they stand for -------

// A mouse on a desktop window, a finger on a phone (touch events, the page at the phone's width).
const devices = {
  mouse: {
    viewport: { width: 1280, height: 800 },
    tap: (page, [x, y]) => page.mouse.click(x, y),
    stroke: async (page, points) => {
      await page.mouse.move(...points[0]);
      await page.mouse.down();
      for (const point of points.slice(1)) await page.mouse.move(...point, { steps: 6 });
      await page.mouse.up();
    },
    press: (element) => element.click(),
  },
  touch: {
    viewport: { width: 360, height: 740, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
    tap: (page, [x, y]) => afterPageEvent(page, "pointerup", () => page.touchscreen.tap(x, y)),
    stroke: (page, points) => afterPageEvent(page, "pointerup", async () => {
      await page.touchscreen.touchStart(...points[0]);
      for (let i = 1; i < points.length; ++i)
        for (let step = 1; step <= 6; ++step)
          await page.touchscreen.touchMove(points[i - 1][0] + (points[i][0] - points[i - 1][0]) * step / 6,
                                           points[i - 1][1] + (points[i][1] - points[i - 1][1]) * step / 6);
      await page.touchscreen.touchEnd();
    }),
    press: (element) => afterPageEvent(element, "click", () => element.tap()),
  },
};

// A finger's release and the click it makes reach the page after the touch has ended: `deed`,
// then the page's own handling of the next such event on the target (the page by default).
async function afterPageEvent(target, type, deed) {
  const waiter = target.mainFrame
    ? await target.evaluateHandle((type) => ({
      done: new Promise((resolve) => document.addEventListener(type, () => resolve(true), { once: true })) }), type)
    : await target.evaluateHandle((element, type) => ({
      done: new Promise((resolve) => element.addEventListener(type, () => resolve(true), { once: true })) }), type);
  await deed();
  await waiter.evaluate((w) => w.done);
}

// The middle of screen cell (column, row), 1-based, in the page's coordinates.
async function cellPoint(page, column, row) {
  const box = await page.$eval("#screen", (element) => {
    const rect = element.getBoundingClientRect();
    return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
  });
  return [box.left + (column - 0.5) * box.width / 80, box.top + (row - 0.5) * box.height / 25];
}
// Brick k (1..12) of grid row r (1..6): its middle cell, or on the pad where a test points there.
const brickPoint = (page, brick, row) =>
  page.surface === "pad" ? padPoint(page, brick, row) : cellPoint(page, 3 * brick, row + 7);
const keysOf = (text) => [...Buffer.from(text, "latin1")];

const tapBrick = (brick, row, keys) => ({
  page: async (kb, page) => page.device.tap(page, await brickPoint(page, brick, row)),
  bytes: keysOf(keys),
});
const tapCell = (column, row, keys) => ({
  page: async (kb, page) => page.device.tap(page, await cellPoint(page, column, row)),
  bytes: keysOf(keys),
});
const strokeOver = (bricks, keys) => ({
  page: async (kb, page) => {
    const points = [];
    for (const [brick, row] of bricks) points.push(await brickPoint(page, brick, row));
    await page.device.stroke(page, points);
  },
  bytes: keysOf(keys),
});
// A control found by its role and accessible name, pressed as the device presses.
const control = (name, keys, role = "button") => ({
  page: async (kb, page) => page.device.press(await page.$(`::-p-aria([name="${name}"][role="${role}"])`)),
  bytes: typeof keys === "string" ? keysOf(keys) : keys,
});
const chooseLevel = (level) => ({
  page: async (kb, page) => { await page.select("#level-choice", String(level)); },
  bytes: [level],
});

async function openOn(deviceName) {
  const device = devices[deviceName];
  const page = await openPage(device.viewport);
  page.device = device;
  return page;
}

// After every step the page's screen against the native editor's for the keys the steps stand for.
async function expectSameScreenOn(page, steps, before = []) {
  for (let done = 1; done <= steps.length; ++done) {
    await typeSteps(page, [steps[done - 1]]);
    const bytes = [...before, ...steps.slice(0, done).flatMap((step) => step.bytes)];
    assert.equal(await screenText(page), runNative(screenAfterKeys, bytes).stdout,
                 `after step ${done} (keys ${steps[done - 1].bytes})`);
  }
  assert.deepEqual(page.errors, []);
}

const pointerSteps = [
  tapBrick(5, 3, "MMMMPP"),
  tapBrick(5, 3, " "),
  tapBrick(12, 6, "MMMMMMMPPP"),
  // Back to the first brick the long way, never round an edge.
  tapBrick(1, 1, "KKKKKKKKKKKHHHHH"),
  // The first brick of a stroke is set too; the pen starts as a normal brick.
  strokeOver([[2, 2], [6, 2]], "MPsMsMsMsMs"),
  strokeOver([[8, 1], [8, 4], [3, 4]], "MMHsPsPsPsKsKsKsKsKs"),
  // Off the bricks: the grid's edge column and the row texts.
  tapCell(1, 9, ""),
  tapCell(45, 10, ""),
  control("Bonus", "f"),
  strokeOver([[3, 6], [3, 5], [12, 5]], "PPfHf" + "Mf".repeat(9)),
  // On the help a tap or a stroke anywhere is Enter.
  control("Help", "h"),
  tapCell(60, 3, "\r"),
  control("Help", "h"),
  strokeOver([[1, 1], [6, 6]], "\r"),
];

for (const deviceName of Object.keys(devices)) {
  test(`${deviceName}: taps and strokes give the screens of the keys they stand for`, async () => {
    const page = await openOn(deviceName);
    await expectSameScreenOn(page, pointerSteps);
    await page.close();
  });
}

test("controls: each gives its key, the pen is shown, Space and Enter stay the editor's", async () => {
  const page = await openOn("mouse");
  const pen = () => page.$eval("#pen-shown", (element) => element.textContent);
  const pressed = () => page.$$eval("[aria-pressed=true]", (elements) => elements.map((e) => e.textContent));
  assert.equal(await pen(), "Pen: Normal");
  assert.deepEqual(await pressed(), ["Normal"]);
  // Space and Enter right after a control are the editor's: the control hands the focus back.
  const bricks = [
    control("Bonus", "f"), control("Fill row", "7"), typed(" "), control("Empty", "a"),
    control("Fill column", "2"), press("ArrowRight", 0, 77), control("Unbreakable", "d"), control("Fill row", "5"),
    control("Fill column", "6"), press("ArrowDown", 0, 80), control("Normal", "s"), control("Fill row", "3"),
    control("Fill column", "4"),
  ];
  await expectSameScreenOn(page, bricks);
  assert.equal(await pen(), "Pen: Normal");
  await expectSameScreenOn(page, [
    control("Next level", "="), press("Enter", 13), control("Previous level", "-"), chooseLevel(17),
    control("Bonus", "f"), chooseLevel(3), control("Help", "h"), press("Enter", 13), typed("s"),
  ], bricks.flatMap((step) => step.bytes));
  assert.equal(await pen(), "Pen: Bonus");
  assert.deepEqual(await pressed(), ["Bonus"]);
  // The list shows the level on screen, whichever way it was reached.
  assert.equal(await page.$eval("#level-choice", (element) => element.value), "3");
  await typeSteps(page, [typed("=")]);
  assert.equal(await page.$eval("#level-choice", (element) => element.value), "4");
  assert.deepEqual(await page.$$eval("#level-choice option", (options) => options.map((o) => o.value)),
                   Array.from({ length: 25 }, (_, i) => String(i + 1)));
  assert.ok(await page.$('::-p-aria([name="Level"][role="combobox"])'), "the list is named Level");
  await typeSteps(page, [control("Quit without saving", [27])]);
  assert.equal((await page.evaluate(() => window.qxRunEnd)).status, 0);
  await page.close();
});

test("Undo and Redo: the screen of the keys without the last action, and back", async () => {
  const page = await openOn("mouse");
  const actions = [
    tapBrick(5, 3, "MMMMPP"),
    strokeOver([[1, 6], [12, 6]], "KKKKPPPsMsMsMsMsMsMsMsMsMsMsMs"),
    typed("7"),
    control("Next level", "="),
  ];
  const enabled = () => page.$$eval("#undo, #redo", (buttons) => buttons.map((b) => !b.disabled));
  assert.deepEqual(await enabled(), [false, false]);
  await expectSameScreenOn(page, actions);
  const expectScreenOf = async (count, message) =>
    assert.equal(await screenText(page), nativeScreen(actions.slice(0, count)), message);
  const undo = control("Undo", []), redo = control("Redo", []);
  await typeSteps(page, [undo]);
  await expectScreenOf(3, "undo the level step");
  await typeSteps(page, [undo]);
  await expectScreenOf(2, "undo the row fill");
  await typeSteps(page, [undo]);
  await expectScreenOf(1, "undo the stroke");
  assert.deepEqual(await enabled(), [true, true]);
  await typeSteps(page, [redo]);
  await expectScreenOf(2, "redo the stroke");
  // A new action drops what could be redone.
  await typeSteps(page, [typed("f")]);
  assert.deepEqual(await enabled(), [true, false]);
  assert.equal(await screenText(page), runNative(screenAfterKeys, [...actions.slice(0, 2).flatMap((a) => a.bytes), 102]).stdout);
  await typeSteps(page, [undo]);
  await expectScreenOf(2, "undo the key after the redo");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("on a phone: tap, paint a row, undo the stroke, level 17, save, and the two files", async () => {
  const page = await openOn("touch");
  const steps = [tapBrick(3, 2, "MMP"), tapBrick(3, 2, " "), strokeOver([[1, 4], [12, 4]], "KKPPsMsMsMsMsMsMsMsMsMsMsMs")];
  await expectSameScreenOn(page, steps);
  await typeSteps(page, [control("Undo", [])]);
  const kept = steps.slice(0, 2).flatMap((step) => step.bytes);
  const rest = [strokeOver([[3, 5], [6, 5]], "PPPsMsMsMs"), chooseLevel(17), control("Save", "q")];
  await expectSameScreenOn(page, rest, kept);
  await expectNativeDownloads(page, [...kept, ...rest.flatMap((step) => step.bytes)]);
  await page.close();
});

// --- the page's layout ------------------------------------------------------------------------

async function layout(page) {
  return page.evaluate(() => {
    const rect = (element) => element.getBoundingClientRect();
    const screen = rect(document.getElementById("screen"));
    const rows = [...document.querySelectorAll("#screen .row")].map(rect);
    const controls = [...document.querySelectorAll("#controls button, #controls select, #top button, #top .button")]
      .map((element) => ({ name: element.textContent.trim(), rect: rect(element) }));
    return {
      innerWidth, innerHeight, scrollWidth: document.documentElement.scrollWidth, scrollY,
      screen: { left: screen.left, top: screen.top, width: screen.width, height: screen.height, bottom: screen.bottom },
      rowHeights: rows.map((row) => row.height), rowWidths: rows.map((row) => row.width),
      controls: controls.map(({ name, rect }) => ({ name, height: rect.height, right: rect.right })),
      viewport: document.querySelector("meta[name=viewport]").content,
    };
  });
}

const layouts = {
  "a phone, 360 x 740, by touch": devices.touch.viewport,
  "800 x 600": { width: 800, height: 600 },
  "1920 x 1080": { width: 1920, height: 1080 },
};

test("layout: the screen fills the width, keeps its grid and proportions, and nothing scrolls sideways", async () => {
  const shapes = {};
  for (const [name, viewport] of Object.entries(layouts)) {
    const page = await openPage(viewport);
    const seen = await layout(page);
    assert.match(seen.viewport, /width=device-width/);
    assert.equal(seen.innerWidth, viewport.width, `${name}: laid out at the device's width`);
    assert.ok(seen.scrollWidth <= seen.innerWidth, `${name}: ${seen.scrollWidth} wide in ${seen.innerWidth}`);
    assert.ok(seen.screen.left >= 0 && seen.screen.left + seen.screen.width <= seen.innerWidth, name);
    // Whole cells: every row the screen's width, every row as high as the others, in whole pixels.
    for (const width of seen.rowWidths) assert.ok(Math.abs(width - seen.screen.width) < 0.5, `${name}: row ${width}`);
    assert.equal(new Set(seen.rowHeights).size, 1, `${name}: row heights ${[...new Set(seen.rowHeights)]}`);
    assert.ok(Number.isInteger(seen.rowHeights[0]), `${name}: rows ${seen.rowHeights[0]} px high`);
    assert.ok(Math.abs(seen.rowHeights[0] * 25 - seen.screen.height) < 0.5, name);
    for (const control of seen.controls) assert.ok(control.right <= seen.innerWidth + 0.5, `${name}: ${control.name}`);
    shapes[name] = seen;
    await page.close();
  }
  const ratios = Object.values(shapes).map((seen) => seen.screen.width / seen.screen.height);
  for (const ratio of ratios) assert.ok(Math.abs(ratio / ratios[2] - 1) < 0.03, `proportions ${ratios}`);
  const desktop = shapes["1920 x 1080"];
  assert.ok(desktop.screen.width >= 1200, `1920 x 1080: ${desktop.screen.width} px wide`);
  assert.ok(desktop.screen.bottom <= desktop.innerHeight, "1920 x 1080: fits the window's height");
  const middle = shapes["800 x 600"];
  assert.ok(middle.screen.width >= 640, `800 x 600: ${middle.screen.width} px wide`);
  const phone = shapes["a phone, 360 x 740, by touch"];
  assert.ok(phone.screen.width >= 330, `phone: ${phone.screen.width} px wide`);
  for (const control of phone.controls) assert.ok(control.height >= 40, `phone: ${control.name} ${control.height} px high`);
});

test("the farewell stays in view after q, at 800 x 600", async () => {
  const page = await openPage({ width: 800, height: 600 });
  await typeSteps(page, [typed("q")]);
  await page.waitForFunction(() => window.qxRunEnd, { timeout: 10000 });
  await farewellInView(page);
  await page.close();
});

async function farewellInView(page) {
  const seen = await layout(page);
  assert.equal(seen.scrollY, 0);
  assert.ok(seen.screen.top >= 0 && seen.screen.top + 7 * seen.rowHeights[0] <= seen.innerHeight,
            `screen from ${seen.screen.top}, rows ${seen.rowHeights[0]} px, window ${seen.innerHeight}`);
  assert.match(await screenText(page), /^Thanks for using this program/);
}

test("the page names the open file at once", async () => {
  const page = await openPage();
  assert.equal(await page.$eval("#file-name", (element) => element.textContent), "Editing the built-in levels");
  await openLevelFile(page, path.join(fixtures, "valid_distinct.85s"));
  assert.equal(await page.$eval("#file-name", (element) => element.textContent), "Editing valid_distinct.85s");
  await page.close();
});

// --- Firefox ESR over WebDriver BiDi ----------------------------------------------------------
// The same page in the other engine: the first screen, keys, a click and a stroke, the farewell.
// Where Firefox ESR is not installed these are skipped with a note, except in CI.

function findFirefox() {
  if (process.env.QX_FIREFOX) return process.env.QX_FIREFOX;
  for (const dir of (process.env.PATH || "").split(":"))
    for (const name of ["firefox-esr", "firefox"])
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  return fs.existsSync("/usr/bin/firefox-esr") ? "/usr/bin/firefox-esr" : null;
}
const firefoxPath = findFirefox();
const firefoxMissing = !firefoxPath && process.env.CI !== "true"
  ? "Firefox ESR is not installed (Debian/Ubuntu: apt install firefox-esr)" : false;
let firefox = null;

async function openFirefoxPage(viewport = { width: 1280, height: 800 }) {
  if (!firefox) {
    assert.ok(firefoxPath, "CI needs Firefox ESR (firefox-esr)");
    const downloads = fs.mkdtempSync(path.join(scratch, "firefox-downloads-"));
    firefox = await puppeteer.launch({
      browser: "firefox", protocol: "webDriverBiDi", executablePath: firefoxPath, headless: true,
      userDataDir: fs.mkdtempSync(path.join(scratch, "firefox-profile-")),
      // Downloads go to the test's own directory, never the user's. Firefox's downloads panel,
      // which opens on a download, takes the keyboard until Esc closes it: it stays shut here.
      extraPrefsFirefox: { "browser.download.folderList": 2, "browser.download.dir": downloads,
                           "browser.download.useDownloadDir": true, "browser.download.alwaysOpenPanel": false },
    });
  }
  const page = await firefox.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport(viewport);
  await page.goto("file://" + pagePath);
  await settled(page);
  page.device = devices.mouse;
  return page;
}

after(async () => {
  if (firefox) await firefox.close();
});

test("Firefox: the first screen, keys, a click and a stroke give the native screens", { skip: firefoxMissing }, async () => {
  const page = await openFirefoxPage();
  assert.equal(await screenText(page), nativeScreen([]));
  await expectSameScreenOn(page, [
    ...keyGroups["cursor keys and their letters, wrapping round the grid"],
    ...keyGroups["bricks: Space, a s d f, capitals, Del and Insert"],
  ]);
  const before = [...keyGroups["cursor keys and their letters, wrapping round the grid"],
                  ...keyGroups["bricks: Space, a s d f, capitals, Del and Insert"]].flatMap((step) => step.bytes);
  // The keys leave the block on brick 6 of row 3.
  await expectSameScreenOn(page, [
    tapBrick(6, 3, " "), tapBrick(1, 1, "KKKKKHH"), strokeOver([[2, 5], [7, 5]], "MPPPPsMsMsMsMsMs"),
    control("Bonus", "f"), control("Fill column", "8"), altNumber("17", "Digit", 17),
  ], before);
  await page.close();
});

test("Firefox: the farewell stays in view after q, at 800 x 600", { skip: firefoxMissing }, async () => {
  const page = await openFirefoxPage({ width: 800, height: 600 });
  await typeSteps(page, [typed("q")]);
  await page.waitForFunction(() => window.qxRunEnd, { timeout: 10000 });
  await farewellInView(page);
  await page.close();
});

// --- the link program's files: a received file and a group file ------------------------------

// The level file `qxlevels import` makes of `file`, which the native editor then opens.
function imported(file) {
  const cwd = fs.mkdtempSync(path.join(scratch, "import-"));
  const result = spawnSync(qxlevels, ["import", file, "-o", "IMPORTED.85S"], { cwd });
  assert.equal(result.status, 0, result.stderr.toString());
  return path.join(cwd, "IMPORTED.85S");
}

test("files the link program saved open as qxlevels import reads them, and the page names them", async () => {
  // A file received from the calculator: a level file whose comment is the link program's own.
  const received = path.join(fs.mkdtempSync(path.join(scratch, "received-")), "RECEIVED.85S");
  const bytes = fs.readFileSync(path.join(fixtures, "valid_distinct.85s"));
  bytes.fill(0x20, 11, 53);
  bytes.write("Single file received by a link program", 11, "latin1");
  fs.writeFileSync(received, bytes);
  assert.match(runNative(qxedit, [], received).stdout, /proper format/, "the editor itself refuses it");
  const steps = [typed("="), typed("s"), altNumber("25", "Digit", 25), typed("f")];
  for (const [file, name] of [[received, "RECEIVED.85S"], [path.join(fixtures, "group_received.85g"), "group_received.85g"]]) {
    const page = await openPage();
    await openLevelFile(page, file);
    assert.equal(await page.$eval("#file-name", (element) => element.textContent), `Editing ${name}`);
    const levels = imported(file);
    assert.equal(await screenText(page), nativeScreen([], levels), name);
    for (let done = 1; done <= steps.length; ++done) {
      await typeSteps(page, [steps[done - 1]]);
      assert.equal(await screenText(page), nativeScreen(steps.slice(0, done), levels), `${name} after step ${done}`);
    }
    await typeSteps(page, [typed("q")]);
    const native = runNative(qxedit, [...steps, typed("q")].flatMap((step) => step.bytes), levels);
    assert.equal(native.status, 2);
    const files = await downloadedFiles(page, ["QXLEVELS.ASM"]);
    assert.ok(files["QXLEVELS.ASM"].equals(fs.readFileSync(path.join(native.cwd, "QXLEVELS.ASM"))), name);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test("a TI-85 file without the levels: the editor's message, and import's reason beside it", async () => {
  const dir = fs.mkdtempSync(path.join(scratch, "refused-"));
  // The group file with its QXLEVELS renamed: the same variables, none of them the levels.
  const group = fs.readFileSync(path.join(fixtures, "group_received.85g"));
  const at = group.indexOf("QXLEVELS", 55, "latin1");
  assert.ok(at > 0);
  group.write("QXLEVELZ", at, "latin1");
  // The data section's checksum, made right again: the last word, the sum of the bytes after 55.
  const sectionEnd = 55 + group.readUInt16LE(53);
  let sum = 0;
  for (let i = 55; i < sectionEnd; ++i) sum += group[i];
  group.writeUInt16LE(sum & 0xffff, sectionEnd);
  const file = path.join(dir, "NOLEVELS.85G");
  fs.writeFileSync(file, group);
  const result = spawnSync(qxlevels, ["import", file, "-o", path.join(dir, "out.85s")], { cwd: dir });
  assert.notEqual(result.status, 0);
  assert.match(result.stderr.toString(), /QXLEVELS/);
  const reason = result.stderr.toString().trim().replace(/^qxlevels: [^:]*: /, "");
  const page = await openPage();
  await page.evaluate(() => { window.qxWaitingForKey = false; });
  await (await page.$("#level-file")).uploadFile(file);
  await page.waitForFunction(() => window.qxRunEnd, { timeout: 10000 });
  assert.equal(await screenText(page), runNative(qxedit, [], file).stdout);
  const end = await page.evaluate(() => window.qxRunEnd);
  assert.equal(end.refusal, reason);
  assert.ok((await page.$eval("#run-end", (element) => element.innerText)).startsWith(`Not opened: NOLEVELS.85G: ${reason}.`));
  assert.equal(await page.$eval("#file-name", (element) => element.textContent), "Not opened: NOLEVELS.85G");
  await page.close();
});

// --- a phone, a zoomed window, a small window: the pad, the zoom, the layout, the labels ------

// The middle of the pad's brick k (1..12) of row r (1..6), the pad scrolled into view first.
async function padPoint(page, brick, row) {
  const box = await page.$eval("#pad", (element) => {
    element.scrollIntoView({ block: "nearest" });
    const rect = element.getBoundingClientRect();
    return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
  });
  return [box.left + (brick - 0.5) * box.width / 12, box.top + (row - 0.5) * box.height / 6];
}

const brickNames = ["Empty", "Normal", "Unbreakable", "Bonus"];
const shades = { " ": 0, "░": 1, "▒": 2, "▓": 3 };

// What the pad should say of a screen of the native editor: the grid's name, each brick's name
// (the one under the block from its row's bits) and which brick has the block; no level, and
// bricks without a name, where the screen shows no grid.
function padOfScreen(text) {
  const rows = text.split("\n").map((row) => [...row.padEnd(80)]);
  const level = /Current level=(\d+)/.exec((rows[14] || []).join(""));
  const names = [], unnamed = [];
  let block = null, shown = Boolean(level);
  for (let row = 1; row <= 6; ++row) {
    const cells = rows[row + 6] || [];
    const bits = cells.slice(54).join("").replace(/ /g, "");
    for (let brick = 1; brick <= 12; ++brick) {
      const glyph = cells[1 + 3 * (brick - 1)];
      let code = shades[glyph];
      if (glyph === "█") {
        block = `${row},${brick}`;
        code = parseInt(bits.substr(2 * (brick - 1), 2), 2);
      }
      if (!(code >= 0)) shown = false;
      names.push(`Row ${row}, brick ${brick}: ${brickNames[code]}`);
      unnamed.push(`Row ${row}, brick ${brick}`);
    }
  }
  return shown ? { name: `Level ${level[1]}`, names, block } : { name: "No level on the screen", names: unnamed, block: null };
}

// The pad as the page has it: Chromium's accessibility tree, where it is there to ask (the names a
// screen reader gets), else the roles and labels themselves; and each brick's box.
async function padOnPage(page) {
  const seen = await page.$eval("#pad", (pad) => {
    const cells = [...pad.querySelectorAll("[role=row] > [role=gridcell]")];
    const selected = cells.findIndex((cell) => cell.getAttribute("aria-selected") === "true");
    return {
      role: pad.getAttribute("role"), name: pad.getAttribute("aria-label"),
      names: cells.map((cell) => cell.getAttribute("aria-label")),
      block: selected < 0 ? null : `${Math.floor(selected / 12) + 1},${selected % 12 + 1}`,
      sizes: cells.map((cell) => cell.getBoundingClientRect()).map((rect) => [rect.width, rect.height]),
    };
  });
  assert.equal(seen.role, "grid");
  if (page.accessibility && !page.isFirefox) {
    const tree = await page.accessibility.snapshot({ root: await page.$("#pad"), interestingOnly: false });
    const cells = [];
    const walk = (node) => { if (node.role === "gridcell") cells.push(node.name); (node.children || []).forEach(walk); };
    walk(tree);
    assert.deepEqual([tree.role, tree.name, cells], ["grid", seen.name, seen.names], "the accessibility tree's grid");
  }
  return seen;
}

// After each step: the screen against the native editor's for the keys the step stands for,
// and the pad against that screen.
async function expectPadOn(page, steps) {
  for (let done = 1; done <= steps.length; ++done) {
    await typeSteps(page, [steps[done - 1]]);
    const native = runNative(screenAfterKeys, steps.slice(0, done).flatMap((step) => step.bytes)).stdout;
    assert.equal(await screenText(page), native, `after step ${done} (keys ${steps[done - 1].bytes})`);
    const seen = await padOnPage(page);
    const expected = padOfScreen(native);
    assert.deepEqual({ name: seen.name, names: seen.names, block: seen.block }, expected, `the pad after step ${done}`);
  }
  assert.deepEqual(page.errors, []);
}

// The screen's own pointer steps (the same bricks, the same keys), on the pad; on the help a tap
// or a stroke on the pad is Enter as it is on the screen.
const padSteps = [
  tapBrick(5, 3, "MMMMPP"),
  tapBrick(5, 3, " "),
  tapBrick(12, 6, "MMMMMMMPPP"),
  tapBrick(1, 1, "KKKKKKKKKKKHHHHH"),
  strokeOver([[2, 2], [6, 2]], "MPsMsMsMsMs"),
  strokeOver([[8, 1], [8, 4], [3, 4]], "MMHsPsPsPsKsKsKsKsKs"),
  control("Bonus", "f"),
  strokeOver([[3, 6], [3, 5], [12, 5]], "PPfHf" + "Mf".repeat(9)),
  control("Help", "h"),
  tapBrick(7, 2, "\r"),
  control("Help", "h"),
  strokeOver([[1, 1], [6, 6]], "\r"),
  chooseLevel(17),
  // The level changes, the block stays where it was; the pen is still Bonus.
  strokeOver([[12, 1], [1, 1]], "HHHHf" + "Kf".repeat(11)),
];

const phones = {
  "360 x 740": { width: 360, height: 740, hasTouch: true, isMobile: true, deviceScaleFactor: 3 },
  "412 x 915": { width: 412, height: 915, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
  "740 x 360": { width: 740, height: 360, hasTouch: true, isMobile: true, deviceScaleFactor: 3 },
};

// Each brick at least 28 x 28 CSS px, and the pad in view together with the pen buttons.
async function expectPadToFit(page, name) {
  const { sizes } = await padOnPage(page);
  assert.equal(sizes.length, 72, name);
  for (const [width, height] of sizes) assert.ok(width >= 28 && height >= 28, `${name}: a brick ${width} x ${height}`);
  const span = await page.evaluate(() => {
    document.getElementById("pad").scrollIntoView({ block: "start" });
    const boxes = [document.getElementById("pad"), ...document.querySelectorAll("[data-pen]")]
      .map((element) => element.getBoundingClientRect());
    return { top: Math.min(...boxes.map((box) => box.top)), bottom: Math.max(...boxes.map((box) => box.bottom)), innerHeight };
  });
  assert.ok(span.top >= -1 && span.bottom <= span.innerHeight + 1, `${name}: pad and pens from ${span.top} to ${span.bottom} in ${span.innerHeight}`);
}

for (const [name, viewport] of Object.entries(phones)) {
  test(`the pad on a phone, ${name}: bricks a finger can hit, the screen's keys, the names a screen reader reads`, async () => {
    const page = await openPage(viewport);
    page.device = devices.touch;
    page.surface = "pad";
    await expectPadToFit(page, name);
    assert.deepEqual((await padOnPage(page)).names, padOfScreen(nativeScreen([])).names, "the first frame");
    await expectPadOn(page, padSteps);
    await page.close();
  });
}

// A 1280 x 720 window zoomed to 200% is a page 640 x 360 CSS px wide and high at two device
// pixels a CSS px.
const zooms = { "100%": { width: 1280, height: 720, deviceScaleFactor: 1 },
                "200%": { width: 640, height: 360, deviceScaleFactor: 2 } };

// The page's boxes: the screen, its box, the row height, every control, and how far it scrolls.
async function pageBoxes(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const rect = element.getBoundingClientRect();
      return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom, width: rect.width };
    };
    const controls = [...document.querySelectorAll("#top button, #top .button, #controls button, #controls select")];
    return {
      innerWidth, innerHeight, devicePixelRatio, scrollY,
      scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
      screen: box(document.getElementById("screen")),
      screenBoxWidth: document.getElementById("screen-box").clientWidth,
      runEnd: box(document.getElementById("run-end")),
      rowHeight: document.querySelector("#screen .row").getBoundingClientRect().height,
      controls: controls.map((element) => ({ name: element.textContent.trim(), ...box(element) })),
      // Each label's text against its control's inside: a text that runs out of its control.
      labels: controls.filter((element) => element.tagName !== "SELECT").map((element) => {
        const range = document.createRange();
        range.selectNodeContents(element);
        const text = range.getBoundingClientRect(), outer = element.getBoundingClientRect();
        const style = getComputedStyle(element);
        return { name: element.textContent.trim(),
                 left: text.left - outer.left - parseFloat(style.borderLeftWidth),
                 right: outer.right - parseFloat(style.borderRightWidth) - text.right,
                 top: text.top - outer.top, bottom: outer.bottom - text.bottom };
      }),
    };
  });
}

function expectLabelsInside(seen, name) {
  for (const label of seen.labels)
    for (const side of ["left", "right", "top", "bottom"])
      assert.ok(label[side] >= -0.5, `${name}: "${label.name}" runs ${-label[side]} px out of its ${side}`);
}

async function zoomTest(open) {
  const seen = {};
  for (const [zoom, viewport] of Object.entries(zooms)) {
    const page = await open(viewport);
    seen[zoom] = await pageBoxes(page);
    assert.equal(seen[zoom].devicePixelRatio, viewport.deviceScaleFactor);
    expectLabelsInside(seen[zoom], zoom);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  const [normal, zoomed] = [seen["100%"], seen["200%"]];
  const devicePixels = (shown) => shown.screen.width * shown.devicePixelRatio;
  assert.ok(devicePixels(zoomed) > devicePixels(normal),
            `the screen ${devicePixels(normal)} device px wide at 100%, ${devicePixels(zoomed)} at 200%`);
  // At 200% the screen fills the width: a row one pixel higher would not fit it.
  assert.ok(zoomed.screen.width * (zoomed.rowHeight + 1) / zoomed.rowHeight > zoomed.screenBoxWidth,
            `200%: ${zoomed.screen.width} px of ${zoomed.screenBoxWidth}`);
  assert.ok(zoomed.scrollWidth <= zoomed.innerWidth, `200%: ${zoomed.scrollWidth} wide in ${zoomed.innerWidth}`);
  assert.ok(zoomed.scrollHeight > zoomed.innerHeight, "200%: the page scrolls down for the rest");
  // At 100% the window is 1280 x 720: everything in view.
  expectAllInView(normal, "100%");
}

// Everything in view without a scroll, and the screen as large as the controls let it be: a row
// one pixel higher would overflow its box's width or the window's height.
function expectAllInView(seen, name) {
  assert.equal(seen.scrollY, 0, name);
  for (const element of [seen.screen, seen.runEnd, ...seen.controls])
    assert.ok(element.left >= 0 && element.top >= 0 && element.right <= seen.innerWidth + 0.5 &&
              element.bottom <= seen.innerHeight + 0.5,
              `${name}: ${element.name || "the screen"} at ${element.left},${element.top}-${element.right},${element.bottom}`);
  const bottom = Math.max(seen.screen.bottom, seen.runEnd.bottom, ...seen.controls.map((element) => element.bottom));
  const widthLeft = seen.screenBoxWidth - seen.screen.width, heightLeft = seen.innerHeight - bottom;
  assert.ok(widthLeft < seen.screen.width / seen.rowHeight || heightLeft < 25,
            `${name}: the screen could take ${widthLeft} px more width and ${heightLeft} px more height`);
}

test("zoom: at 200% in a 1280 x 720 window the screen is larger and fills the width, and the page scrolls", () =>
  zoomTest((viewport) => openPage(viewport)));

const windows = [[800, 600], [1024, 768], [1280, 720], [1280, 1024], [1920, 1080]];

test("from 800 x 600 up the screen and every control are in view together, the screen taking what they leave", async () => {
  for (const [width, height] of windows) {
    const page = await openPage({ width, height });
    expectAllInView(await pageBoxes(page), `${width} x ${height}`);
    // The pad is not shown here, but a screen reader still reads the level from it.
    const pad = await padOnPage(page);
    assert.deepEqual({ name: pad.name, names: pad.names, block: pad.block }, padOfScreen(nativeScreen([])));
    await page.close();
  }
});

test("every label fits its control, at every size tested", async () => {
  const sizes = { ...phones, ...Object.fromEntries(windows.map(([width, height]) => [`${width} x ${height}`, { width, height }])) };
  for (const [name, viewport] of Object.entries(sizes)) {
    const page = await openPage(viewport);
    // The widest pen's name shown too.
    await page.evaluate(() => document.querySelector('[data-pen="2"]').click());
    await settled(page);
    expectLabelsInside(await pageBoxes(page), name);
    await page.close();
  }
});

test("Firefox: the pad at the phones' sizes, zoom, 800 x 600 in view, the labels", { skip: firefoxMissing }, async () => {
  for (const [name, viewport] of Object.entries(phones)) {
    // Firefox's remote protocol has no touch: the mouse on the pad, in a window of the phone's size.
    const { hasTouch, isMobile, ...size } = viewport;
    const page = await openFirefoxPage(size);
    page.isFirefox = true;
    page.surface = "pad";
    await expectPadToFit(page, name);
    await expectPadOn(page, padSteps);
    expectLabelsInside(await pageBoxes(page), name);
    await page.close();
  }
  await zoomTest(async (viewport) => Object.assign(await openFirefoxPage(viewport), { isFirefox: true }));
  for (const [width, height] of windows) {
    const page = await openFirefoxPage({ width, height });
    const seen = await pageBoxes(page);
    expectAllInView(seen, `Firefox ${width} x ${height}`);
    expectLabelsInside(seen, `Firefox ${width} x ${height}`);
    await page.close();
  }
});

test("on a phone, by the pad: paint a row, level 17, save, and the two files", async () => {
  const page = await openPage(phones["360 x 740"]);
  page.device = devices.touch;
  page.surface = "pad";
  const steps = [strokeOver([[1, 6], [12, 6]], "PPPPPs" + "Ms".repeat(11)), chooseLevel(17), control("Save", "q")];
  await expectPadOn(page, steps);
  await expectNativeDownloads(page, steps.flatMap((step) => step.bytes));
  await page.close();
});

// The page's line on a file it did not open, one for every reason: what the editor says after
// "qxedit: NAME:" on standard error where it says something there, else its screen's message;
// none for a file it opens.
test("a file not opened: the editor's reason on standard error, else its screen's message", async () => {
  const dir = fs.mkdtempSync(path.join(scratch, "refusals-"));
  const save = fs.readFileSync(path.join(runNative(qxedit, [...Buffer.from("q")]).cwd, "QXLEVELS.ASM"), "latin1");
  const row = save.indexOf(".db     $", save.indexOf("Level00:"));
  const cases = [
    { name: "LEVELS.85S", bytes: fs.readFileSync(path.join(fixtures, "valid_distinct.85s"), "latin1"), opens: true },
    { name: "QXLEVELS.ASM", bytes: save, opens: true },
    { name: "SPOILT.ASM", bytes: save.slice(0, row + 11) + save.slice(row + 15), place: true },
    { name: "LARGE.ASM", bytes: save + ";".repeat(300 * 1024) },
    { name: "HAND.ASM", bytes: save.slice(save.indexOf("Level00:")) },
    { name: "EMPTY.85S", bytes: "" },
  ];
  for (const c of cases) {
    const file = path.join(dir, c.name);
    fs.writeFileSync(file, Buffer.from(c.bytes, "latin1"));
    const native = runNative(qxedit, [27], file);
    const said = native.stderr.trim().replace(`qxedit: ${file}:`, "").trim();
    const expected = c.opens ? "" : said || native.stdout.split("\n")[0];
    if (c.place) assert.match(expected, /^\d+:\d+: expected /, c.name);
    const page = await openPage();
    await openLevelFile(page, file);
    if (c.opens) await typeSteps(page, [press("Escape", 27)]);
    await page.waitForFunction(() => window.qxRunEnd, { timeout: 10000 });
    assert.equal((await page.evaluate(() => window.qxRunEnd)).refusal, expected, c.name);
    assert.equal(await screenText(page), native.stdout, c.name);
    await page.close();
  }
});

// --- the keyboard alone, a clean console, refused files, the end of a run ---------------------
// In both browsers: F8 takes the keyboard from the screen to the controls and back, Tab and
// Shift+Tab go round every control that can act, Enter or Space works one; the console stays
// free of errors; a refused file is named as not opened, with the reason.

const browsers = {
  Chromium: { open: (viewport) => openPage(viewport), skip: false },
  Firefox: { open: (viewport) => openFirefoxPage(viewport), skip: firefoxMissing },
};

// Errors of the page and error lines in its console, from the moment the page opens.
async function watchConsole(page) {
  const seen = [];
  page.on("console", (message) => { if (message.type() === "error") seen.push(message.text()); });
  page.on("pageerror", (error) => seen.push(error.message));
  return seen;
}

// The control in focus by its name, or "screen".
const focusedName = (page) => page.evaluate(() => {
  const element = document.activeElement;
  if (element.id === "screen") return "screen";
  if (element.tagName === "SELECT") return element.closest("label").firstChild.textContent.trim();
  return element.getAttribute("aria-label") || element.textContent.trim();
});

const shiftTab = async (page) => {
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
};

// The controls in the order Tab (or Shift+Tab) meets them from the one in focus, once round.
async function tabRound(page, backwards = false) {
  const first = await focusedName(page);
  const names = [first];
  for (let i = 0; i < 40; ++i) {
    if (backwards) await shiftTab(page); else await page.keyboard.press("Tab");
    const name = await focusedName(page);
    if (name === first) return names;
    names.push(name);
  }
  assert.fail(`Tab never came back to ${first}: ${names}`);
}

// From the screen to the control `name` with F8 and Tab, then `key` works it.
const viaKeyboard = (name, key, bytes) => ({
  page: async (kb, page) => {
    assert.equal(await focusedName(page), "screen");
    await page.keyboard.press("F8");
    for (let i = 0; i < 40 && await focusedName(page) !== name; ++i) await page.keyboard.press("Tab");
    assert.equal(await focusedName(page), name);
    if (typeof key === "string") await page.keyboard.press(key); else await key(page);
  },
  bytes: typeof bytes === "string" ? keysOf(bytes) : bytes,
});

const runControlNames = ["Empty", "Normal", "Unbreakable", "Bonus", "Fill row", "Fill column", "Previous level",
                         "Next level", "Level", "Help", "Save", "Quit without saving"];
const fileControlNames = ["Open a level file", "New run", "Built-in levels"];

const disabledControls = (page) => page.$$eval("#controls button, #controls select",
  (elements) => elements.filter((element) => element.disabled)
    .map((element) => element.tagName === "SELECT" ? "Level" : element.textContent.trim()));

for (const [browserName, browserUse] of Object.entries(browsers)) {
  test(`${browserName}: F8 takes the keyboard to the controls and back, Tab and Shift+Tab go round them all`,
       { skip: browserUse.skip }, async () => {
    const page = await browserUse.open();
    const problems = await watchConsole(page);
    assert.equal(await focusedName(page), "screen");
    await page.keyboard.press("F8");
    assert.deepEqual(await tabRound(page), [...fileControlNames, ...runControlNames]);
    assert.deepEqual(await tabRound(page, true),
                     [fileControlNames[0], ...[...fileControlNames.slice(1), ...runControlNames].reverse()]);
    // Esc on a control and F8 go back to the screen, and F8 again to the control left.
    await shiftTab(page);
    assert.equal(await focusedName(page), "Quit without saving");
    await page.keyboard.press("Escape");
    assert.equal(await focusedName(page), "screen");
    await page.keyboard.press("F8");
    assert.equal(await focusedName(page), "Quit without saving");
    await page.keyboard.press("F8");
    assert.equal(await focusedName(page), "screen");
    // None of it reached the editor, and the screen keeps its keys: Tab there is level 9.
    await typeSteps(page, [press("Tab", 9)]);
    assert.equal(await screenText(page), nativeScreen([press("Tab", 9)]));
    assert.equal(await page.evaluate(() => window.qxRunEnd), null);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test(`${browserName}: with the keyboard alone, open a level file, edit, work every control, undo, save`,
       { skip: browserUse.skip }, async () => {
    const page = await browserUse.open();
    page.device = devices.mouse;
    const problems = await watchConsole(page);
    const file = path.join(fixtures, "valid_distinct.85s");
    await viaKeyboard("Open a level file", async (page) => {
      // The browser is told to hand the chooser over before Enter opens it.
      const choosing = page.waitForFileChooser({ timeout: 5000 });
      await page.evaluate(() => 0);
      await page.keyboard.press("Enter");
      const chooser = await choosing;
      await page.evaluate(() => { window.qxWaitingForKey = false; });
      await chooser.accept([file]);
    }, []).page(page.keyboard, page);
    await settled(page);
    assert.equal(await page.$eval("#file-name", (element) => element.textContent), "Editing valid_distinct.85s");
    const steps = [
      typed("f"), press("ArrowRight", 0, 77),
      viaKeyboard("Unbreakable", "Enter", "d"), viaKeyboard("Fill row", " ", "5"), press("ArrowDown", 0, 80),
      viaKeyboard("Empty", " ", "a"), viaKeyboard("Fill column", "Enter", "2"), viaKeyboard("Bonus", "Enter", "f"),
      viaKeyboard("Normal", " ", "s"), viaKeyboard("Next level", "Enter", "="),
      viaKeyboard("Previous level", " ", "-"),
      viaKeyboard("Level", async (page) => { for (const key of ["ArrowDown", "ArrowDown", "1", "7", "Enter"]) await page.keyboard.press(key); }, [17]),
      viaKeyboard("Help", "Enter", "h"), press("Enter", 13), typed("3"),
    ];
    const expectSteps = async (done, message) =>
      assert.equal(await screenText(page), nativeScreen(steps.slice(0, done), file), message);
    for (let done = 1; done <= steps.length; ++done) {
      await typeSteps(page, [steps[done - 1]]);
      await expectSteps(done, `after step ${done} (native bytes ${steps[done - 1].bytes})`);
    }
    // Undo takes back the row fill, Redo brings it again, Undo once more.
    for (const [name, done] of [["Undo", steps.length - 1], ["Redo", steps.length], ["Undo", steps.length - 1]]) {
      await page.evaluate(() => { window.qxWaitingForKey = false; });
      await viaKeyboard(name, "Enter", []).page(page.keyboard, page);
      await settled(page);
      await expectSteps(done, name);
    }
    const kept = steps.slice(0, -1);
    await typeSteps(page, [viaKeyboard("Save", " ", "q")]);
    const end = await page.evaluate(() => window.qxRunEnd);
    assert.deepEqual([end.status, end.saved], [2, ["QXLEVELS.ASM", "QXLEVELS.85S"]]);
    if (page.downloads) await expectNativeDownloads(page, [...kept, typed("q")].flatMap((step) => step.bytes), file);
    // The run has ended: its controls are off, the keyboard is on New run, the rest still round.
    assert.deepEqual(await disabledControls(page), [...runControlNames, "Redo"]);
    assert.equal(await focusedName(page), "New run");
    assert.deepEqual(await tabRound(page), ["New run", "Built-in levels", "QXLEVELS.ASM", "QXLEVELS.85S", "Undo",
                                           "Open a level file"]);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.qxWaitingForKey === true && !window.qxRunEnd, { timeout: 10000 });
    assert.deepEqual(await disabledControls(page), ["Undo", "Redo"]);
    assert.equal(await screenText(page), nativeScreen([], file));
    assert.deepEqual(problems, []);
    await page.close();
  });
}

// Files the page refuses, each made as a user meets it: not levels at all, a group file without
// the levels, a source with a fault. `reason` is what the page gives after the name.
function refusedFiles() {
  const dir = fs.mkdtempSync(path.join(scratch, "refusals-"));
  const notLevels = path.join(dir, "PICTURE.85s");
  fs.writeFileSync(notLevels, "**TI85**\x1a\x0c\x00 a picture, no levels\r\n");
  // The group file with its QXLEVELS renamed, the data section's checksum (the word after it, the
  // sum of its bytes from 55 on) made right again.
  const group = fs.readFileSync(path.join(fixtures, "group_received.85g"));
  group.write("QXLEVELZ", group.indexOf("QXLEVELS", 55, "latin1"), "latin1");
  const sectionEnd = 55 + group.readUInt16LE(53);
  let sum = 0;
  for (let i = 55; i < sectionEnd; ++i) sum += group[i];
  group.writeUInt16LE(sum & 0xffff, sectionEnd);
  const noLevels = path.join(dir, "NOLEVELS.85G");
  fs.writeFileSync(noLevels, group);
  // A TI-85 file the editor refuses is read as the link program's: import's reason, then.
  const importReason = (file) => {
    const imported = spawnSync(qxlevels, ["import", file, "-o", path.join(dir, "out.85s")], { cwd: dir });
    assert.notEqual(imported.status, 0);
    return imported.stderr.toString().trim().replace(/^qxlevels: [^:]*: /, "");
  };
  // A source the editor saved, with one byte of level 1 broken.
  const saved = runNative(qxedit, keysOf("q"));
  const lines = fs.readFileSync(path.join(saved.cwd, "QXLEVELS.ASM"), "latin1").split("\r\n");
  const at = lines.findIndex((line) => line.includes(".db") && line.includes("$41"));
  lines[at] = lines[at].replace("$41", "$4G");
  const badSource = path.join(dir, "BAD.ASM");
  fs.writeFileSync(badSource, lines.join("\r\n"), "latin1");
  // The editor's reason: what it says after "qxedit: NAME:" on standard error, else its screen's
  // message.
  const editorReason = (file) => {
    const native = runNative(qxedit, [27], file);
    return native.stderr.trim().replace(`qxedit: ${file}:`, "").trim() || native.stdout.split("\n")[0];
  };
  assert.match(editorReason(badSource), /^\d+:\d+: expected /);
  return [
    { file: notLevels, name: "PICTURE.85s", reason: importReason(notLevels) },
    { file: noLevels, name: "NOLEVELS.85G", reason: importReason(noLevels) },
    { file: badSource, name: "BAD.ASM", reason: editorReason(badSource) },
  ];
}

for (const [browserName, browserUse] of Object.entries(browsers)) {
  test(`${browserName}: a refused file is "Not opened", never "Editing", with the reason; the runs go on from the levels before`,
       { skip: browserUse.skip }, async () => {
    for (const refused of refusedFiles()) {
      const page = await browserUse.open();
      const problems = await watchConsole(page);
      await page.evaluate(() => {
        const name = document.getElementById("file-name");
        window.qxNamesShown = [];
        new MutationObserver(() => window.qxNamesShown.push(name.textContent))
          .observe(name, { childList: true, characterData: true, subtree: true });
      });
      await page.evaluate(() => { window.qxWaitingForKey = false; });
      await (await page.$("#level-file")).uploadFile(refused.file);
      await page.waitForFunction(() => window.qxRunEnd, { timeout: 10000 });
      assert.equal(await screenText(page), runNative(qxedit, [], refused.file).stdout, refused.name);
      const shown = await page.evaluate(() => window.qxNamesShown);
      assert.ok(!shown.includes(`Editing ${refused.name}`), `${refused.name}: ${shown}`);
      assert.equal(await page.$eval("#file-name", (element) => element.textContent), `Not opened: ${refused.name}`);
      const said = await page.$eval("#run-end", (element) => element.innerText);
      assert.ok(said.startsWith(`Not opened: ${refused.name}`), said);
      assert.equal((await page.evaluate(() => window.qxRunEnd)).refusal, refused.reason);
      assert.ok(said.startsWith(`Not opened: ${refused.name}: ${refused.reason.replace(/[^.!?]$/, "$&.")}`), said);
      assert.match(said, /New run starts from the built-in levels\.$/);
      assert.deepEqual(await disabledControls(page), [...runControlNames, "Undo", "Redo"]);
      assert.deepEqual(problems, [], refused.name);
      await page.close();
    }
  });

  test(`${browserName}: no error in the console over runs ended by q, by Esc, and by the break key`,
       { skip: browserUse.skip }, async () => {
    for (const last of [typed("q"), press("Escape", 27), chord("Control", "Backslash")]) {
      const page = await browserUse.open();
      const problems = await watchConsole(page);
      await typeSteps(page, [typed("f="), last]);
      assert.notEqual(await page.evaluate(() => window.qxRunEnd), null);
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.deepEqual(problems, [], `ended by ${last.bytes}`);
      await page.close();
    }
  });
}
