// Real documents from the sample corpus (OFD_CORPUS_DIR, default
// ../shared/corpus beside the source tree), read only: listed, previewed,
// checked and converted into a folder of the test's own, never in place.
// Skipped when the corpus is absent.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, readdirSync, readFileSync, symlinkSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const sourceRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const corpusRoot = process.env.OFD_CORPUS_DIR || join(sourceRoot, "../shared/corpus");
const corpus = join(corpusRoot, "ofd");
const INVOICE = "converter__20240531141733.ofd";

// Sample PDFs for a PDF to OFD batch: plain ones, one with a page tree the
// conversion cannot walk whole, and one no reader opens.
// red_stamp.pdf carries a Popup annotation, which has no OFD form and is
// dropped with a warning: the report's warnings are checked on it.
const PDFS = ["alphatrans.pdf", "attachment.pdf", "basicapi.pdf", "tracemonkey.pdf",
  "Pages-tree-refs.pdf", "red_stamp.pdf", "bug1980958.pdf"];
const UNOPENABLE = "bug1980958.pdf";
// A one-page sample with text, pictures and colour, converted alone and
// previewed.
const PREVIEWED = "alphatrans.pdf";
// A warning as the batch report and the rows give it: its kind, the page
// it belongs to (or the document), then its text.
const WARNING = /^\[[A-Za-z]+\] (第\d+页|文档): ./;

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
    await t.recordTexts(["progressText", "progressFile"]);
    await t.page.click("#btnStart");
    await t.page.waitForSelector("#doneBar", { state: "visible", timeout: 300000 });
    assert.match(await t.text("#doneText"), new RegExp(`^完成：成功 ${PDFS.length - 1} · 失败 1 · 跳过 0`));
    // One progress step per file's outcome, in order, and the name of each
    // file as it finished.
    const steps = (await t.seenTexts("progressText")).map((s) => {
      const step = /^(\d+)\/(\d+) · \d+%$/.exec(s);
      assert.ok(step && Number(step[2]) === PDFS.length, s);
      return Number(step[1]);
    });
    assert.deepEqual(steps, PDFS.map((_, i) => i).concat(PDFS.length));
    const finished = (await t.seenTexts("progressFile")).filter((s) => s.startsWith("已完成："));
    assert.deepEqual(finished.map((s) => s.slice("已完成：".length)).sort(), PDFS.slice().sort());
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
    assert.match(report[UNOPENABLE][6], /打开 PDF 失败/);
    // Every warning of a converted file is in its line, each with its kind
    // and the page it belongs to, and they are the warnings its row shows.
    let warned = 0;
    for (const name of PDFS.filter((n) => n !== UNOPENABLE)) {
      assert.deepEqual(report[name].slice(1, 4), ["PDF→OFD", "ok", rows[name].pages], name);
      const warnings = report[name][5].split(" | ").filter(Boolean);
      for (const w of warnings) assert.match(w, WARNING, name);
      assert.deepEqual(warnings, await t.row(name).locator(".msg-warn").allTextContents(), name);
      if (warnings.length) warned += 1;
    }
    assert.ok(warned > 0, "no converted sample gave a warning: the check above saw nothing");
  }],

  ["one sample PDF converted from its row lands beside it, and a page of the OFD previews", async (t) => {
    const source = join(corpusRoot, "pdf", PREVIEWED);
    if (!existsSync(source)) {
      console.log(`      (skipped: no sample PDF at ${source})`);
      return;
    }
    // A copy, not a link: the output goes beside the file, which must be
    // the test's own folder, never the corpus.
    const dir = t.folder("one-pdf");
    copyFileSync(source, join(dir, PREVIEWED));
    await t.setMode("pdf2ofd");
    await t.addFiles([join(dir, PREVIEWED)], 1);
    await t.row(PREVIEWED).getByRole("button", { name: "转换" }).click();
    const stem = PREVIEWED.replace(/\.pdf$/, "");
    await t.waitToast(new RegExp(`^${stem}\\.pdf 完成（\\d+\\.\\ds），已输出到源文件目录$`), 120000);
    const row = (await t.rows())[0];
    assert.equal(row.status, "完成");
    assert.equal(row.pages, "1");
    for (const w of await t.row(PREVIEWED).locator(".msg-warn").allTextContents()) assert.match(w, WARNING);
    const converted = join(dir, `${stem}.ofd`);
    assert.equal(readFileSync(converted).subarray(0, 2).toString(), "PK");

    await t.setMode("ofd2pdf");
    await t.waitToast("已按新模式过滤掉 1 个不适用文件");
    await t.addFiles([converted], 1);
    await t.row(`${stem}.ofd`).getByRole("button", { name: "预览" }).click();
    await t.waitText("#previewPageInfo", "第 1 / 1 页", 60000);
    await t.page.waitForFunction(() => $("previewImg").complete && !$("previewImg").hidden);
    // The image as drawn: its size follows the page (taller than wide),
    // and a good part of it is neither white nor one flat colour.
    const drawn = await t.page.evaluate(() => {
      const img = $("previewImg");
      const canvas = document.createElement("canvas");
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const g = canvas.getContext("2d");
      g.drawImage(img, 0, 0);
      const px = g.getImageData(0, 0, canvas.width, canvas.height).data;
      let inked = 0;
      const colours = new Set();
      for (let i = 0; i < px.length; i += 4) {
        if (px[i] < 200 || px[i + 1] < 200 || px[i + 2] < 200) inked += 1;
        colours.add((px[i] >> 4) << 8 | (px[i + 1] >> 4) << 4 | px[i + 2] >> 4);
      }
      return { width: img.naturalWidth, height: img.naturalHeight, shown: img.getBoundingClientRect().width,
        inked: inked / (px.length / 4), colours: colours.size };
    });
    assert.ok(drawn.width > 300 && drawn.height > drawn.width && drawn.shown > 300, JSON.stringify(drawn));
    assert.ok(drawn.inked > 0.01 && drawn.colours > 8, JSON.stringify(drawn));
    await t.shot("pdf2ofd-converted-preview");
  }],
];
