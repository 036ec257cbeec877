// Real documents from the sample corpus (OFD_CORPUS_DIR, default
// ../shared/corpus beside the source tree), read only: listed, previewed
// and checked, never converted in place. Skipped when the corpus is absent.
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const sourceRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const corpus = join(process.env.OFD_CORPUS_DIR || join(sourceRoot, "../shared/corpus"), "ofd");
const INVOICE = "converter__20240531141733.ofd";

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
];
