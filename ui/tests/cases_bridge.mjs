// The page in a browser on the loopback bridge, on a machine without a
// display: its own chooser (names only, through the bridge), the output
// folder typed, a report that cannot be written, a file name that is not
// UTF-8, and outputs that never replace their inputs.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { writeOfd } from "./fixtures.mjs";
import { argsOf, watchCalls } from "./meta_helpers.mjs";

async function chooserNames(t) {
  return t.page.$$eval("#chooserList li", (items) => items.map((li) => `${li.className.replace(" selected", "")}:${li.textContent}`));
}

async function goTo(t, folder) {
  await t.page.fill("#chooserPath", folder);
  await t.page.click("#chooserGo");
  await t.waitListed(folder);
}

// Holds the bridge's answer to the page's next folder listing until the
// returned function is called.
async function holdNextListing(t) {
  let release;
  const gate = new Promise((resolve) => { release = resolve; });
  await t.page.route("**/browse", async (route) => {
    await gate;
    await route.continue();
  }, { times: 1 });
  return release;
}

async function typeOutDir(t, folder) {
  await t.page.fill("#outDir", folder);
  await t.page.dispatchEvent("#outDir", "change");
}

export const cases = [
  ["the chooser walks folders by name, shows the mode's files only and adds what was picked", async (t) => {
    t.answersChooser = false;
    const dir = t.folder("choose");
    mkdirSync(join(dir, "子目录"));
    writeOfd(join(dir, "甲.ofd"));
    writeOfd(join(dir, "乙.OFD"));
    writeOfd(join(dir, ".隐藏.ofd"));
    writeFileSync(join(dir, "丙.pdf"), "%PDF-1.4\n");
    writeOfd(join(dir, "子目录", "丁.ofd"));
    await t.page.click("#btnAddFiles");
    await t.page.waitForSelector("#chooserModal", { state: "visible" });
    assert.equal(await t.text("#chooserTitle"), "选择文件");
    await goTo(t, dir);
    assert.deepEqual(await chooserNames(t), ["folder:子目录", "file:乙.OFD", "file:甲.ofd"],
      "folders first, the mode's extension in any case, no hidden names, no PDF");
    await t.page.click("#chooserList li.folder");
    await t.waitListed(join(dir, "子目录"));
    assert.deepEqual(await chooserNames(t), ["file:丁.ofd"]);
    await t.page.click("#chooserUp");
    await t.waitListed(dir);
    await t.page.click("#chooserOk");
    assert.equal(await t.text("#chooserNote"), "请先点击选择文件", "nothing picked, nothing answered");
    for (const name of ["甲.ofd", "乙.OFD"]) await t.page.click(`#chooserList li.file:text-is("${name}")`);
    await t.page.click("#chooserOk");
    await t.waitText("#fileCount", "已添加 2 份文件");
    assert.equal(await t.page.inputValue("#outDir"), dir);

    // A folder that cannot be read says so and keeps the last listing;
    // Escape cancels without adding.
    await t.page.click("#btnAddDir");
    await t.page.waitForSelector("#chooserModal", { state: "visible" });
    assert.equal(await t.text("#chooserTitle"), "选择文件夹");
    await goTo(t, dir);
    assert.deepEqual(await chooserNames(t), ["folder:子目录", "count:2 个 OFD 文件"],
      "a folder dialog lists folders, and counts the mode's files it would add from this one");
    await t.page.fill("#chooserPath", join(dir, "没有"));
    await t.page.click("#chooserGo");
    await t.waitText("#chooserNote", /^无法打开文件夹：/);
    assert.equal(await t.page.inputValue("#chooserPath"), dir);
    await t.page.keyboard.press("Escape");
    await t.page.waitForSelector("#chooserModal", { state: "hidden" });
    assert.equal(await t.text("#fileCount"), "已添加 2 份文件");
    await t.setMode("pdf2ofd");
    await t.page.click("#btnAddDir");
    await t.page.waitForSelector("#chooserModal", { state: "visible" });
    await goTo(t, join(dir, "子目录"));
    assert.deepEqual(await chooserNames(t), ["count:0 个 PDF 文件"]);
    await t.page.click("#chooserUp");
    await t.waitListed(dir);
    assert.deepEqual(await chooserNames(t), ["folder:子目录", "count:1 个 PDF 文件"]);
    await t.shot("chooser-folder-count");
    await t.page.keyboard.press("Escape");
  }],

  ["a listing that comes late never replaces a folder typed meanwhile; 「选择」 and 「保存」 list a typed folder first", async (t) => {
    t.answersChooser = false;
    const dir = t.folder("typed-early");
    const other = t.folder("typed-other");
    writeOfd(join(dir, "早.ofd"));
    writeOfd(join(other, "另.ofd"));
    const field = () => t.page.inputValue("#chooserPath");

    // The start listing (the home folder) arrives after the folder was typed.
    const release = await holdNextListing(t);
    await t.page.click("#btnAddFiles");
    await t.page.waitForSelector("#chooserModal", { state: "visible" });
    await t.page.fill("#chooserPath", dir);
    release();
    await t.waitListed(t.home);
    assert.equal(await field(), dir, "the typed folder stays in the field");
    await t.page.click("#chooserGo");
    await t.waitListed(dir);
    assert.deepEqual(await chooserNames(t), ["file:早.ofd"]);
    await t.page.click("#chooserList li.file");
    await t.page.click("#chooserOk");
    await t.waitText("#fileCount", "已添加 1 份文件");

    // A listing that fails while the field is edited leaves the edit; one
    // that fails on an untouched field puts the listed folder back.
    await t.page.click("#btnAddDir");
    await t.page.waitForSelector("#chooserModal", { state: "visible" });
    await t.waitListed(dir);
    const holdFailure = await holdNextListing(t);
    await t.page.fill("#chooserPath", join(dir, "没有"));
    await t.page.press("#chooserPath", "Enter");
    await t.page.fill("#chooserPath", other);
    holdFailure();
    await t.waitText("#chooserNote", /^无法打开文件夹：/);
    assert.equal(await field(), other, "the edit made while the listing failed");
    await t.page.fill("#chooserPath", dir);
    await t.page.press("#chooserPath", "Enter");
    await t.waitText("#chooserNote", "将选择当前文件夹");
    await t.page.fill("#chooserPath", join(dir, "没有"));
    await t.page.click("#chooserOk");
    await t.waitText("#chooserNote", /^无法打开文件夹：/);
    assert.equal(await field(), dir, "the listed folder back");
    assert.equal(await t.visible("#chooserModal"), true, "a folder that is not there is not chosen");

    // 「选择」 with a folder typed but not listed takes that folder, once listed.
    await t.page.fill("#chooserPath", other);
    await t.page.click("#chooserOk");
    await t.waitText("#fileCount", "已添加 2 份文件");
    assert.deepEqual((await t.rows()).map((r) => r.title), [join(dir, "早.ofd"), join(other, "另.ofd")]);

    // 「保存」 likewise saves into the folder typed, not into the one listed.
    const saveTo = t.folder("typed-save");
    await t.page.click("#btnSettings");
    await t.page.click("#btnConfigExport");
    await t.page.waitForSelector("#chooserModal", { state: "visible" });
    await t.waitListed(other);
    await t.page.fill("#chooserPath", saveTo);
    await t.page.click("#chooserOk");
    await t.waitToast("配置已导出");
    assert.ok(existsSync(join(saveTo, "trovasket-config.json")));
    assert.equal(existsSync(join(other, "trovasket-config.json")), false);
  }],

  ["the browse call answers names only and only under the token", async (t) => {
    const dir = t.folder("names");
    writeFileSync(join(dir, "机密.ofd"), "the contents stay here");
    const listing = await t.page.evaluate((d) => ofd.browse(d), dir);
    assert.deepEqual(listing, { path: dir, parent: dirname(dir), folders: [], files: ["机密.ofd"], unlisted: 0 });
    assert.equal(JSON.stringify(listing).includes("contents"), false);
    const foreign = await t.page.request.post(t.url.replace(/\/t\/[0-9a-f]+\/index\.html$/, "/t/0000/browse"),
      { data: { path: dir } });
    assert.equal(foreign.status(), 403);
  }],

  ["the output folder can be typed; a batch into it that cannot write its report says so", async (t) => {
    const dir = t.folder("typed");
    writeOfd(join(dir, "一.ofd"));
    await t.addFolder(dir, 1);
    const out = join(t.folder("typed-out"), "新建");
    await typeOutDir(t, out);
    assert.equal(await t.page.isDisabled("#btnStart"), false);
    await t.page.waitForFunction(async (o) => (await ofd.invoke("get_startup")).settings.outDir === o, out);
    // The report's name is taken by a folder: the batch runs, its report
    // cannot be written, and the done bar says so.
    mkdirSync(join(out, "batch-report.csv"), { recursive: true });
    await t.page.click("#btnStart");
    await t.waitText("#doneText", /^完成：成功 1/, 30000);
    await t.waitText("#doneError", new RegExp(`^报表写入失败：${join(out, "batch-report.csv")}: `));
    assert.equal(await t.visible("#btnOpenCsv"), false, "no report to show");
    await t.waitToast(/^报表写入失败：/);
  }],

  ["a typed output folder: a leading ~ is the home folder, any other relative one is refused before the batch", async (t) => {
    const dir = t.folder("relative");
    writeOfd(join(dir, "一.ofd"));
    await t.addFolder(dir, 1);
    for (const [typed, shown] of [["  ~/归档 ", join(t.home, "归档")], ["~", t.home]]) {
      await typeOutDir(t, typed);
      await t.page.waitForFunction((s) => $("outDir").value === s, shown);
    }
    for (const typed of ["相对目录", "./out", "~other/x"]) {
      await t.page.fill("#outDir", typed);  // start clicked straight from the field
      const calls = await watchCalls(t, async (seen) => {
        await t.page.click("#btnStart");
        await t.waitToast(`输出目录须为完整路径（以 / 开头，~ 表示主目录）：${typed}`);
        return argsOf(seen, "start_batch");
      });
      assert.deepEqual(calls, [], `${typed}: no batch`);
    }
    await t.page.fill("#outDir", "app");  // a folder of the source tree, where the bridge may run
    await t.page.click("#btnReveal");
    await t.waitToast("输出目录须为完整路径（以 / 开头，~ 表示主目录）：app");
    // Typed and started at once, "~/..." still lands in the home folder.
    await t.page.fill("#outDir", "~/归档");
    await t.page.click("#btnStart");
    await t.waitText("#doneText", /^完成：成功 1/, 30000);
    assert.ok(existsSync(join(t.home, "归档", "一.pdf")));
  }],

  ["a name that is not UTF-8 is listed with its reason; the folder's other files run", async (t) => {
    const dir = t.folder("gbk");
    writeOfd(join(dir, "好.ofd"));
    writeOfd(Buffer.concat([Buffer.from(`${dir}/`), Buffer.from([0xb9, 0xab, 0xce, 0xc4]), Buffer.from(".ofd")]));
    await t.addFolder(dir, 2);
    const bad = (await t.rows()).find((r) => r.name.includes("\ufffd"));
    assert.ok(bad, "the file is listed");
    assert.equal(bad.status, "失败");
    assert.match(bad.message, /^文件名不是有效的 UTF-8 文本/);
    assert.deepEqual(bad.buttons, ["移除"]);
    await typeOutDir(t, t.folder("gbk-out"));
    const cfg = await watchCalls(t, async (calls) => {
      await t.page.click("#btnStart");
      // The refused name counts as the list shows it, a failed row.
      await t.waitText("#doneText", /^完成：成功 1 · 失败 1 · 跳过 0（共 2 份/, 30000);
      return argsOf(calls, "start_batch")[0].cfg;
    });
    assert.deepEqual(cfg.files, [join(dir, "好.ofd")]);
    assert.match((await t.rows()).find((r) => r.name.includes("\ufffd")).message, /^文件名不是有效的 UTF-8 文本/);
  }],

  ["the done bar counts as the list does, leaves the page where it was, and goes with another mode or a cleared list", async (t) => {
    const dir = t.folder("counts");
    for (let i = 0; i < 12; i += 1) writeOfd(join(dir, `${String(i).padStart(2, "0")}.ofd`));
    writeFileSync(join(dir, "坏.ofd"), "not a package");
    writeOfd(Buffer.concat([Buffer.from(`${dir}/`), Buffer.from([0xb9, 0xab, 0xce, 0xc4]), Buffer.from(".ofd")]));
    await t.addFolder(dir, 14);
    await typeOutDir(t, t.folder("counts-out"));
    const tabsAt = await t.page.$eval("#modeTabs", (e) => e.getBoundingClientRect().top);
    await t.page.click("#btnStart");
    await t.waitText("#doneText", /^完成：成功 12 · 失败 2 · 跳过 0（共 14 份/, 30000);
    await t.page.check("#onlyFail");
    assert.equal(await t.text("#fileCount"), "已添加 14 份文件（失败 2）", "the refused name counts in both");
    await t.page.uncheck("#onlyFail");
    await t.page.waitForTimeout(400);  // a smooth scroll, were there one
    const where = await t.page.evaluate(() => ({
      page: document.scrollingElement.scrollTop + document.body.scrollTop,
      topbar: document.querySelector(".topbar").getBoundingClientRect().top,
      bar: document.getElementById("doneBar").getBoundingClientRect().bottom,
      main: document.querySelector("main").getBoundingClientRect().bottom,
      scrolled: document.querySelector("main").scrollTop,
      overflows: document.querySelector("main").scrollHeight > document.querySelector("main").clientHeight,
    }));
    await t.shot("done-bar-counts");
    assert.ok(where.overflows, "the list reaches below the fold");
    assert.equal(where.page + where.scrolled, 0, `nothing scrolls: ${JSON.stringify(where)}`);
    assert.equal(where.topbar, 0);
    assert.equal(await t.page.$eval("#modeTabs", (e) => e.getBoundingClientRect().top), tabsAt, "the tabs stay");
    assert.ok(where.bar <= where.main, `the done bar is in view: ${JSON.stringify(where)}`);

    await t.setMode("ofda");
    assert.equal(await t.visible("#doneBar"), false, "another mode");
    await t.setMode("ofd2pdf");
    await t.page.click("#btnStart");
    await t.waitText("#doneText", /^完成：成功 0 · 失败 2 · 跳过 12/, 30000);
    await t.page.click("#btnClear");
    assert.equal(await t.visible("#doneBar"), false, "a cleared list");
  }],

  ["an archive batch into its inputs' folder never replaces them; a rerun skips with a reason", async (t) => {
    const dir = t.folder("beside");
    writeOfd(join(dir, "原件.ofd"));
    const original = readFileSync(join(dir, "原件.ofd"));
    await t.addFolder(dir, 1);
    await t.setMode("ofda");
    assert.equal(await t.page.inputValue("#outDir"), dir, "the output folder is the input's");
    await t.page.click("#btnStart");
    await t.waitText("#doneText", /^完成：成功 1/, 60000);
    assert.deepEqual(readFileSync(join(dir, "原件.ofd")), original);
    assert.match((await t.rows())[0].message, /^输出与输入文件同名，已改为写入 原件_ofda\.ofd，原文件不会被覆盖/);
    assert.match(readFileSync(join(dir, "batch-report.csv"), "utf8"), /原件_ofda\.ofd，原文件不会被覆盖/);
    await t.page.click("#btnStart");
    await t.waitText("#doneText", /^完成：成功 0 · 失败 0 · 跳过 1/, 60000);
    assert.equal((await t.rows())[0].message, "输出与输入文件同名，改名后的输出 原件_ofda.ofd 已存在，未覆盖（勾选「覆盖已有输出」可替换）");
    assert.deepEqual(readFileSync(join(dir, "原件.ofd")), original);
  }],
];
