// The metadata mode: the unified form and its hint, templates prefilling
// it, the per-file workbook buttons, a batch with the form's patch, and the
// editor of one file against the real metadata library.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, statSync } from "node:fs";
import { join } from "node:path";
import { writeDamaged, writeOfd } from "./fixtures.mjs";
import { argsOf, fieldValues, fileStamp, fillKvRows, ignoreRefusals, invoke, kvRowsOf, resetStore, watchCalls } from "./meta_helpers.mjs";

const CORPUS = process.env.OFD_CORPUS_DIR || join(import.meta.dirname, "..", "..", "..", "shared", "corpus");
const SIGNED_SAMPLE = join(CORPUS, "ofd", "sign__DigitalSign.ofd");

// Lists `names` (fresh one-page packages) in mode "meta"; answers their paths.
async function metaList(t, folderName, names) {
  const dir = t.folder(folderName);
  const paths = names.map((name) => join(dir, name));
  for (const path of paths) writeOfd(path);
  await t.setMode("meta");
  await t.addFiles(paths, paths.length);
  return { dir, paths };
}

// Unified-form inputs, the hint they give and the patch the batch would
// send; one case per line.
const FORM_CASES = [
  { what: "nothing typed changes nothing", fields: {}, kv: [], clear: false, auto: true,
    hint: "统一设置：填写要修改的字段（留空 = 不修改），所有文件使用同一套元数据", red: true, patch: null },
  { what: "the date box alone changes nothing", fields: {}, kv: [], clear: false, auto: false,
    hint: "统一设置：填写要修改的字段（留空 = 不修改），所有文件使用同一套元数据", red: true, patch: null },
  { what: "blanks only change nothing", fields: { uTitle: "   " }, kv: [["  ", "v"]], clear: false, auto: true,
    hint: "统一设置：填写要修改的字段（留空 = 不修改），所有文件使用同一套元数据", red: true, patch: null },
  { what: "the clear box alone sends the empty custom list", fields: {}, kv: [], clear: true, auto: true,
    hint: "统一设置：修改 1 处（标准字段 0 + 自定义键替换）（所有文件使用同一套元数据）", red: false,
    patch: { customDatas: [], autoModDate: true } },
  { what: "fields are trimmed; a blank key is dropped, an empty value kept", fields: { uTitle: " 年报 ", uKeywords: "a;b" },
    kv: [[" 档号 ", " A-1 "], ["  ", "lost"], ["期限", ""]], clear: false, auto: false,
    hint: "统一设置：修改 3 处（标准字段 2 + 自定义键替换）（所有文件使用同一套元数据）", red: false,
    patch: { title: "年报", keywords: "a;b", customDatas: [["档号", " A-1 "], ["期限", ""]], autoModDate: false } },
  { what: "the clear box wins over rows", fields: { uAuthor: "张三" }, kv: [["档号", "A-1"]], clear: true, auto: true,
    hint: "统一设置：修改 2 处（标准字段 1 + 自定义键替换）（所有文件使用同一套元数据）", red: false,
    patch: { author: "张三", customDatas: [], autoModDate: true } },
];

export const cases = [
  ["the unified form's hint and patch follow what is typed; no change, no batch", async (t) => {
    await resetStore(t);
    const { dir } = await metaList(t, "form", ["a.ofd"]);
    assert.equal(await t.visible("#metaUnified"), true);
    assert.equal(await t.visible("#metaPerFile"), false);
    for (const c of FORM_CASES) {
      await t.page.selectOption("#batchTemplateSel", "");  // empties the form
      for (const [id, text] of Object.entries(c.fields)) await t.page.fill(`#${id}`, text);
      await fillKvRows(t, "#btnUAddKv", "#uCustomRows", c.kv);
      await t.page.setChecked("#uClearCustom", c.clear);
      await t.page.setChecked("#uAutoDate", c.auto);
      assert.equal(await t.text("#batchTemplateHint"), c.hint, c.what);
      assert.equal(await t.page.$eval("#batchTemplateHint", (e) => e.classList.contains("bad")), c.red, c.what);
      if (c.patch) {
        assert.deepEqual(await t.page.evaluate(() => collectUnifiedPatch()), c.patch, c.what);
        continue;
      }
      await watchCalls(t, async (calls) => {
        await t.page.click("#btnStart");
        await t.waitToast("统一设置未填写任何修改字段（留空 = 不修改）");
        assert.equal(argsOf(calls, "start_batch").length, 0, c.what);
      });
    }
    await t.shot("meta-form");
    assert.equal(await t.page.$eval("#outDir", (e) => e.value), dir);
  }],

  ["a batch with the form's patch writes it into each output file", async (t) => {
    await resetStore(t);
    const { paths } = await metaList(t, "batch", ["b1.ofd", "b2.ofd"]);
    const out = t.folder("batch-out");
    t.answerDialog("folder", out);
    await t.page.click("#btnPickDir");
    await t.page.fill("#uSubject", "  季度报告 ");
    await fillKvRows(t, "#btnUAddKv", "#uCustomRows", [["档号", "Q-3"]]);
    const cfg = await watchCalls(t, async (calls) => {
      await t.page.click("#btnStart");
      await t.waitText("#doneText", /^完成：成功 2 · 失败 0 · 跳过 0/, 30000);
      return argsOf(calls, "start_batch")[0].cfg;
    });
    assert.deepEqual(cfg.metaPatch, { subject: "季度报告", customDatas: [["档号", "Q-3"]], autoModDate: true });
    assert.equal(cfg.metaPatches, null);
    const outcomes = await t.page.evaluate(() => [...state.outcomes.values()]);
    assert.equal(outcomes.length, paths.length);
    for (const outcome of outcomes) {
      const read = await invoke(t, "meta_read_file", { path: outcome.outPath });
      assert.equal(read.docInfo.subject, "季度报告", outcome.outPath);
      assert.equal(read.docInfo.title, "测试文档", "an untouched member stays");
      assert.deepEqual(read.docInfo.customDatas, [["档号", "Q-3"]]);
    }
  }],

  ["templates prefill the form; the choice survives a new listing", async (t) => {
    await resetStore(t);
    const clearing = await invoke(t, "meta_template_save", { name: "清空键", patch: { title: "T", customDatas: [], autoModDate: false } });
    const keyed = await invoke(t, "meta_template_save", { name: "<b>档案</b>&", patch: { customDatas: [["档号", null], ["期限", "30年"]] } });
    const empty = await invoke(t, "meta_template_save", { name: "空模板", patch: { autoModDate: true } });
    await t.load();
    await metaList(t, "templates", ["c.ofd"]);
    assert.deepEqual(await t.page.locator("#batchTemplateSel option").allTextContents(),
      ["（不使用模板，直接填写）", "清空键", "<b>档案</b>&", "空模板"]);
    assert.equal(await t.page.locator("#batchTemplateSel b").count(), 0, "a template name is text");

    // Template, then what the form shows: clear box, date box, rows, title, hint.
    const rows = [
      { id: clearing, clear: true, auto: false, kv: [], title: "T",
        hint: "已按模板「清空键」预填：修改 2 处（标准字段 1 + 自定义键替换）（可在上方表单微调）", red: false },
      { id: keyed, clear: false, auto: true, kv: [["档号", ""], ["期限", "30年"]], title: "",
        hint: "已按模板「<b>档案</b>&」预填：修改 1 处（标准字段 0 + 自定义键替换）（可在上方表单微调）", red: false },
      { id: empty, clear: false, auto: true, kv: [], title: "",
        hint: "模板「空模板」没有可修改字段，请在上方表单填写或到「设置」中编辑模板", red: true },
      { id: "", clear: false, auto: true, kv: [], title: "",
        hint: "统一设置：填写要修改的字段（留空 = 不修改），所有文件使用同一套元数据", red: true },
    ];
    for (const r of rows) {
      await t.page.fill("#uAuthor", "typed before");
      await t.page.selectOption("#batchTemplateSel", String(r.id));
      assert.equal(await t.page.isChecked("#uClearCustom"), r.clear, r.hint);
      assert.equal(await t.page.isChecked("#uAutoDate"), r.auto, r.hint);
      assert.deepEqual(await kvRowsOf(t, "#uCustomRows"), r.kv, r.hint);
      assert.equal((await fieldValues(t, "u")).title, r.title, r.hint);
      assert.equal((await fieldValues(t, "u")).author, "", "prefilling replaces what was typed");
      assert.equal(await t.text("#batchTemplateHint"), r.hint);
      assert.equal(await t.page.$eval("#batchTemplateHint", (e) => e.classList.contains("bad")), r.red, r.hint);
    }
    await t.page.selectOption("#batchTemplateSel", String(keyed));
    await t.page.evaluate(() => refreshBatchTemplates());
    assert.equal(await t.page.$eval("#batchTemplateSel", (e) => e.value), String(keyed));
    await invoke(t, "meta_template_delete", { id: keyed });
    await t.page.evaluate(() => refreshBatchTemplates());
    assert.equal(await t.page.$eval("#batchTemplateSel", (e) => e.value), "", "a deleted template is no longer chosen");
  }],

  ["the per-file part: workbook buttons, their refusals and the imported summary", async (t) => {
    await resetStore(t);
    await t.setMode("meta");
    await t.page.check("input[name=metaMode][value=perfile]");
    assert.equal(await t.visible("#metaUnified"), false);
    assert.equal(await t.visible("#metaPerFile"), true);
    for (const id of ["#btnMetaExcelExport", "#btnMetaExcelImport"]) {
      await t.page.click(id);
      await t.waitToast("请先添加文件");
    }
    const dir = t.folder("perfile");
    const paths = ["一.ofd", "二.ofd", "三.ofd"].map((name) => join(dir, name));
    for (const path of paths) writeOfd(path);
    await t.addFiles(paths, 3);
    // A cancelled dialog asks nothing of the back end.
    await watchCalls(t, async (calls) => {
      t.answerDialog("save", null);
      await t.page.click("#btnMetaExcelExport");
      await t.page.waitForTimeout(200);
      assert.equal(argsOf(calls, "meta_excel_export").length, 0);
    });
    // The real export writes one row per listed file.
    t.answerDialog("save", join(dir, "表.xlsx"));
    await t.page.click("#btnMetaExcelExport");
    await t.waitToast("已导出 3 行填写表（含填写说明页），在 Excel 中编辑完成后「导入 Excel…」");
    assert.ok(statSync(join(dir, "表.xlsx")).size > 0);
    // The summary is drawn from an import's answer; this one is played by
    // the test, so that it holds a patch that changes nothing.
    await t.page.route("**/invoke/meta_excel_import", (route) => route.fulfill({
      status: 200, contentType: "application/json", body: JSON.stringify({
        rows: 5, matched: 2, patches: [
          { file: paths[0], patch: { title: "一号", customDatas: [["档号", "1"]], autoModDate: true } },
          { file: paths[1], patch: { title: "  ", autoModDate: true } },
        ],
      }),
    }));
    t.answerDialog("open", join(dir, "表.xlsx"));
    await t.page.click("#btnMetaExcelImport");
    await t.waitText("#metaPerFileList", /已导入/);
    assert.deepEqual(await t.page.locator("#metaPerFileList > div").allTextContents(), [
      "已导入 2 份文件的元数据（表格共 5 行，忽略 3 行未匹配/空行）",
      "✔ 一.ofd — 修改 2 处（标准字段 1 + 自定义键替换）",
      "✔ 二.ofd — 无修改（将跳过）",
    ]);
    await t.shot("meta-perfile");
    // The batch sends only the patch that changes something.
    const out = t.folder("perfile-out");
    t.answerDialog("folder", out);
    await t.page.click("#btnPickDir");
    const cfg = await watchCalls(t, async (calls) => {
      await t.page.click("#btnStart");
      await t.waitText("#doneText", /^完成：/, 30000);
      return argsOf(calls, "start_batch")[0].cfg;
    });
    assert.equal(cfg.metaPatch, null);
    assert.deepEqual(cfg.metaPatches.map((p) => p.file), [paths[0]]);
    // Removing a file drops its line; adding one drops the whole import.
    await t.row("一.ofd").locator("button", { hasText: "移除" }).click();
    assert.equal(await t.page.locator("#metaPerFileList > div").count(), 2);
    writeOfd(join(dir, "四.ofd"));
    await t.addFiles([join(dir, "四.ofd")], 3);
    assert.equal(await t.text("#metaPerFileList"), "");
    await t.page.click("#btnStart");
    await t.waitToast("按文件设置尚未导入有效的 Excel 数据（导出 → 在 Excel 中填写 → 导入）");
  }],

  ["the editor shows a file's metadata and writes back only what was changed", async (t) => {
    await resetStore(t);
    const { paths } = await metaList(t, "edit", ["<编辑>&.ofd"]);
    const file = paths[0];
    // Opens the editor and waits for the read.
    const edit = async () => {
      await t.row("<编辑>&.ofd").locator("button", { hasText: "编辑" }).click();
      await t.page.locator("#metaEditForm").waitFor({ state: "visible" });
    };
    await edit();
    assert.equal(await t.text("#metaEditDocId"), "DocID：a1b2c3d4e5f60718293a4b5c6d7e8f90（只读）");
    assert.equal(await t.text("#metaEditFile"), file);
    assert.equal(await t.visible("#eSignedWrap"), false);
    assert.deepEqual(await fieldValues(t, "e"),
      { title: "测试文档", author: "", subject: "", keywords: "", creator: "", producer: "", docUsage: "", abstract: "" });
    assert.deepEqual(await t.page.$$eval("#metaEditForm .meta-grid label", (ls) => ls.map((l) => l.textContent)),
      ["标题", "作者", "主题", "摘要", "关键词", "创建者", "生成器", "文档用途"]);
    await t.shot("meta-editor");

    // Saving without an edit sends nothing and leaves the file alone.
    const before = fileStamp(file);
    await watchCalls(t, async (calls) => {
      await t.page.click("#btnMetaSave");
      await t.waitToast("未修改任何字段（未改动的字段保持原值）");
      assert.equal(argsOf(calls, "meta_edit_file").length, 0);
    });
    assert.equal(fileStamp(file), before);

    // Edits, then the patch sent: a leading blank is kept, a cleared field
    // is null, the custom rows replace the list.
    const steps = [
      { what: "set fields and a custom key", fill: { eTitle: " 新标题", eAuthor: "张三" }, kv: [["档号", "A-1"], [" ", "x"]],
        patch: { title: " 新标题", author: "张三", customDatas: [["档号", "A-1"]], autoModDate: true },
        after: { title: "新标题", author: "张三" }, rows: [["档号", "A-1"]] },
      { what: "clear the title, keep the rest", fill: { eTitle: "  " }, kv: [],
        patch: { title: null, autoModDate: true }, after: { title: "", author: "张三" }, rows: [["档号", "A-1"]] },
    ];
    for (const s of steps) {
      for (const [id, text] of Object.entries(s.fill)) await t.page.fill(`#${id}`, text);
      await fillKvRows(t, "#btnEditAddKv", "#editCustomRows", s.kv);
      const sent = await watchCalls(t, async (calls) => {
        await t.page.click("#btnMetaSave");
        await t.waitToast("元数据已保存到原文件");
        return argsOf(calls, "meta_edit_file")[0];
      });
      assert.deepEqual(sent, { path: file, patch: s.patch, includeSigned: false }, s.what);
      await t.page.waitForFunction(() => document.getElementById("metaModal").hidden);
      assert.equal((await t.rows())[0].status, "完成", s.what);
      await t.page.evaluate(() => document.querySelectorAll("#toasts .toast").forEach((n) => n.remove()));
      await edit();
      const shown = await fieldValues(t, "e");
      for (const [member, value] of Object.entries(s.after)) assert.equal(shown[member], value, `${s.what}: ${member}`);
      assert.deepEqual(await kvRowsOf(t, "#editCustomRows"), s.rows, s.what);
    }
    await t.page.keyboard.press("Escape");
    await t.page.waitForFunction(() => document.getElementById("metaModal").hidden);
  }],

  ["the editor's refusals: a damaged file and a signed one", async (t) => {
    await resetStore(t);
    const dir = t.folder("refusals");
    const damaged = join(dir, "坏.ofd");
    writeDamaged(damaged);
    const listed = [damaged];
    const signed = join(dir, "签名.ofd");
    if (existsSync(SIGNED_SAMPLE)) {
      copyFileSync(SIGNED_SAMPLE, signed);
      listed.push(signed);
    } else {
      console.log(`      (no corpus at ${CORPUS}: the signed file is left out)`);
    }
    await t.setMode("meta");
    await t.addFiles(listed, listed.length);

    await t.row("坏.ofd").locator("button", { hasText: "编辑" }).click();
    await t.waitText("#metaEditMsg", /^打开失败：/);
    assert.equal(await t.page.$eval("#metaEditMsg", (e) => e.classList.contains("bad-text")), true);
    assert.equal(await t.visible("#metaEditForm"), false);
    await t.page.click("#metaModal [data-close]");
    await t.page.waitForFunction(() => document.getElementById("metaModal").hidden);
    ignoreRefusals(t);
    if (listed.length < 2) return;

    await t.row("签名.ofd").locator("button", { hasText: "编辑" }).click();
    await t.page.locator("#metaEditForm").waitFor({ state: "visible" });
    assert.equal(await t.visible("#eSignedWrap"), true);
    await t.shot("meta-editor-signed");
    const before = fileStamp(signed);
    await t.page.fill("#eTitle", "改");
    await t.page.click("#btnMetaSave");
    await t.waitText("#metaEditMsg", "原文档含电子签章：保存将使签名失效。请勾选「包含已签名件」后重试");
    assert.equal(fileStamp(signed), before);
    await t.page.check("#eIncludeSigned");
    await t.page.click("#btnMetaSave");
    await t.waitToast("元数据已保存到原文件");
    const read = await invoke(t, "meta_read_file", { path: signed });
    assert.equal(read.docInfo.title, "改");
    ignoreRefusals(t);
  }],
];
