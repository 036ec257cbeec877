// The browser tests of the front end: one headless Chromium against the
// real back end on the loopback bridge.
//
//   node run.mjs PROGRAM [NAME_FILTER]
//
// PROGRAM is the built orvaneofd. It is started with --bridge under a
// temporary HOME (so the settings store, the font cache and everything a
// test writes stay in one folder that is removed afterwards) and with a
// PATH whose "xdg-open" and "gdbus" only write down what they were asked
// to show (without a display the back end starts neither and answers where
// the path is; `t.reveals()` stays empty), and without a display: on the bridge the page answers its open,
// save and folder dialogs with a chooser of its own, which the harness
// drives (`t.answerDialog`) as the user choosing a file or folder would:
// the folder typed into its path field, the files clicked, the name typed.
//
// The cases are the `cases` lists of the cases_*.mjs files beside this one,
// each [name, async (t) => ...] over one shared page that is loaded afresh
// for every case. With OFD_UI_SHOTS set, `t.shot` saves screenshots there.
// Exit status: 0 all passed, 1 a case failed, 77 skipped (no browser or no
// node_modules: run `npm ci` here).
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const SKIP = 77;
const here = dirname(fileURLToPath(import.meta.url));
const program = process.argv[2];
const filter = process.argv[3] || "";
const browserPath = process.env.CHROMIUM || "/usr/bin/chromium";

if (!program || !existsSync(program)) {
  console.error(`usage: node run.mjs PROGRAM [NAME_FILTER] (no program at ${program})`);
  process.exit(2);
}
if (!existsSync(browserPath)) {
  console.log(`skipped: no browser at ${browserPath} (apt-get install chromium)`);
  process.exit(SKIP);
}
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch {
  console.log("skipped: playwright-core is not installed (run `npm ci` in ui/tests)");
  process.exit(SKIP);
}

const root = mkdtempSync(join(tmpdir(), "ofd-ui-"));
const home = join(root, "home");
const work = join(root, "work");
const fakeBin = join(root, "bin");
const revealLog = join(root, "reveal.log");
for (const dir of [home, work, fakeBin]) mkdirSync(dir, { recursive: true });
for (const name of ["xdg-open", "gdbus"]) {
  const script = join(fakeBin, name);
  writeFileSync(script, `#!/bin/sh\necho "${name} $*" >> '${revealLog}'\n`);
  chmodSync(script, 0o755);
}

// ---- the back end ------------------------------------------------------

function startBridge() {
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), TMPDIR: root,
    PATH: `${fakeBin}:${process.env.PATH}` };
  for (const name of ["APPDATA", "USERPROFILE", "DISPLAY", "WAYLAND_DISPLAY", "OFD_FONT_DIRS"]) delete env[name];
  const child = spawn(program, ["--bridge"], { env, stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the bridge printed no address:\n${log}`)), 20000);
    const onData = (chunk) => {
      log += chunk;
      const found = /http:\/\/127\.0\.0\.1:\d+\/t\/[0-9a-f]+\/index\.html/.exec(log);
      if (found) {
        clearTimeout(timer);
        resolve({ child, url: found[0], log: () => log });
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", (chunk) => { log += chunk; });
    child.on("exit", (code) => reject(new Error(`the bridge ended (${code}):\n${log}`)));
  });
}

function stopBridge(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const ended = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  return ended;
}

// ---- the test context --------------------------------------------------

function context(page, url, problems) {
  const dialogAnswers = [];
  let fileNo = 0;
  const t = {
    page,
    url,
    work,
    home,
    dialogAnswers,
    // While false the harness leaves the chooser alone (a case that drives
    // it itself); every case starts with it true.
    answersChooser: true,
    // The next dialog of that kind answers `value` (a path, a list of paths
    // in one folder, or null for a cancelled dialog).
    answerDialog(kind, value) {
      dialogAnswers.push({ kind, value });
    },
    // A fresh folder under the work folder.
    folder(name) {
      fileNo += 1;
      const dir = join(work, `${fileNo}-${name}`);
      mkdirSync(dir, { recursive: true });
      return dir;
    },
    // Loads the page afresh, with no output folder saved, and waits until
    // start-up has finished.
    async load() {
      dialogAnswers.length = 0;
      t.answersChooser = true;
      await t.invoke("setting_set", { key: "outDir", value: "" });
      await page.goto(url);
      await page.waitForFunction(() => (document.getElementById("versionBadge")?.textContent || document.querySelector("pre.init-failed")));
    },
    // A command called from outside the page.
    async invoke(command, args) {
      const answer = await page.request.post(url.replace(/index\.html$/, `invoke/${command}`), { data: args });
      const value = await answer.json();
      if (!answer.ok()) throw new Error(`${command}: ${value}`);
      return value;
    },
    async text(selector) {
      return (await page.locator(selector).first().textContent()) ?? "";
    },
    // Waits until the element's text passes `test` (a text it must equal, a
    // RegExp, or a function); fails with the last text seen.
    async waitText(selector, test, timeout = 10000) {
      const match = typeof test === "function" ? test
        : test instanceof RegExp ? (s) => test.test(s) : (s) => s === test;
      const end = Date.now() + timeout;
      let seen = "";
      for (;;) {
        const node = page.locator(selector).first();
        seen = (await node.count()) ? (await node.textContent()) ?? "" : "(no element)";
        if (match(seen)) return seen;
        if (Date.now() > end) throw new Error(`${selector}: waited for ${test}, saw "${seen}"`);
        await page.waitForTimeout(25);
      }
    },
    async visible(selector) {
      return page.locator(selector).first().isVisible();
    },
    async toasts() {
      return page.locator("#toasts .toast").allTextContents();
    },
    async waitToast(test, timeout = 10000) {
      const match = test instanceof RegExp ? (s) => test.test(s) : (s) => s === test;
      const end = Date.now() + timeout;
      for (;;) {
        const all = await t.toasts();
        if (all.some(match)) return all.find(match);
        if (Date.now() > end) throw new Error(`no toast ${test}; toasts: ${JSON.stringify(all)}`);
        await page.waitForTimeout(25);
      }
    },
    // The rows of the table as {name, title, status, pages, time, message, buttons}.
    async rows() {
      return page.$$eval("#fileRows tr", (trs) => trs.map((tr) => ({
        name: tr.cells[0].textContent,
        title: tr.cells[0].title,
        status: tr.cells[1].textContent,
        pages: tr.cells[2].textContent,
        time: tr.cells[3].textContent,
        message: tr.cells[4].innerText,
        buttons: Array.from(tr.cells[5].querySelectorAll("button"), (b) => b.textContent),
      })));
    },
    row(name) {
      return page.locator("#fileRows tr", { has: page.locator("td.cell-file", { hasText: name }) });
    },
    // Adds the paths through the add-files button and its dialog.
    async addFiles(paths, expectCount) {
      t.answerDialog("open", paths);
      await page.click("#btnAddFiles");
      if (expectCount !== undefined) await t.waitText("#fileCount", `已添加 ${expectCount} 份文件`);
    },
    async addFolder(path, expectCount) {
      t.answerDialog("folder", path);
      await page.click("#btnAddDir");
      if (expectCount !== undefined) await t.waitText("#fileCount", `已添加 ${expectCount} 份文件`);
    },
    // Waits until the page's chooser lists `folder`; when it does not, the
    // error says what the chooser showed instead.
    async waitListed(folder, timeout = 30000) {
      try {
        await page.waitForFunction((f) => document.getElementById("chooserList").dataset.path === f, folder,
          { timeout });
      } catch (e) {
        if (e.name !== "TimeoutError") throw e;
        const shown = await page.evaluate(() => ({
          field: document.getElementById("chooserPath").value,
          listed: document.getElementById("chooserList").dataset.path ?? null,
          busy: document.getElementById("chooserList").getAttribute("aria-busy"),
          note: document.getElementById("chooserNote").textContent,
        })).catch(() => "(the page is gone)");
        throw new Error(`the chooser does not list ${folder}: ${JSON.stringify(shown)}`, { cause: e });
      }
    },
    async setMode(mode) {
      await page.click(`#modeTabs .tab[data-mode="${mode}"]`);
    },
    // Records every text the elements of `ids` show from now on (each
    // textContent set adds a text node), so fast changes are not missed;
    // read back with `seenTexts`.
    async recordTexts(ids) {
      await page.evaluate((list) => {
        window.__seen = {};
        for (const id of list) {
          window.__seen[id] = [];
          new MutationObserver((records) => {
            for (const r of records) for (const n of r.addedNodes) window.__seen[id].push(n.textContent);
          }).observe(document.getElementById(id), { childList: true });
        }
      }, ids);
    },
    seenTexts(id) {
      return page.evaluate((i) => window.__seen[i], id);
    },
    async shot(name) {
      const shots = process.env.OFD_UI_SHOTS;
      if (!shots) return;
      mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: join(shots, `${name}.png`) });
    },
    // What the page asked the file manager to show, since the last call.
    reveals() {
      if (!existsSync(revealLog)) return [];
      const lines = readFileSync(revealLog, "utf8").split("\n").filter(Boolean);
      rmSync(revealLog);
      return lines;
    },
    problems,
  };
  return t;
}

// The page's chooser: whenever it is open, the next answer the case queued
// is given through it. One loop for the whole run, across page loads.
function driveChooser(page, t) {
  let stopped = false;
  const openKind = () => page.evaluate(() => {
    const m = document.getElementById("chooserModal");
    return m && !m.hidden && !m.classList.contains("closing") ? m.dataset.kind : "";
  });
  const loop = (async () => {
    while (!stopped) {
      try {
        const kind = t.answersChooser ? await openKind() : "";
        if (kind) await answerChooser(page, t, kind);
      } catch {
        // the page was navigating; look again
      }
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  })();
  return async () => {
    stopped = true;
    await loop;
  };
}

async function answerChooser(page, t, kind) {
  const next = t.dialogAnswers.shift();
  if (!next || next.kind !== kind || next.value === null) {
    if (!next || next.kind !== kind) t.problems.push(`unexpected ${kind} dialog`);
    await page.evaluate(() => document.getElementById("chooserCancel").click());
  } else {
    const paths = Array.isArray(next.value) ? next.value : [next.value];
    const folder = kind === "folder" ? paths[0] : dirname(paths[0]);
    // Through the page's own elements, without focus or pointer: the case
    // may type or click elsewhere meanwhile.
    await page.evaluate((f) => {
      document.getElementById("chooserList").dataset.path = "";
      document.getElementById("chooserPath").value = f;
      document.getElementById("chooserGo").click();
    }, folder);
    try {
      await t.waitListed(folder, 10000);
    } catch (e) {
      // A page that was loaded again is no fault of the case's.
      if (e.cause && e.cause.name === "TimeoutError") t.problems.push(e.message);
      throw e;
    }
    const names = kind === "open" ? paths.map((p) => basename(p)) : [];
    const missing = await page.evaluate(({ names, save }) => {
      const gone = [];
      for (const name of names) {
        const item = Array.from(document.querySelectorAll("#chooserList li.file")).find((li) => li.dataset.name === name);
        if (item) item.click();
        else gone.push(name);
      }
      if (save !== null) document.getElementById("chooserName").value = save;
      document.getElementById("chooserOk").click();
      return gone;
    }, { names, save: kind === "save" ? basename(paths[0]) : null });
    for (const name of missing) t.problems.push(`the chooser does not list ${name} in ${folder}`);
  }
  await page.waitForFunction(() => {
    const m = document.getElementById("chooserModal");
    return m.hidden || m.classList.contains("closing");
  }, null, { timeout: 10000 });
}

async function loadCases() {
  const files = readdirSync(here).filter((f) => /^cases_.*\.mjs$/.test(f)).sort();
  const all = [];
  for (const file of files) {
    const module = await import(join(here, file));
    for (const [name, fn] of module.cases) all.push([`${file.replace(/\.mjs$/, "")}: ${name}`, fn]);
  }
  return all.filter(([name]) => name.includes(filter));
}

// ---- run ---------------------------------------------------------------

const cases = await loadCases();
let bridge;
let browser;
let stopChooser = null;
let passed = 0;
let failed = 0;
try {
  bridge = await startBridge();
  // A harness stopped from outside (a ctest timeout) takes the bridge along.
  for (const signal of ["SIGINT", "SIGTERM"]) {
    process.once(signal, () => { bridge.child.kill("SIGTERM"); process.exit(1); });
  }
  browser = await chromium.launch({ executablePath: browserPath, headless: true, args: ["--no-sandbox"] });
  const browserContext = await browser.newContext({
    viewport: { width: 1280, height: 860 }, deviceScaleFactor: 1, locale: "zh-CN",
  });
  const page = await browserContext.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => {
    // A command's refusal (422) is an answer the page shows, not a fault.
    if (m.type() === "error" && !/status of 422/.test(m.text())) problems.push(`console error: ${m.text()}`);
  });
  const t = context(page, bridge.url, problems);
  stopChooser = driveChooser(page, t);

  for (const [name, fn] of cases) {
    problems.length = 0;
    const started = Date.now();
    try {
      await t.load();
      await fn(t);
      if (problems.length) throw new Error(problems.join("\n"));
      passed += 1;
      console.log(`ok    ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      failed += 1;
      console.log(`FAIL  ${name}\n      ${String(e && e.stack || e).split("\n").join("\n      ")}`);
    }
    await page.unrouteAll({ behavior: "ignoreErrors" }).catch(() => {});
  }
} catch (e) {
  failed += 1;
  console.log(`FAIL  harness: ${e && e.stack || e}`);
  if (bridge) console.log(bridge.log());
} finally {
  if (stopChooser) await stopChooser();
  if (browser) await browser.close().catch(() => {});
  if (bridge) await stopBridge(bridge.child);
  if (!process.env.OFD_UI_KEEP) rmSync(root, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
