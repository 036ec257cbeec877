// The page itself: start-up, the four modes and their options, the shared
// widgets, the file list with its filter and escaping.
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { writeOfd } from "./fixtures.mjs";

// A folder of five OFD files (one in a subfolder, one with its extension in
// capitals) and a PDF, as the folder dialog would hand it over.
function mixedFolder(t) {
  const dir = t.folder("mixed");
  mkdirSync(join(dir, "sub"));
  for (const name of ["b.ofd", "a.ofd", "C.OFD", "sub/d.ofd"]) writeOfd(join(dir, name));
  writeFileSync(join(dir, "x.pdf"), "%PDF-1.4\n");
  return { dir, listed: ["C.OFD", "a.ofd", "b.ofd", "d.ofd"] };
}

async function names(t) {
  return (await t.rows()).map((r) => r.name);
}

// Path texts and the names and folders the page makes of them.
const PATHS = [
  { path: "/data/报告.ofd", name: "报告.ofd", folder: "/data" },
  { path: "C:\\文档\\b.ofd", name: "b.ofd", folder: "C:\\文档" },
  { path: "/data/sub/", name: "sub", folder: "/data" },   // trailing separator
  { path: "D:\\x\\dir\\\\", name: "dir", folder: "D:\\x" },
  { path: "/top.ofd", name: "top.ofd", folder: "/" },    // at the root
  { path: "mixed/seps\\c.ofd", name: "c.ofd", folder: "mixed/seps" },
];

// What each mode shows: hint, start button, text modes, whether the page
// range, the ofda-only boxes, the signed-files box and the metadata form
// are visible, and the signed-files box's text.
const MODES = [
  { mode: "ofd2pdf", hint: "支持 .ofd 文件", start: "开始转换", textModes: ["真实文本（可检索）", "全轮廓（不可检索）"],
    pages: true, ofda: false, signed: null, metaForm: false },
  { mode: "ofda", hint: "支持 .ofd 文件", start: "批量修复", textModes: [],
    pages: false, ofda: true, signed: "强制修复已签名件", metaForm: false },
  { mode: "meta", hint: "支持 .ofd 文件", start: "批量编辑", textModes: [],
    pages: false, ofda: false, signed: "包含已签名件", metaForm: true },
  // Last: it drops the listed .ofd file.
  { mode: "pdf2ofd", hint: "支持 .pdf 文件", start: "开始转换",
    textModes: ["自动（嵌入搬运+降级轮廓）", "仅嵌入字体", "全轮廓（不可检索）"],
    pages: true, ofda: false, signed: null, metaForm: false },
];

export const cases = [
  ["start-up shows the versions, an empty list and the first mode", async (t) => {
    assert.equal(await t.text("#versionBadge"), "工具 v0.4.0");
    assert.equal(await t.visible("#emptyState"), true);
    assert.equal(await t.visible("#fileTable"), false);
    assert.equal(await t.text("#fileCount"), "未添加文件");
    assert.equal(await t.page.isDisabled("#btnStart"), true);
    assert.equal(await t.page.getAttribute(".tab.active", "data-mode"), "ofd2pdf");
  }],

  ["each mode shows its own options, and the thumb sits under its tab", async (t) => {
    const dir = t.folder("modes");
    writeOfd(join(dir, "样例.ofd"));
    await t.addFiles([join(dir, "样例.ofd")], 1);
    for (const m of MODES) {
      await t.setMode(m.mode);
      assert.equal(await t.text("#acceptHint"), m.hint, m.mode);
      assert.equal(await t.text("#btnStart"), m.start, m.mode);
      assert.deepEqual(await t.page.locator("#textMode option").allTextContents(), m.textModes, m.mode);
      assert.equal(await t.visible("#optTextMode"), m.textModes.length > 0, m.mode);
      assert.equal(await t.visible("#optPages"), m.pages, m.mode);
      assert.equal(await t.visible("#embedFonts"), m.ofda, m.mode);
      assert.equal(await t.visible("#ofdaNote"), m.ofda, m.mode);
      assert.equal(await t.visible("#btnBatchCheck"), m.ofda, m.mode);  // files are listed
      assert.equal(await t.visible("#optForceSigned"), m.signed !== null, m.mode);
      if (m.signed) assert.equal(await t.text("#optForceText"), m.signed, m.mode);
      // (Shown, though it may hold nothing yet.)
      assert.equal(await t.page.$eval("#metaForm", (e) => !e.hidden), m.metaForm, m.mode);
      assert.equal(await t.visible("#metaNote"), m.metaForm, m.mode);
      // The thumb moves over 280 ms.
      await t.page.waitForFunction(() => {
        const thumb = document.getElementById("tabThumb").getBoundingClientRect();
        const tab = document.querySelector(".tab.active").getBoundingClientRect();
        return Math.abs(thumb.left - tab.left) < 1 && Math.abs(thumb.width - tab.width) < 1;
      });
      await t.shot(`mode-${m.mode}`);
    }
  }],

  ["a folder added twice lists its files once; the output folder follows the first file and is kept", async (t) => {
    const { dir, listed } = mixedFolder(t);
    await t.addFolder(dir, 4);
    assert.deepEqual(await names(t), listed);
    await t.addFiles([join(dir, "b.ofd")]);
    await t.addFolder(dir);
    await t.page.waitForTimeout(200);
    assert.deepEqual(await names(t), listed);
    assert.equal(await t.text("#fileCount"), "已添加 4 份文件");
    const row = (await t.rows())[0];
    assert.equal(row.title, join(dir, "C.OFD"));
    assert.equal(row.status, "待处理");
    assert.deepEqual(row.buttons, ["定位", "转换", "预览", "移除"]);
    assert.equal(await t.page.inputValue("#outDir"), dir);
    assert.equal(await t.page.isDisabled("#btnStart"), false);
    await t.page.reload();  // the next start shows the saved folder
    await t.page.waitForFunction((d) => $("outDir").value === d, dir);
  }],

  ["a mode change keeps files of its extension in any case and drops the rest with a notice", async (t) => {
    const { dir } = mixedFolder(t);
    await t.addFolder(dir, 4);
    for (const mode of ["ofda", "meta", "ofd2pdf"]) {
      await t.setMode(mode);
      assert.equal(await t.text("#fileCount"), "已添加 4 份文件", mode);
    }
    await t.setMode("pdf2ofd");
    await t.waitToast("已按新模式过滤掉 4 个不适用文件");
    assert.equal(await t.visible("#emptyState"), true);
    assert.equal(await t.page.isDisabled("#btnStart"), true);
    await t.addFolder(dir, 1);
    assert.deepEqual(await names(t), ["x.pdf"]);
    assert.deepEqual((await t.rows())[0].buttons, ["定位", "转换", "移除"]);
  }],

  ["file names holding markup are shown as text", async (t) => {
    const dir = t.folder("markup");
    const tricky = ['<img src=x onerror="window.__injected=1">&amp;.ofd', "a<script>window.__injected=2&b.ofd"];
    for (const name of tricky) writeOfd(join(dir, name));
    await t.addFolder(dir, 2);
    const rows = await t.rows();
    assert.deepEqual(rows.map((r) => r.name).sort(), tricky.slice().sort());
    assert.deepEqual(rows.map((r) => r.title).sort(), tricky.map((n) => join(dir, n)).sort());
    assert.equal(await t.page.locator("#fileRows img, #fileRows script").count(), 0);
    assert.equal(await t.page.evaluate(() => window.__injected), undefined);
  }],

  ["names and folders come from both kinds of separator", async (t) => {
    const got = await t.page.evaluate((rows) => rows.map((r) => ({
      path: r.path, name: baseName(r.path), folder: folderOf(r.path),
    })), PATHS);
    assert.deepEqual(got, PATHS);
  }],

  ["removing a row and clearing the list", async (t) => {
    const { dir } = mixedFolder(t);
    await t.addFolder(dir, 4);
    await t.row("a.ofd").getByRole("button", { name: "移除" }).click();
    assert.deepEqual(await names(t), ["C.OFD", "b.ofd", "d.ofd"]);
    await t.page.click("#btnClear");
    assert.equal(await t.text("#fileCount"), "未添加文件");
    assert.equal(await t.visible("#emptyState"), true);
    assert.equal(await t.visible("#fileTable"), false);
    assert.equal(await t.page.isDisabled("#btnStart"), true);
  }],

  ["without a desktop, locate and the open-folder button name the full path; a vanished file is an error", async (t) => {
    const dir = t.folder("reveal");
    writeOfd(join(dir, "r.ofd"));
    await t.addFiles([join(dir, "r.ofd")], 1);
    t.reveals();
    await t.row("r.ofd").getByRole("button", { name: "定位" }).click();
    await t.waitToast(`没有桌面可以打开，文件在：${join(dir, "r.ofd")}`);
    await t.page.click("#btnReveal");
    await t.waitToast(`没有桌面可以打开，文件夹在：${dir}`);
    assert.equal(await t.page.locator("#toasts .toast-error").count(), 2);
    assert.deepEqual(t.reveals(), [], "nothing is started");
    await t.shot("reveal-no-desktop");
    rmSync(join(dir, "r.ofd"));
    await t.row("r.ofd").getByRole("button", { name: "定位" }).click();
    await t.waitToast(`路径不存在：${join(dir, "r.ofd")}`);
  }],

  ["the font badge follows fonts-ready", async (t) => {
    const status = await t.page.evaluate(() => ofd.invoke("font_status"));
    await t.page.evaluate(() => refreshFontBadge({ ready: false }));
    assert.equal(await t.text("#fontsBadge"), "字体扫描中…");
    await t.page.evaluate(() => ofd.invoke("font_rescan", { customDirs: [] }));
    await t.waitText("#fontsBadge", `字体索引 ${status.indexedFiles} 项`);
    assert.equal(await t.page.getAttribute("#fontsBadge", "class"), "badge badge-ok");
  }],

  ["Escape closes only the later of two open dialogs; a click on the overlay closes one", async (t) => {
    await t.page.evaluate(() => { openModal($("checkModal")); openModal($("previewModal")); });
    await t.page.keyboard.press("Escape");
    await t.page.waitForSelector("#previewModal", { state: "hidden" });
    assert.equal(await t.visible("#checkModal"), true);
    await t.page.mouse.click(5, 5);  // the overlay, outside the card
    await t.page.waitForSelector("#checkModal", { state: "hidden" });
  }],

  ["a failing start replaces the page with the failure", async (t) => {
    await t.page.route("**/invoke/get_startup", (route) =>
      route.fulfill({ status: 422, contentType: "application/json", body: JSON.stringify("配置库不可用") }));
    await t.page.goto(t.url);
    await t.waitText("pre.init-failed", "初始化失败：配置库不可用");
    t.problems.length = 0;  // the refused call is logged as a failed request
  }],

  ["files dragged onto the window are added; the zone shows the hover while they are over it", async (t) => {
    const { dir } = mixedFolder(t);
    // The shell's drag-and-drop notifications, as the window delivers them.
    const zoneHovered = () => t.page.$eval("#dropZone", (z) => z.classList.contains("hover"));
    await t.page.evaluate(() => onDragDrop({ type: "enter", paths: [] }));
    assert.equal(await zoneHovered(), true);
    await t.page.evaluate(() => onDragDrop({ type: "leave", paths: [] }));
    assert.equal(await zoneHovered(), false);
    await t.page.evaluate((d) => onDragDrop({ type: "drop", paths: [d] }), dir);
    await t.waitText("#fileCount", "已添加 4 份文件");
    assert.equal(await zoneHovered(), false);
  }],

  ["a toast leaves 3.6 s after it shows", async (t) => {
    const gone = await t.page.evaluate(() => new Promise((resolve) => {
      const shown = performance.now();
      toast("<i>提示</i>", "ok");
      const box = document.querySelector("#toasts .toast");
      new MutationObserver(() => {
        if (!box.isConnected) resolve({ after: performance.now() - shown, text: box.textContent });
      }).observe($("toasts"), { childList: true });
    }));
    assert.equal(gone.text, "<i>提示</i>");
    assert.ok(gone.after >= 3600 && gone.after < 4400, String(gone.after));
  }],
];
