// Runs: a batch with its progress, done bar, filter and cancel; one file
// from its row; the compliance check of one file and of the list; previews.
import assert from "node:assert/strict";
import { existsSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { writeDamaged, writeOfd } from "./fixtures.mjs";

// Counts the page's calls of one command.
function countCalls(t, command) {
  const calls = { n: 0 };
  t.page.on("request", (r) => { if (r.url().endsWith(`/invoke/${command}`)) calls.n += 1; });
  return calls;
}

// Three good files and a damaged one, listed; the output folder is its own.
async function listFour(t) {
  const dir = t.folder("four");
  for (const name of ["甲.ofd", "乙.ofd", "丙.ofd"]) writeOfd(join(dir, name));
  writeDamaged(join(dir, "坏.ofd"));
  await t.addFolder(dir, 4);
  const out = t.folder("out");
  t.answerDialog("folder", out);
  await t.page.click("#btnPickDir");
  await t.page.waitForFunction((d) => $("outDir").value === d, out);
  return { dir, out };
}

async function statuses(t) {
  return Object.fromEntries((await t.rows()).map((r) => [r.name, r.status]));
}

// A list long enough (about 0.3 s a file, as links to one package) for a
// cancel to land well before its end.
async function listSlow(t, count) {
  const dir = t.folder("slow");
  const source = join(t.folder("slow-source"), "slow.ofd");
  writeOfd(source, { pages: 40, rects: 300 });
  for (let i = 0; i < count; i += 1) symlinkSync(source, join(dir, `s${String(i).padStart(2, "0")}.ofd`));
  await t.addFolder(dir, count);
  return dir;
}

// From now on the page writes down, as it sends them, the commands it calls:
// read right after a click, `window.__sent` holds what that click started.
function spyCommands(t) {
  return t.page.evaluate(() => {
    window.__sent = [];
    const send = window.fetch;
    window.fetch = (url, init) => {
      const found = /\/invoke\/([a-z_]+)$/.exec(String(url));
      if (found) window.__sent.push(found[1]);
      return send(url, init);
    };
  });
}

async function openRowAction(t, name, action) {
  await t.row(name).getByRole("button", { name: action }).click();
}

export const cases = [
  ["a batch shows progress, marks every row, ends in the done bar; a rerun skips what is done", async (t) => {
    const { out } = await listFour(t);
    await t.recordTexts(["progressText", "doneText"]);
    await t.page.click("#btnStart");
    await t.page.waitForSelector("#doneBar", { state: "visible" });
    const progress = await t.seenTexts("progressText");
    for (const step of ["0/4 · 0%", "1/4 · 25%", "2/4 · 50%", "3/4 · 75%", "4/4 · 100%"]) {
      assert.ok(progress.includes(step), `${step} in ${JSON.stringify(progress)}`);
    }
    assert.match(await t.text("#doneText"), /^完成：成功 3 · 失败 1 · 跳过 0（共 4 份，\d+\.\ds）$/);
    assert.deepEqual(await statuses(t), { "丙.ofd": "完成", "乙.ofd": "完成", "坏.ofd": "失败", "甲.ofd": "完成" });
    const bad = (await t.rows()).find((r) => r.name === "坏.ofd");
    assert.match(bad.message, /失败：/);
    assert.equal(await t.row("坏.ofd").locator(".msg-error").count(), 1);
    assert.equal((await t.rows()).find((r) => r.name === "甲.ofd").pages, "1");
    for (const name of ["甲.pdf", "乙.pdf", "丙.pdf", "batch-report.csv"]) assert.ok(existsSync(join(out, name)), name);
    assert.equal(await t.visible("#progressWrap"), false);
    assert.equal(await t.page.$eval("#optSet", (e) => e.disabled), false);
    assert.equal(await t.text("#btnStart"), "开始转换");
    await t.shot("batch-done");

    // The filter shows the failed row only.
    await t.page.check("#onlyFail");
    assert.deepEqual((await t.rows()).map((r) => r.name), ["坏.ofd"]);
    assert.equal(await t.text("#fileCount"), "已添加 4 份文件（失败 1）");
    await t.page.uncheck("#onlyFail");

    // No desktop here: the answer names the report's full path.
    t.reveals();
    await t.page.click("#btnOpenCsv");
    await t.waitToast(`没有桌面可以打开，报表在：${join(out, "batch-report.csv")}`);
    assert.deepEqual(t.reveals(), [], "nothing is started where nobody sees it");

    await t.page.click("#btnStart");
    await t.waitText("#doneText", /^完成：成功 0 · 失败 1 · 跳过 3/);
    assert.deepEqual(await statuses(t), { "丙.ofd": "跳过", "乙.ofd": "跳过", "坏.ofd": "失败", "甲.ofd": "跳过" });
  }],

  ["double-clicking start starts one batch", async (t) => {
    await listFour(t);
    const calls = countCalls(t, "start_batch");
    await t.page.dblclick("#btnStart");
    await t.page.waitForSelector("#doneBar", { state: "visible" });
    assert.equal(calls.n, 1);
    assert.equal(await t.page.locator("#toasts .toast-error").count(), 0);
  }],

  ["the second click of a double click that comes after the batch ended starts no second batch", async (t) => {
    await listFour(t);
    const calls = countCalls(t, "start_batch");
    await t.page.evaluate(() => {
      window.__clicks = [];
      document.addEventListener("click", (e) => window.__clicks.push([e.detail, e.target.id]), true);
    });
    // The mouse goes where it is told, whatever covers the button: the
    // output folder's chooser must be gone first.
    await t.page.waitForSelector("#chooserModal", { state: "hidden" });
    const box = await t.page.locator("#btnStart").boundingBox();
    await t.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await t.page.mouse.down({ clickCount: 1 });
    await t.page.mouse.up({ clickCount: 1 });
    await t.page.waitForSelector("#doneBar", { state: "visible" });
    const done = await t.text("#doneText");
    assert.match(done, /^完成：成功 3 · 失败 1 · 跳过 0/);
    // A batch that the second click started would stay starting: the
    // answer to its start is held.
    let release;
    const gate = new Promise((resolve) => { release = resolve; });
    await t.page.route("**/invoke/start_batch", async (route) => { await gate; await route.continue(); });
    try {
      await t.page.mouse.down({ clickCount: 2 });
      await t.page.mouse.up({ clickCount: 2 });
      await t.page.waitForFunction(() => window.__clicks.length === 2);
      assert.deepEqual(await t.page.evaluate(() => window.__clicks), [[1, "btnStart"], [2, "btnStart"]]);
      assert.equal(await t.text("#btnStart"), "开始转换", "no batch starting");
      assert.equal(await t.page.isDisabled("#btnStart"), false);
      assert.equal(await t.text("#doneText"), done, "the first batch's result stays");
    } finally {
      release();
    }
    await t.page.unroute("**/invoke/start_batch");
    // A single click after the batch ended starts one, as it always did.
    await t.page.click("#btnStart");
    await t.waitText("#doneText", /^完成：成功 0 · 失败 1 · 跳过 3/, 30000);
    assert.equal(calls.n, 2);
  }],

  ["no control that starts work on files starts it on the second click of a double click", async (t) => {
    const dir = t.folder("twice");
    writeOfd(join(dir, "甲.ofd"));
    await t.addFolder(dir, 1);
    await spyCommands(t);
    const idle = () => t.page.waitForFunction(() =>
      !document.querySelector("button.loading") && !state.running && !state.checking);
    // In order: the check dialog that 「检测」 opens holds 「修复此文件」.
    const controls = [
      // [mode, control: a selector and the button's text, the command its click sends, the end of its work]
      ["ofd2pdf", "#btnStart", "", "start_batch", () => t.page.waitForSelector("#doneBar", { state: "visible" })],
      ["ofd2pdf", "#fileRows button", "转换", "convert_file", idle],
      ["ofda", "#fileRows button", "检测", "ofda_check_file", () => t.page.waitForSelector("#checkBody .check-head")],
      ["ofda", "#checkBody button", "修复此文件", "convert_file", idle],
      ["ofda", "#btnBatchCheck", "", "ofda_check_file", idle],
      ["meta", "#fileRows button", "编辑", "meta_read_file", async () => {
        await t.page.waitForSelector("#metaEditForm", { state: "visible" });
        await t.page.keyboard.press("Escape");
        await t.page.waitForSelector("#metaModal", { state: "hidden" });
      }],
    ];
    for (const [mode, selector, text, command, settle] of controls) {
      if (await t.page.evaluate(() => state.mode) !== mode) await t.setMode(mode);
      const sent = await t.page.evaluate(([sel, label]) => {
        const target = Array.from(document.querySelectorAll(sel)).find((b) => !label || b.textContent === label);
        const sentBy = (detail) => {
          window.__sent.length = 0;
          target.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, detail }));
          return window.__sent.slice();
        };
        return [sentBy(2), sentBy(1)];
      }, [selector, text]);
      assert.deepEqual(sent, [[], [command]], `${selector} ${text}: the second click, then a single one`);
      await settle();
    }
  }],

  ["while a batch runs the options and rows are locked; cancel stops it, a failed cancel can be retried", async (t) => {
    await listSlow(t, 40);
    await t.page.check("#autoOpen");
    await t.recordTexts(["progressFile"]);
    t.reveals();
    await t.page.click("#btnStart");
    await t.waitText("#progressText", /^[1-9]\d*\/40/, 30000);
    assert.equal(await t.page.$eval("#optSet", (e) => e.disabled), true);
    assert.equal(await t.text("#btnStart"), "转换中…");
    assert.equal(await t.page.isDisabled("#btnStart"), true);
    assert.deepEqual((await t.rows())[0].buttons, ["定位"]);
    await t.page.click("#btnClear");  // ignored while running
    assert.equal(await t.text("#fileCount"), "已添加 40 份文件");
    // The end of some other batch changes nothing.
    await t.page.evaluate(() => onBatchEvent("batch-done",
      { jobId: "another", ok: 0, fail: 0, skip: 0, total: 1, secondsMs: 0, cancelled: false, csvPath: "" }));
    assert.equal(await t.visible("#btnCancel"), true);
    assert.equal(await t.visible("#doneBar"), false);
    await t.shot("batch-running");

    await t.page.route("**/invoke/cancel_batch", (route) =>
      route.fulfill({ status: 422, contentType: "application/json", body: JSON.stringify("取消失败（测试）") }));
    await t.page.click("#btnCancel");
    await t.waitToast("取消失败（测试）");
    await t.waitText("#btnCancel", "取消");
    assert.equal(await t.page.isDisabled("#btnCancel"), false);
    await t.page.unroute("**/invoke/cancel_batch");

    // Read at once: the batch may end within one file's time.
    const requested = await t.page.evaluate(() => {
      $("btnCancel").click();
      return [$("btnCancel").textContent, $("btnCancel").disabled];
    });
    assert.deepEqual(requested, ["取消中…", true]);
    await t.page.waitForSelector("#doneBar", { state: "visible", timeout: 30000 });
    const done = await t.text("#doneText");
    assert.match(done, /，已取消）$/);
    const ok = Number(/成功 (\d+)/.exec(done)[1]);
    assert.ok(ok >= 1 && ok < 40, done);
    assert.ok((await t.seenTexts("progressFile")).includes("已请求取消：当前文件处理完成后停止…"));
    assert.equal(await t.visible("#btnCancel"), false);
    await t.page.waitForTimeout(300);
    assert.equal((await t.toasts()).some((x) => x.startsWith("没有桌面可以打开")), false, "no auto-open after a cancel");
  }],

  ["a row converts its one file next to the source; a damaged one fails in its row", async (t) => {
    const dir = t.folder("single");
    const badName = "<b>坏<b>&.ofd";  // markup in a name reaches the toast too
    writeOfd(join(dir, "单.ofd"));
    writeDamaged(join(dir, badName));
    await t.addFolder(dir, 2);
    await openRowAction(t, "单.ofd", "转换");
    await t.waitToast(/^单\.ofd 完成（\d+\.\ds），已输出到源文件目录$/);
    assert.ok(existsSync(join(dir, "单.pdf")));
    assert.equal((await statuses(t))["单.ofd"], "完成");

    // A file of the user's under the output's name: kept while 「覆盖已有输出」
    // is not ticked, and the row says so, naming the folder the file stands
    // in (the source's, not the output field's); replaced once it is.
    writeFileSync(join(dir, "单.pdf"), "the user's own a.pdf");
    await openRowAction(t, "单.ofd", "转换");
    await t.waitToast("单.ofd：源文件目录中已有同名文件，未覆盖（勾选「覆盖已有输出」可替换）");
    assert.equal(readFileSync(join(dir, "单.pdf"), "utf8"), "the user's own a.pdf");
    assert.equal((await statuses(t))["单.ofd"], "跳过");
    await t.page.check("#overwrite");
    await openRowAction(t, "单.ofd", "转换");
    // The first run's toast may still show: the row tells this run's end.
    await t.page.waitForFunction(() => [...document.querySelectorAll("#fileRows tr")]
      .some((tr) => tr.cells[0].textContent === "单.ofd" && tr.cells[1].textContent === "完成"));
    assert.equal(readFileSync(join(dir, "单.pdf")).subarray(0, 5).toString(), "%PDF-");
    await t.page.uncheck("#overwrite");

    await openRowAction(t, badName, "转换");
    const shown = await t.waitToast(/^<b>坏<b>&\.ofd：/);
    assert.match(shown, /失败：/);
    assert.equal(await t.page.locator("#toasts b").count(), 0);
    assert.equal((await statuses(t))[badName], "失败");
  }],

  ["the check dialog lists the rules; repairing from it makes the file compliant", async (t) => {
    const dir = t.folder("check");
    writeOfd(join(dir, "两项.ofd"), { docId: false });
    writeOfd(join(dir, "一项.ofd"));
    writeDamaged(join(dir, "坏.ofd"));
    await t.addFolder(dir, 3);
    await t.setMode("ofda");
    assert.deepEqual((await t.rows())[0].buttons, ["定位", "检测", "转换", "预览", "移除"]);

    await openRowAction(t, "两项.ofd", "检测");
    await t.waitText("#checkBody .check-head", "✘存在 2 项不合规（可通过批量修复处理）");
    assert.equal(await t.text("#checkFile"), join(dir, "两项.ofd"));
    assert.equal(await t.page.locator("#checkBody li").count(), 14);
    assert.equal(await t.page.locator("#checkBody li .mark-bad").count(), 2);
    assert.match(await t.text("#checkBody li"), /^✘doc-type-ofd-a — DocType="OFD"$/);
    await t.shot("check-noncompliant");
    const original = readFileSync(join(dir, "两项.ofd"));
    await t.page.click("#checkBody button:text('修复此文件')");
    await t.page.waitForSelector("#checkModal", { state: "hidden" });
    await t.waitToast(/^两项\.ofd 完成/);
    // Beside its input the repair never writes over it: the output takes
    // the mode's suffix, and the row says so.
    assert.deepEqual(readFileSync(join(dir, "两项.ofd")), original);
    assert.match((await t.rows()).find((r) => r.name === "两项.ofd").message,
      /^输出与输入文件同名，已改为写入 两项_ofda\.ofd，原文件不会被覆盖/);

    await t.addFiles([join(dir, "两项_ofda.ofd")], 4);
    await openRowAction(t, "两项_ofda.ofd", "检测");
    await t.waitText("#checkBody .check-head", "✔符合 OFD/A 归档要求");
    assert.equal(await t.page.locator("#checkBody button").count(), 0);
    await t.page.keyboard.press("Escape");
    await t.page.waitForSelector("#checkModal", { state: "hidden" });

    await openRowAction(t, "坏.ofd", "检测");
    await t.waitText("#checkBody", /ZIP/);
    assert.equal(await t.page.locator("#checkBody > *").count(), 1);
    assert.equal(await t.page.locator("#checkBody .msg-error").count(), 1);
  }],

  ["checking the whole list hides the row actions until it ends, then marks each row", async (t) => {
    const dir = t.folder("listcheck");
    writeOfd(join(dir, "a.ofd"));
    writeDamaged(join(dir, "b.ofd"));
    writeOfd(join(dir, "c.ofd"));
    // Compliant c.ofd first: a repair of it written into the folder.
    const source = join(t.folder("listcheck-source"), "c.ofd");
    writeOfd(source);
    const repaired = await t.invoke("convert_file", { file: source, outDir: dir, opts: { mode: "ofda", overwrite: true } });
    assert.equal(repaired.status, "ok");
    await t.addFolder(dir, 3);
    await t.setMode("ofda");

    let release;
    const gate = new Promise((resolve) => { release = resolve; });
    await t.page.route("**/invoke/ofda_check_file", async (route) => { await gate; await route.continue(); });
    await t.page.click("#btnBatchCheck");
    await t.waitText("#progressFile", "合规检测中…");
    assert.equal(await t.text("#progressText"), "0/3 · 0%");
    assert.deepEqual((await t.rows()).map((r) => r.buttons), [["定位"], ["定位"], ["定位"]]);
    assert.equal(await t.visible("#btnBatchCheck"), false);
    assert.equal(await t.page.isDisabled("#btnStart"), true);
    release();
    await t.waitToast("检测完成：1 份不合规——行内「转换」可单份修复，或「批量修复」一次处理");
    assert.deepEqual(await statuses(t), { "a.ofd": "不合规", "b.ofd": "失败", "c.ofd": "合规" });
    assert.equal((await t.rows())[0].buttons.length, 5);
    assert.equal(await t.visible("#progressWrap"), false);
    assert.equal(await t.visible("#btnBatchCheck"), true);
  }],

  ["the preview pages through a file with the buttons and the arrow keys", async (t) => {
    const dir = t.folder("preview");
    writeOfd(join(dir, "三页.ofd"), { pages: 3, rects: 12 });
    writeOfd(join(dir, "一页.ofd"));
    writeOfd(join(dir, "缺页.ofd"), { pages: 2, missing: 1 });
    writeDamaged(join(dir, "坏.ofd"));
    await t.addFolder(dir, 4);

    await openRowAction(t, "三页.ofd", "预览");
    await t.waitText("#previewPageInfo", "第 1 / 3 页");
    assert.equal(await t.text("#previewFile"), join(dir, "三页.ofd"));
    assert.match(await t.page.getAttribute("#previewImg", "src"), /^data:image\/png;base64,/);
    const size = await t.page.$eval("#previewImg", (img) => [img.naturalWidth, $("previewStage").clientWidth]);
    assert.equal(size[0], size[1]);  // rendered for the stage's width
    assert.equal(await t.page.isDisabled("#btnPreviewPrev"), true);
    assert.equal(await t.page.isDisabled("#btnPreviewNext"), false);
    await t.page.keyboard.press("ArrowRight");
    await t.waitText("#previewPageInfo", "第 2 / 3 页");
    assert.equal(await t.page.isDisabled("#btnPreviewPrev"), false);
    await t.page.click("#btnPreviewNext");
    await t.waitText("#previewPageInfo", "第 3 / 3 页");
    await t.page.waitForFunction(() => $("btnPreviewNext").disabled && !$("btnPreviewPrev").disabled);
    await t.page.keyboard.press("ArrowLeft");
    await t.waitText("#previewPageInfo", "第 2 / 3 页");
    await t.shot("preview");
    // A resize renders the page again for the new width, once it settles.
    const widths = [];
    t.page.on("request", (r) => {
      if (r.url().endsWith("/invoke/preview_render")) widths.push(JSON.parse(r.postData()).targetWidth);
    });
    await t.page.setViewportSize({ width: 700, height: 860 });
    await t.page.setViewportSize({ width: 640, height: 860 });
    await t.page.waitForTimeout(600);
    await t.page.setViewportSize({ width: 1280, height: 860 });
    assert.equal(widths.length, 1, JSON.stringify(widths));
    assert.ok(widths[0] < 640, JSON.stringify(widths));
    await t.waitText("#previewPageInfo", "第 2 / 3 页");
    await t.page.keyboard.press("Escape");
    await t.page.waitForSelector("#previewModal", { state: "hidden" });

    // A page whose content part is missing is said to be so under its picture,
    // and the word goes when a whole page is shown.
    await openRowAction(t, "缺页.ofd", "预览");
    await t.waitText("#previewPageInfo", "第 1 / 2 页");
    assert.equal(await t.visible("#previewWarnings"), false);
    await t.page.click("#btnPreviewNext");
    await t.waitText("#previewPageInfo", "第 2 / 2 页");
    await t.page.waitForSelector("#previewWarnings", { state: "visible" });
    assert.match(await t.text("#previewWarnings"), /第 2 页的页面文件不在包内: \/Doc_0\/Pages\/Page_1\/Content\.xml/);
    await t.page.click("#btnPreviewPrev");
    await t.waitText("#previewPageInfo", "第 1 / 2 页");
    await t.page.waitForSelector("#previewWarnings", { state: "hidden" });
    await t.page.keyboard.press("Escape");
    await t.page.waitForSelector("#previewModal", { state: "hidden" });

    await openRowAction(t, "一页.ofd", "预览");
    await t.waitText("#previewPageInfo", "第 1 / 1 页");
    await t.page.keyboard.press("ArrowRight");
    await t.page.waitForTimeout(200);
    assert.equal(await t.text("#previewPageInfo"), "第 1 / 1 页");
    assert.equal(await t.page.isDisabled("#btnPreviewPrev"), true);
    assert.equal(await t.page.isDisabled("#btnPreviewNext"), true);
    await t.page.keyboard.press("Escape");
    await t.page.waitForSelector("#previewModal", { state: "hidden" });

    await openRowAction(t, "坏.ofd", "预览");
    await t.waitText("#previewPageInfo", /ZIP/);
    assert.equal(await t.page.getAttribute("#previewPageInfo", "class"), "preview-page msg-error");
    assert.equal(await t.visible("#previewImg"), false);
    assert.equal(await t.visible("#previewLoading"), false);
    assert.equal(await t.page.isDisabled("#btnPreviewNext"), true);
  }],
];
