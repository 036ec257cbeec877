// The page itself: start-up, the four modes and their options, the shared
// widgets, the file list with its filter and escaping.
import assert from "node:assert/strict";
import { join } from "node:path";
import { writeOfd } from "./fixtures.mjs";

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
];
