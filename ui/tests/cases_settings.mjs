// The settings dialog against the real store: the template manager, the
// custom font folders and the configuration backup.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { writeOfd } from "./fixtures.mjs";
import { argsOf, fieldValues, fillKvRows, ignoreRefusals, invoke, kvRowsOf, resetStore, watchCalls } from "./meta_helpers.mjs";

async function openSettings(t) {
  await t.page.click("#btnSettings");
  await t.page.locator("#settingsModal").waitFor({ state: "visible" });
}

async function closeSettings(t) {
  await t.page.click("#settingsModal [data-close]");
  await t.page.waitForFunction(() => document.getElementById("settingsModal").hidden);
}

function managerOptions(t) {
  return t.page.locator("#tplMgrSel option").allTextContents();
}

export const cases = [
  ["the template manager refuses, saves, overwrites by name and deletes", async (t) => {
    await resetStore(t);
    await openSettings(t);
    assert.equal(await t.page.$eval("#tplMgrSel", (e) => e.value), "");
    assert.equal(await t.page.isDisabled("#btnTplMgrDelete"), true);
    assert.deepEqual(await managerOptions(t), ["（新建）"]);

    // Refusals that never reach the back end: name, then contents.
    const refusals = [
      { name: "   ", fill: { tTitle: "标题" }, auto: true, text: "请填写模板名" },
      { name: "档案著录", fill: { tTitle: "  " }, auto: false, text: "模板内容为空：至少填写一个要修改的字段或自定义键" },
    ];
    await watchCalls(t, async (calls) => {
      for (const r of refusals) {
        await t.page.fill("#tplMgrName", r.name);
        for (const [id, text] of Object.entries(r.fill)) await t.page.fill(`#${id}`, text);
        await t.page.setChecked("#tAutoDate", r.auto);
        await t.page.click("#btnTplMgrSave");
        await t.waitText("#tplMgrMsg", r.text);
        assert.equal(await t.page.$eval("#tplMgrMsg", (e) => e.classList.contains("bad-text")), true, r.text);
      }
      assert.equal(argsOf(calls, "meta_template_save").length, 0);
    });

    // A new template, with a name around blanks and a custom key.
    await t.page.fill("#tplMgrName", "  档案著录 ");
    await t.page.fill("#tTitle", "档案");
    await t.page.setChecked("#tAutoDate", true);
    await fillKvRows(t, "#btnTplAddKv", "#tplCustomRows", [["保管期限", "永久"]]);
    await t.page.click("#btnTplMgrSave");
    await t.waitText("#tplMgrMsg", "模板「档案著录」已保存（同名覆盖）");
    const [stored] = await invoke(t, "meta_templates");
    assert.equal(stored.name, "档案著录");
    assert.deepEqual(stored.patch, { title: "档案", customDatas: [["保管期限", "永久"]], autoModDate: true });
    assert.equal(await t.page.$eval("#tplMgrSel", (e) => e.value), String(stored.id));
    assert.equal(await t.page.isDisabled("#btnTplMgrDelete"), false);
    assert.deepEqual(await t.page.locator("#batchTemplateSel option").allTextContents(),
      ["（不使用模板，直接填写）", "档案著录"], "the form lists it too");
    await t.shot("settings-templates");

    // The same name again overwrites: one template, same id, new patch.
    await t.page.fill("#tTitle", "");
    await t.page.check("#tClearCustom");
    await t.page.click("#btnTplMgrSave");
    await t.waitText("#tplMgrMsg", "模板「档案著录」已保存（同名覆盖）");
    const after = await invoke(t, "meta_templates");
    assert.equal(after.length, 1);
    assert.equal(after[0].id, stored.id);
    assert.deepEqual(after[0].patch, { customDatas: [], autoModDate: true });

    // "新建" clears; choosing the template loads it again.
    await t.page.click("#btnTplMgrNew");
    assert.equal(await t.page.$eval("#tplMgrName", (e) => e.value), "");
    assert.deepEqual(await kvRowsOf(t, "#tplCustomRows"), []);
    assert.equal(await t.page.isChecked("#tClearCustom"), false);
    assert.equal(await t.page.isDisabled("#btnTplMgrDelete"), true);
    await t.page.selectOption("#tplMgrSel", String(stored.id));
    assert.equal(await t.page.$eval("#tplMgrName", (e) => e.value), "档案著录");
    assert.equal(await t.page.isChecked("#tClearCustom"), true);
    assert.equal((await fieldValues(t, "t")).title, "");

    // A name holding markup is text everywhere.
    const markup = "<img src=x onerror=alert(1)>&amp;";
    await t.page.click("#btnTplMgrNew");
    await t.page.fill("#tplMgrName", markup);
    await t.page.fill("#tAuthor", "李四");
    await t.page.click("#btnTplMgrSave");
    await t.waitText("#tplMgrMsg", `模板「${markup}」已保存（同名覆盖）`);
    assert.deepEqual(await managerOptions(t), ["（新建）", "档案著录", markup]);
    assert.equal(await t.page.locator("img[src=x]").count(), 0);

    // Deleting: nothing chosen after, the form's list follows.
    await t.page.click("#btnTplMgrDelete");
    await t.waitText("#tplMgrMsg", "模板已删除");
    assert.deepEqual(await managerOptions(t), ["（新建）", "档案著录"]);
    assert.equal(await t.page.$eval("#tplMgrSel", (e) => e.value), "");
    assert.equal(await t.page.isDisabled("#btnTplMgrDelete"), true);
    assert.deepEqual(await t.page.locator("#batchTemplateSel option").allTextContents(),
      ["（不使用模板，直接填写）", "档案著录"]);

    // Each opening starts with nothing chosen.
    await t.page.selectOption("#tplMgrSel", String(stored.id));
    await closeSettings(t);
    await openSettings(t);
    assert.equal(await t.page.$eval("#tplMgrSel", (e) => e.value), "");
    assert.equal(await t.text("#tplMgrMsg"), "");
  }],

  ["a failed template listing lists nothing and says nothing", async (t) => {
    await resetStore(t);
    await invoke(t, "meta_template_save", { name: "看不见", patch: { title: "x" } });
    await t.page.route("**/invoke/meta_templates", (route) =>
      route.fulfill({ status: 422, contentType: "application/json", body: JSON.stringify("配置库不可用") }));
    await t.setMode("meta");
    await openSettings(t);
    assert.deepEqual(await managerOptions(t), ["（新建）"]);
    assert.deepEqual(await t.page.locator("#batchTemplateSel option").allTextContents(), ["（不使用模板，直接填写）"]);
    assert.deepEqual(await t.toasts(), []);
    assert.equal(await t.text("#tplMgrMsg"), "");
    ignoreRefusals(t);
  }],

  ["the metadata form's button opens the settings dialog", async (t) => {
    await resetStore(t);
    await t.setMode("meta");
    await t.page.click("#btnMetaOpenSettings");
    await t.page.locator("#settingsModal").waitFor({ state: "visible" });
    await t.page.keyboard.press("Escape");
    await t.page.waitForFunction(() => document.getElementById("settingsModal").hidden);
  }],

  ["font folders are saved, rescanned and shown again", async (t) => {
    await resetStore(t);
    const fonts = t.folder("fonts");
    const more = t.folder("more fonts");
    await openSettings(t);
    assert.equal(await t.page.$eval("#fontDirs", (e) => e.value), "");
    await t.waitText("#fontStatusText", /^已索引 \d+ 个字体文件（目录 \d+ 个）$/);
    await t.page.fill("#fontDirs", `  ${fonts}  \n\n${more}\n   \n`);
    await t.page.locator("#btnRescan").scrollIntoViewIfNeeded();
    await t.shot("settings-fonts");
    const sent = await watchCalls(t, async (calls) => {
      await t.page.click("#btnRescan");
      await t.waitToast("字体目录已保存，索引更新中");
      return argsOf(calls, "font_rescan");
    });
    assert.deepEqual(sent, [{ customDirs: [fonts, more] }]);
    await t.page.waitForFunction(() => document.getElementById("settingsModal").hidden);
    await t.waitText("#fontsBadge", /^字体索引 \d+ 项$/);
    const info = await invoke(t, "get_startup");
    assert.equal(info.settings.fontDirs, JSON.stringify([fonts, more]));
    await openSettings(t);
    assert.equal(await t.page.$eval("#fontDirs", (e) => e.value), `${fonts}\n${more}`);
    await t.load();
    assert.equal(await t.page.$eval("#fontDirs", (e) => e.value), `${fonts}\n${more}`, "start-up fills the box");
  }],

  ["the configuration backup exports, refuses a foreign file and imports what it wrote", async (t) => {
    await resetStore(t);
    const dir = t.folder("backup");
    writeOfd(join(dir, "样例.ofd"));
    await t.addFiles([join(dir, "样例.ofd")], 1);  // saves "outDir"
    await invoke(t, "meta_template_save", { name: "备份模板", patch: { title: "备份", autoModDate: true } });
    const backup = join(dir, "备份.json");
    await openSettings(t);
    await t.page.locator("#btnConfigImport").scrollIntoViewIfNeeded();
    await t.shot("settings-backup");

    // A cancelled dialog does nothing.
    await watchCalls(t, async (calls) => {
      t.answerDialog("save", null);
      await t.page.click("#btnConfigExport");
      t.answerDialog("open", null);
      await t.page.click("#btnConfigImport");
      await t.page.waitForTimeout(200);
      assert.deepEqual(calls.filter((c) => c.command.startsWith("config_")), []);
    });

    t.answerDialog("save", backup);
    await t.page.click("#btnConfigExport");
    await t.waitToast("配置已导出");
    const written = JSON.parse(readFileSync(backup, "utf8"));
    assert.equal(written.kind, "trovasket-config");
    assert.equal(written.settings.outDir, dir);
    assert.deepEqual(written.templates.map((x) => x.name), ["备份模板"]);

    // A file of another tool, and one that is no JSON: the store is left alone.
    const foreign = join(dir, "别的.json");
    writeFileSync(foreign, JSON.stringify({ kind: "Trovasket-Config", templates: [{ name: "外来", patch: {} }] }));
    const broken = join(dir, "坏.json");
    writeFileSync(broken, "{ not json");
    for (const [path, text] of [[foreign, "不是本工具导出的配置文件（缺少 kind 标识）"], [broken, /^配置文件解析失败：/]]) {
      t.answerDialog("open", path);
      await t.page.click("#btnConfigImport");
      await t.waitToast(text);
    }
    assert.deepEqual((await invoke(t, "meta_templates")).map((x) => x.name), ["备份模板"]);

    // Into an emptied store: the template, the output folder and the
    // manager's list come back.
    await closeSettings(t);
    await resetStore(t);
    assert.equal(await t.page.$eval("#outDir", (e) => e.value), "");
    await openSettings(t);
    assert.deepEqual(await managerOptions(t), ["（新建）"]);
    t.answerDialog("open", backup);
    await t.page.click("#btnConfigImport");
    const counts = Object.keys(written.settings).length;
    await t.waitToast(`导入完成：模板 1 个、设置 ${counts} 项（字体目录已重扫）`);
    await t.waitText("#tplMgrSel", /备份模板/);
    // The start-up refresh runs after the toast and shows the imported output folder.
    await t.page.waitForFunction((d) => document.getElementById("outDir").value === d, dir, { timeout: 10000 });
    assert.deepEqual(await t.page.locator("#batchTemplateSel option").allTextContents(),
      ["（不使用模板，直接填写）", "备份模板"]);
    ignoreRefusals(t);
  }],
];

cases.push(
  ["saving or deleting another template keeps the form's chosen one and prefills from it", async (t) => {
    // The page lists the templates when it enters mode meta below.
    for (const template of await invoke(t, "meta_templates")) await invoke(t, "meta_template_delete", { id: template.id });
    const kept = await invoke(t, "meta_template_save", { name: "年报", patch: { title: "年度报告", autoModDate: true } });
    await invoke(t, "meta_template_save", { name: "其他", patch: { author: "张三" } });
    await t.setMode("meta");
    await t.page.waitForFunction(() => document.querySelectorAll("#batchTemplateSel option").length === 3);
    await t.page.selectOption("#batchTemplateSel", String(kept));
    assert.equal(await t.page.inputValue("#uTitle"), "年度报告");
    await t.page.fill("#uTitle", "手改的标题");  // the prefill after the refresh replaces it

    await openSettings(t);
    await t.page.fill("#tplMgrName", "新模板");
    await t.page.fill("#tTitle", "新");
    await t.page.click("#btnTplMgrSave");
    await t.waitText("#tplMgrMsg", "模板「新模板」已保存（同名覆盖）");
    await closeSettings(t);
    assert.equal(await t.page.$eval("#batchTemplateSel", (e) => e.value), String(kept));
    assert.equal(await t.page.inputValue("#uTitle"), "年度报告");
    await t.waitText("#batchTemplateHint", /^已按模板「年报」预填：/);

    // The chosen one itself saved again: still chosen, the form shows what
    // it now holds.
    await openSettings(t);
    await t.page.selectOption("#tplMgrSel", String(kept));
    await t.page.fill("#tTitle", "改过的年报");
    await t.page.click("#btnTplMgrSave");
    await t.waitText("#tplMgrMsg", "模板「年报」已保存（同名覆盖）");
    await closeSettings(t);
    assert.equal(await t.page.$eval("#batchTemplateSel", (e) => e.value), String(kept));
    assert.equal(await t.page.inputValue("#uTitle"), "改过的年报");

    // Gone from the list: no template, an empty form.
    await openSettings(t);
    await t.page.selectOption("#tplMgrSel", String(kept));
    await t.page.click("#btnTplMgrDelete");
    await t.waitText("#tplMgrMsg", "模板已删除");
    await closeSettings(t);
    assert.equal(await t.page.$eval("#batchTemplateSel", (e) => e.value), "");
    assert.equal(await t.page.inputValue("#uTitle"), "");
  }],
);
