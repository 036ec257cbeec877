// Real documents from the sample corpus (OFD_CORPUS_DIR, default
// ../shared/corpus beside the source tree), read only: listed, previewed,
// checked and converted into a folder of the test's own, never in place.
// Skipped when the corpus is absent.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, symlinkSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const sourceRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const corpusRoot = process.env.OFD_CORPUS_DIR || join(sourceRoot, "../shared/corpus");
const corpus = join(corpusRoot, "ofd");
const INVOICE = "converter__20240531141733.ofd";

// Sample PDFs for a PDF to OFD batch: plain ones, one with a page tree the
// conversion cannot walk whole, and one no reader opens.
const PDFS = ["alphatrans.pdf", "attachment.pdf", "basicapi.pdf", "tracemonkey.pdf",
  "Pages-tree-refs.pdf", "bug1980958.pdf"];
const UNOPENABLE = "bug1980958.pdf";

// The fields of one line of the batch report (quoted fields unquoted).
function csvFields(line) {
  const fields = [];
  let field = "";
  let quoted = false;
  for (let i = 0; i < line.length; i += 1) {
    const c = line[i];
    if (quoted) {
      if (c === '"' && line[i + 1] === '"') { field += '"'; i += 1; }
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") { fields.push(field); field = ""; }
    else field += c;
  }
  fields.push(field);
  return fields;
}

export const cases = [
  ["the corpus lists whole, a real invoice previews and a signed file checks", async (t) => {
    if (!existsSync(join(corpus, INVOICE))) {
      console.log(`      (skipped: no sample corpus at ${corpus})`);
      return;
    }
    const count = readdirSync(corpus).filter((f) => f.toLowerCase().endsWith(".ofd")).length;
    await t.addFolder(corpus, count);
    await t.row(INVOICE).getByRole("button", { name: "预览" }).click();
    await t.waitText("#previewPageInfo", "第 1 / 1 页", 30000);
    const size = await t.page.$eval("#previewImg", (img) => [img.naturalWidth, img.naturalHeight]);
    assert.ok(size[0] > 600 && size[1] > 300, JSON.stringify(size));
    await t.shot("corpus-invoice-preview");
    await t.page.keyboard.press("Escape");
    await t.page.waitForSelector("#previewModal", { state: "hidden" });

    await t.setMode("ofda");
    await t.row("sign__helloworld.ofd").getByRole("button", { name: "检测" }).click();
    await t.waitText("#checkBody .check-head", /不合规|符合/, 30000);
    assert.equal(await t.page.locator("#checkBody li").count(), 14);
    assert.match(await t.page.locator("#checkBody li").allInnerTexts().then((l) => l.join("\n")), /signature-valid/);
  }],

  ["a PDF to OFD batch over a folder of sample PDFs writes one OFD and one report line per file", async (t) => {
    const pdfs = join(corpusRoot, "pdf");
    if (!PDFS.every((name) => existsSync(join(pdfs, name)))) {
      console.log(`      (skipped: no sample PDFs at ${pdfs})`);
      return;
    }
    const dir = t.folder("pdfs");
    for (const name of PDFS) symlinkSync(join(pdfs, name), join(dir, name));
    await t.setMode("pdf2ofd");
    await t.addFolder(dir, PDFS.length);
    const out = t.folder("ofd-out");
    t.answerDialog("folder", out);
    await t.page.click("#btnPickDir");
    await t.page.waitForFunction((d) => $("outDir").value === d, out);
    await t.page.click("#btnStart");
    await t.page.waitForSelector("#doneBar", { state: "visible", timeout: 300000 });
    assert.match(await t.text("#doneText"), new RegExp(`^完成：成功 ${PDFS.length - 1} · 失败 1 · 跳过 0`));
    const rows = Object.fromEntries((await t.rows()).map((r) => [r.name, r]));
    assert.equal(rows[UNOPENABLE].status, "失败");
    assert.match(rows[UNOPENABLE].message, /PDF 解析失败: 打开 PDF 失败/);
    assert.equal(rows["tracemonkey.pdf"].pages, "14");

    const written = readdirSync(out).filter((f) => f.endsWith(".ofd"));
    assert.equal(written.length, PDFS.length - 1, JSON.stringify(readdirSync(out)));
    for (const f of written) assert.equal(readFileSync(join(out, f)).subarray(0, 2).toString(), "PK", f);

    const lines = readFileSync(join(out, "batch-report.csv"), "utf8").replace(/^\ufeff/, "").split("\n").filter(Boolean);
    assert.equal(lines.length, PDFS.length + 1, "the header and one line per file");
    const report = Object.fromEntries(lines.slice(1).map((l) => csvFields(l)).map((f) => [f[0].split(/[\\/]/).pop(), f]));
    for (const name of PDFS) assert.ok(report[name], name);
    assert.equal(report[UNOPENABLE][2], "fail");
    // Every warning of a converted file is in its line, each with its kind
    // and the page it belongs to.
    for (const name of PDFS.filter((n) => n !== UNOPENABLE)) {
      const warnings = report[name][5].split(" | ").filter(Boolean);
      for (const w of warnings) assert.match(w, /^\[[A-Za-z]+\] (第\d+页|文档): /, name);
    }
  }],
];
