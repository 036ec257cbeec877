// Helpers of the metadata and settings cases: calling the back end as the
// page does, watching what the page sends, and putting the shared store
// back to empty (every case of a run shares one bridge and its HOME).
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";

// A command through the page's own bridge.
export function invoke(t, name, args = {}) {
  return t.page.evaluate(([n, a]) => ofd.invoke(n, a), [name, args]);
}

// Runs `body(calls)` while every command the page sends is written down in
// `calls` as {command, args}.
export async function watchCalls(t, body) {
  const calls = [];
  const onRequest = (request) => {
    const found = /\/invoke\/([a-z_]+)$/.exec(request.url());
    if (found) calls.push({ command: found[1], args: request.postDataJSON() });
  };
  t.page.on("request", onRequest);
  try {
    return await body(calls);
  } finally {
    t.page.off("request", onRequest);
  }
}

// The browser logs a refused command (422) as a failed request; where a
// case expects refusals, those lines are not faults.
export function ignoreRefusals(t) {
  const kept = t.problems.filter((p) => !/status of 422/.test(p));
  t.problems.splice(0, t.problems.length, ...kept);
}

export function argsOf(calls, command) {
  return calls.filter((c) => c.command === command).map((c) => c.args);
}

// No templates, no output folder, no custom font folders; then the page is
// loaded again so that it starts from that.
export async function resetStore(t) {
  for (const template of await invoke(t, "meta_templates")) {
    await invoke(t, "meta_template_delete", { id: template.id });
  }
  await invoke(t, "setting_set", { key: "outDir", value: "" });
  await invoke(t, "font_rescan", { customDirs: [] });
  await t.load();
}

// The file's bytes and modification time, to tell an untouched file.
export function fileStamp(path) {
  const st = statSync(path);
  return `${st.size}:${st.mtimeMs}`;
}

export function filesIn(dir) {
  return readdirSync(dir).map((name) => join(dir, name));
}

// Fills the key-value rows of a block: one "+ 添加键值" click per pair.
export async function fillKvRows(t, addButton, rowsBox, pairs) {
  for (const [key, value] of pairs) {
    await t.page.click(addButton);
    const row = t.page.locator(`${rowsBox} .kv-row`).last();
    await row.locator(".kv-key").fill(key);
    await row.locator(".kv-value").fill(value);
  }
}

// The rows of a block as [key, value] pairs, as shown.
export function kvRowsOf(t, rowsBox) {
  return t.page.$$eval(`${rowsBox} .kv-row`, (rows) =>
    rows.map((r) => [r.querySelector(".kv-key").value, r.querySelector(".kv-value").value]));
}

// The values of the eight fields with one prefix, by member.
export function fieldValues(t, prefix) {
  return t.page.evaluate((p) => Object.fromEntries(
    META_FIELDS.map((f) => [f.member, document.getElementById(p + f.key).value])), prefix);
}
