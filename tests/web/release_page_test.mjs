// The release's page as a person with only a browser meets it: the one downloaded file, alone in
// a directory, opened from disk, with no network. It shows the editor's first screen and takes
// keys, in Chromium and in Firefox ESR, each screen held against the native editor's.
//
//   QX_RELEASE_PAGE=release/qxedit-VERSION.html node tests/web/release_page_test.mjs
//   (make test-release makes the release and runs it)
//
// Settings: QX_BUILD (build: tests/qxedit_screen_after_keys), QX_CHROMIUM, QX_FIREFOX.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const buildDir = path.resolve(process.env.QX_BUILD || path.join(root, "build"));
const screenAfterKeys = path.join(buildDir, "tests/qxedit_screen_after_keys");
assert.ok(process.env.QX_RELEASE_PAGE, "QX_RELEASE_PAGE names the release's page");

function findBrowser(variable, names, fallback) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || "").split(":"))
    for (const name of names)
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  return fs.existsSync(fallback) ? fallback : null;
}
const chromiumPath = findBrowser("QX_CHROMIUM", ["chromium", "chromium-browser"], "/usr/bin/chromium");
const firefoxPath = findBrowser("QX_FIREFOX", ["firefox-esr", "firefox"], "/usr/bin/firefox-esr");
const firefoxMissing = !firefoxPath && process.env.CI !== "true"
  ? "Firefox ESR is not installed (Debian/Ubuntu: apt install firefox-esr)" : false;

// The page as downloaded: one file in a directory of its own, nothing beside it.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "qxedit-release-page-"));
const download = path.join(scratch, "download", path.basename(process.env.QX_RELEASE_PAGE));
fs.mkdirSync(path.dirname(download));
fs.copyFileSync(process.env.QX_RELEASE_PAGE, download);
const browsers = [];

after(async () => {
  for (const browser of browsers) await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

function nativeScreen(keys) {
  const result = spawnSync(screenAfterKeys, [], { cwd: scratch, input: Buffer.from(keys, "latin1") });
  assert.equal(result.status, 0, `${screenAfterKeys}: ${result.error || result.stderr}`);
  return result.stdout.toString("utf8");
}

async function screenText(page) {
  const text = await page.$eval("#screen", (element) => element.innerText);
  const rows = text.split("\n").map((row) => row.replace(/ +$/, ""));
  while (rows.length && rows[rows.length - 1] === "") rows.pop();
  return rows.map((row) => row + "\n").join("");
}

async function settled(page) {
  await page.waitForFunction(() => window.qxWaitingForKey === true || window.qxRunEnd, { timeout: 10000 });
}

// Opens the downloaded file; every request for anything but the file itself is refused and
// counted, so a page that needed the network would fail here.
async function openDownload(browser) {
  const page = await browser.newPage();
  const errors = [];
  const requests = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    const url = request.url();
    if (url.startsWith("data:") || url.startsWith("blob:") || url === "file://" + download) {
      request.continue();
    } else {
      requests.push(url);
      request.abort();
    }
  });
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto("file://" + download);
  await settled(page);
  return { page, errors, requests };
}

async function opensAndTakesKeys(browser) {
  const { page, errors, requests } = await openDownload(browser);
  assert.equal(await screenText(page), nativeScreen(""));
  // Next level, a brick, then the quick help: the screens the native editor shows for them.
  let typed = "";
  for (const key of ["=", "s", "h"]) {
    await page.keyboard.press(key);
    typed += key;
    await settled(page);
    assert.equal(await screenText(page), nativeScreen(typed), `after ${typed}`);
  }
  assert.deepEqual(requests, [], "requests beyond the file");
  assert.deepEqual(errors, [], "errors in the page");
  await page.close();
}

test("Chromium: the downloaded page opens from disk without network and takes keys", async () => {
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", `--user-data-dir=${path.join(scratch, "chromium")}`];
  // Chromium's sandbox refuses to start as root (CI), and only then is it left out.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromiumPath, headless: true, args,
                                           ignoreDefaultArgs: ["--headless=new"] });
  browsers.push(browser);
  await opensAndTakesKeys(browser);
});

test("Firefox: the downloaded page opens from disk without network and takes keys", { skip: firefoxMissing }, async () => {
  assert.ok(firefoxPath, "CI needs Firefox ESR (firefox-esr)");
  const browser = await puppeteer.launch({
    browser: "firefox", protocol: "webDriverBiDi", executablePath: firefoxPath, headless: true,
    userDataDir: fs.mkdtempSync(path.join(scratch, "firefox-")),
  });
  browsers.push(browser);
  await opensAndTakesKeys(browser);
});
