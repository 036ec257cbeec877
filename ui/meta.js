// The metadata mode: the form that gives every file of a batch one patch
// (typed, or prefilled from a stored template), or each file its own patch
// from an imported workbook; and the editor that reads one file's document
// information and writes the changes back into that file. The settings
// dialog (settings.js) builds its template fields from the pieces here.
//
// A patch built by the form or the template manager is the batch's patch
// record: each of the eight standard members as its trimmed text, absent
// when left empty (a batch never removes a member); `customDatas` absent
// (the document's custom keys stay) or a list of [key, value] pairs that
// replaces them all (the empty list clears them); and `autoModDate`. The
// editor sends the edit record instead, where null clears a member and an
// absent one is left alone.
//
// A classic script after app.js, whose shared names it uses. Text from a
// file, a template or a message only ever becomes node text.
"use strict";

// The standard members in the order of the form and the manager. `key` is
// the field id after its prefix: "u" form, "t" manager, "e" editor.
const META_FIELDS = [
  { label: "标题", member: "title", key: "Title" },
  { label: "作者", member: "author", key: "Author" },
  { label: "主题", member: "subject", key: "Subject" },
  { label: "关键词", member: "keywords", key: "Keywords" },
  { label: "创建者", member: "creator", key: "Creator" },
  { label: "生成器", member: "producer", key: "Producer" },
  { label: "文档用途", member: "docUsage", key: "DocUsage" },
  { label: "摘要", member: "abstract", key: "Abstract" },
];
// The editor shows the abstract right after the subject.
const META_EDITOR_ORDER = ["title", "author", "subject", "abstract", "keywords", "creator", "producer", "docUsage"];
const META_WORKBOOK_FILTER = [{ name: "Excel 工作簿", extensions: ["xlsx"] }];

// ---- building blocks, shared with settings.js ---------------------------

// A null or missing value as the empty text.
function metaText(value) {
  return value === null || value === undefined ? "" : String(value);
}

function textField(id, placeholder) {
  const input = el("input");
  input.type = "text";
  input.autocomplete = "off";
  if (id) input.id = id;
  if (placeholder) input.placeholder = placeholder;
  return input;
}

function tipIcon(text) {
  const tip = el("span", "tip");
  tip.title = text;
  return tip;
}

// A labelled box; `checked` its state at start.
function checkLabel(id, text, checked) {
  const box = el("input");
  box.type = "checkbox";
  box.id = id;
  box.checked = checked;
  return el("label", "check", box, text);
}

function buttonWithId(id, text, className) {
  const node = el("button", className, text);
  node.type = "button";
  node.id = id;
  return node;
}

function fieldLabel(forId, ...children) {
  const label = el("label", null, ...children);
  label.htmlFor = forId;
  return label;
}

// A dialog's head: its title and the close button (data-close: app.js
// binds it).
function modalHead(title) {
  const close = el("button", "icon-btn");
  close.type = "button";
  close.title = "关闭";
  close.dataset.close = "";
  const ns = "http://www.w3.org/2000/svg";
  const icon = document.createElementNS(ns, "svg");
  icon.setAttribute("class", "icon");
  icon.setAttribute("viewBox", "0 0 24 24");
  icon.setAttribute("aria-hidden", "true");
  const cross = document.createElementNS(ns, "path");
  cross.setAttribute("d", "M6 6l12 12M18 6L6 18");
  icon.append(cross);
  close.append(icon);
  return el("div", "modal-head", el("h2", null, title), close);
}

// The eight text fields with their labels, in `order`; the form and the
// manager show what an empty field means.
function metaFieldGrid(prefix, order, withPlaceholders) {
  const grid = el("div", "meta-grid");
  for (const member of order) {
    const field = META_FIELDS.find((f) => f.member === member);
    const id = prefix + field.key;
    const placeholder = withPlaceholders ? (member === "keywords" ? "多个以分号分隔" : "留空 = 不修改") : "";
    grid.append(el("div", "field", fieldLabel(id, field.label), textField(id, placeholder)));
  }
  return grid;
}

// One key-value row; `onChange` hears every edit and the removal.
function addKvRowTo(rows, key, value, onChange) {
  const keyField = textField(null, "键名（如：档号）");
  keyField.classList.add("kv-key");
  keyField.value = key;
  const valueField = textField(null, "值");
  valueField.classList.add("kv-value");
  valueField.value = value;
  const row = el("div", "kv-row", keyField, valueField);
  const remove = button("×", "btn ghost kv-del", () => {
    row.remove();
    if (onChange) onChange();
  });
  remove.title = "删除该行";
  row.append(remove);
  if (onChange) {
    keyField.addEventListener("input", onChange);
    valueField.addEventListener("input", onChange);
  }
  rows.append(row);
  return row;
}

// [key trimmed, value as typed] of the rows whose trimmed key is not empty.
function kvPairs(rows) {
  const pairs = [];
  for (const row of rows.querySelectorAll(".kv-row")) {
    const key = row.querySelector(".kv-key").value.trim();
    if (key) pairs.push([key, row.querySelector(".kv-value").value]);
  }
  return pairs;
}

// The custom-metadata block: its head, the rows, the add button (which
// adds an empty row and puts the cursor into it), then `boxes`.
function customBlock(head, rowsId, addId, boxes, onChange) {
  const rows = el("div", "kv-rows");
  rows.id = rowsId;
  const add = buttonWithId(addId, "+ 添加键值", "btn ghost kv-add");
  add.addEventListener("click", () => {
    addKvRowTo(rows, "", "", onChange).querySelector(".kv-key").focus();
    if (onChange) onChange();
  });
  return el("div", "kv-block", head, rows, add, el("div", "kv-boxes", ...boxes));
}

// The patch of the form (prefix "u") or of the manager ("t").
function collectFormPatch(prefix, rows) {
  const patch = {};
  for (const field of META_FIELDS) {
    const text = $(prefix + field.key).value.trim();
    if (text) patch[field.member] = text;
  }
  if ($(prefix + "ClearCustom").checked) {
    patch.customDatas = [];
  } else {
    const pairs = kvPairs(rows);
    if (pairs.length) patch.customDatas = pairs;
  }
  patch.autoModDate = $(prefix + "AutoDate").checked;
  return patch;
}

// Fills the form or the manager from a template's patch, replacing what was
// typed. A template may hold any JSON value; what is not a patch reads as
// the empty one.
function fillFormFromPatch(prefix, rows, patch, onChange) {
  const p = patch && typeof patch === "object" && !Array.isArray(patch) ? patch : {};
  for (const field of META_FIELDS) {
    $(prefix + field.key).value = typeof p[field.member] === "string" ? p[field.member] : "";
  }
  const custom = Array.isArray(p.customDatas) ? p.customDatas : null;
  $(prefix + "ClearCustom").checked = custom !== null && custom.length === 0;
  rows.replaceChildren();
  for (const pair of custom || []) {
    if (Array.isArray(pair)) addKvRowTo(rows, metaText(pair[0]), metaText(pair[1]), onChange);
  }
  $(prefix + "AutoDate").checked = p.autoModDate !== false;
}

// Whether a batch patch changes anything. In a batch patch null and a
// blank text leave a member alone, as an absent one does, so they do not
// count (an imported row of blanks is summed up as "无修改（将跳过）" and must
// not then be sent, where it would still move the file's ModDate); the
// custom list counts whenever it is a list, the empty one included.
function metaPatchHasChange(patch) {
  if (!patch || typeof patch !== "object") return false;
  for (const [name, value] of Object.entries(patch)) {
    if (name === "customDatas" || name === "autoModDate") continue;
    if (value !== null && value !== undefined && String(value).trim() !== "") return true;
  }
  return Array.isArray(patch.customDatas);
}

function templateSummary(patch) {
  if (!patch || typeof patch !== "object") return "";
  const f = META_FIELDS.filter((x) => typeof patch[x.member] === "string" && patch[x.member].trim() !== "").length;
  const c = Array.isArray(patch.customDatas) ? 1 : 0;
  if (f + c === 0) return "";
  return `修改 ${f + c} 处（标准字段 ${f}${c ? " + 自定义键替换" : ""}）`;
}

// The stored templates; a failed listing is an empty list.
async function listTemplates() {
  try {
    const list = await ofd.invoke("meta_templates");
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

function templateOptions(select, firstText, templates) {
  const first = el("option", null, firstText);
  first.value = "";
  select.replaceChildren(first, ...templates.map((t) => {
    const option = el("option", null, metaText(t.name));
    option.value = String(t.id);
    return option;
  }));
}

// ---- the metadata form ----------------------------------------------------

function templateById(id) {
  if (id === "") return null;
  return state.templates.find((t) => String(t.id) === id) || null;
}

function buildMetaForm() {
  const radio = (value, text, tip) => {
    const input = el("input");
    input.type = "radio";
    input.name = "metaMode";
    input.value = value;
    input.checked = value === state.metaMode;
    input.addEventListener("change", () => { if (input.checked) setMetaMode(value); });
    return el("label", "check", input, text, tipIcon(tip));
  };
  const select = el("select");
  select.id = "batchTemplateSel";
  templateOptions(select, "（不使用模板，直接填写）", []);
  select.addEventListener("change", prefillUnifiedFromTemplate);
  const openSettings = buttonWithId("btnMetaOpenSettings", "打开设置…", "btn secondary");
  openSettings.addEventListener("click", () => openSettingsModal());

  const hint = el("div", "meta-hint");
  hint.id = "batchTemplateHint";
  const unified = el("div", "meta-part",
    el("div", "meta-template-row", fieldLabel("batchTemplateSel", "应用模板",
      tipIcon("选择模板后按模板预填下方表单，可微调；模板在「设置」中管理")), select, openSettings),
    metaFieldGrid("u", META_FIELDS.map((f) => f.member), true),
    customBlock(el("div", "kv-head", el("b", null, "自定义元数据"), el("span", "muted small", "应用于每份文件"),
      tipIcon("填写后整体替换原文档自定义键；承载档号、保管期限等档案字段")),
    "uCustomRows", "btnUAddKv",
    [checkLabel("uClearCustom", "清空原文档全部自定义键", false), checkLabel("uAutoDate", "保存时自动更新修改时间", true)],
    updateBatchTemplateHint),
    hint);
  unified.id = "metaUnified";

  const exportButton = buttonWithId("btnMetaExcelExport", "导出 Excel…", "btn secondary");
  exportButton.addEventListener("click", metaExcelExport);
  const importButton = buttonWithId("btnMetaExcelImport", "导入 Excel…", "btn secondary");
  importButton.addEventListener("click", metaExcelImport);
  const summary = el("div", "meta-perfile-list");
  summary.id = "metaPerFileList";
  const perFile = el("div", "meta-part",
    el("div", "meta-buttons", exportButton, importButton),
    el("div", "muted small", "导出后按行填写（空单元格 = 不修改该字段），完成后导入并「批量编辑」"),
    summary);
  perFile.id = "metaPerFile";
  perFile.hidden = true;

  $("metaForm").replaceChildren(
    el("div", "meta-switch",
      radio("unified", "统一设置", "所有文件使用同一套元数据：按模板预填下方表单，可微调"),
      radio("perfile", "按文件设置", "按导入文件列表导出 Excel 逐行填写后导入，每份文件使用各自的元数据")),
    unified, perFile);

  for (const field of META_FIELDS) $("u" + field.key).addEventListener("input", updateBatchTemplateHint);
  $("uClearCustom").addEventListener("change", updateBatchTemplateHint);
  $("uAutoDate").addEventListener("change", updateBatchTemplateHint);
  updateBatchTemplateHint();
}

function setMetaMode(mode) {
  state.metaMode = mode;
  $("metaUnified").hidden = mode !== "unified";
  $("metaPerFile").hidden = mode !== "perfile";
  updateBatchTemplateHint();
}

function collectUnifiedPatch() {
  return collectFormPatch("u", $("uCustomRows"));
}

async function refreshBatchTemplates() {
  const templates = await listTemplates();
  state.templates = templates;
  const select = $("batchTemplateSel");
  const chosen = select.value;
  templateOptions(select, "（不使用模板，直接填写）", templates);
  select.value = templateById(chosen) ? chosen : "";
  prefillUnifiedFromTemplate();
}

function prefillUnifiedFromTemplate() {
  const chosen = templateById($("batchTemplateSel").value);
  fillFormFromPatch("u", $("uCustomRows"), chosen ? chosen.patch : null, updateBatchTemplateHint);
  updateBatchTemplateHint();
}

function updateBatchTemplateHint() {
  const hint = $("batchTemplateHint");
  if (state.metaExcel) {
    hint.textContent = "";
    hint.classList.remove("bad");
    return;
  }
  const patch = collectUnifiedPatch();
  const changes = metaPatchHasChange(patch);
  const chosen = templateById($("batchTemplateSel").value);
  if (chosen) {
    const name = metaText(chosen.name);
    hint.textContent = changes
      ? `已按模板「${name}」预填：${templateSummary(patch)}（可在上方表单微调）`
      : `模板「${name}」没有可修改字段，请在上方表单填写或到「设置」中编辑模板`;
  } else {
    hint.textContent = changes
      ? `统一设置：${templateSummary(patch)}（所有文件使用同一套元数据）`
      : "统一设置：填写要修改的字段（留空 = 不修改），所有文件使用同一套元数据";
  }
  hint.classList.toggle("bad", !changes);
}

// ---- the per-file workbook ------------------------------------------------

// What the last import read, for the summary's head line.
let metaImportCounts = { rows: 0, matched: 0 };

// Forgets the imported per-file metadata and its summary.
function clearMetaExcel() {
  state.metaExcel = null;
  $("metaPerFileList").replaceChildren();
  updateBatchTemplateHint();
}

// Forgets a removed file's entry and its summary line.
function dropMetaExcelFile(file) {
  if (!Array.isArray(state.metaExcel)) return;
  state.metaExcel = state.metaExcel.filter((entry) => entry.file !== file);
  showPerFileSummary();
}

function showPerFileSummary() {
  const { rows, matched } = metaImportCounts;
  const list = $("metaPerFileList");
  list.replaceChildren(el("div", "ok-text",
    `已导入 ${matched} 份文件的元数据（表格共 ${rows} 行，忽略 ${rows - matched} 行未匹配/空行）`));
  for (const entry of state.metaExcel || []) {
    list.append(el("div", "meta-perfile-line",
      `✔ ${baseName(metaText(entry.file))} — ${templateSummary(entry.patch) || "无修改（将跳过）"}`));
  }
}

// The path chosen in the "open" (one file) or "save" dialog; null when
// cancelled or when the dialog failed, which is shown as an error.
async function choosePath(kind, options) {
  try {
    const chosen = await chooseDialog(kind, options);
    return (Array.isArray(chosen) ? chosen[0] : chosen) || null;
  } catch (e) {
    toast(errorText(e), "error");
    return null;
  }
}

async function metaExcelExport() {
  if (!state.files.length) {
    toast("请先添加文件", "error");
    return;
  }
  const outPath = await choosePath("save", { defaultPath: "元数据按文件填写表.xlsx", filters: META_WORKBOOK_FILTER });
  if (!outPath) return;
  const chosen = templateById($("batchTemplateSel").value);
  const custom = chosen && chosen.patch && Array.isArray(chosen.patch.customDatas) ? chosen.patch.customDatas : [];
  const customKeys = custom.filter(Array.isArray).map((pair) => metaText(pair[0]));
  await withLoading($("btnMetaExcelExport"), "导出中…", async () => {
    try {
      const n = await ofd.invoke("meta_excel_export", { files: state.files.slice(), outPath, customKeys });
      toast(`已导出 ${n} 行填写表（含填写说明页），在 Excel 中编辑完成后「导入 Excel…」`, "ok");
    } catch (e) {
      toast(errorText(e), "error");
    }
  });
}

async function metaExcelImport() {
  if (!state.files.length) {
    toast("请先添加文件", "error");
    return;
  }
  const path = await choosePath("open", { multiple: false, filters: META_WORKBOOK_FILTER });
  if (!path) return;
  await withLoading($("btnMetaExcelImport"), "导入中…", async () => {
    let result;
    try {
      result = await ofd.invoke("meta_excel_import", { path, files: state.files.slice() });
    } catch (e) {
      toast(errorText(e), "error");
      return;
    }
    state.metaExcel = Array.isArray(result.patches) ? result.patches : [];
    metaImportCounts = { rows: Number(result.rows) || 0, matched: Number(result.matched) || 0 };
    showPerFileSummary();
    updateBatchTemplateHint();
  });
}

// ---- the editor -----------------------------------------------------------

// The file being edited and what was read from it: the eight values as
// shown and the custom pairs as JSON text. No snapshot, no save.
const metaEditor = { file: "", snapshot: null };

function buildMetaModal() {
  const message = el("div", "modal-msg");
  message.id = "metaEditMsg";
  const path = el("div", "path-line");
  path.id = "metaEditFile";
  const docId = el("div", "muted small");
  docId.id = "metaEditDocId";
  const signedBox = el("input");
  signedBox.type = "checkbox";
  signedBox.id = "eIncludeSigned";
  const signed = el("div", null, el("label", "check bad-text", signedBox, "包含已签名件（保存将使原签名失效）"));
  signed.id = "eSignedWrap";
  signed.hidden = true;
  const save = buttonWithId("btnMetaSave", "保存", "btn primary");
  save.addEventListener("click", saveMetaEdit);
  const form = el("div", "meta-edit-form",
    docId,
    metaFieldGrid("e", META_EDITOR_ORDER, false),
    customBlock(el("div", "kv-head", el("b", null, "自定义元数据"),
      el("span", "muted small", "保存后", el("b", null, "整体替换"), "原文档自定义键")),
    "editCustomRows", "btnEditAddKv", [checkLabel("eAutoDate", "保存时自动更新修改时间", true)]),
    signed,
    el("div", "muted small", "未修改的字段保持原值；清空字段 = 删除该字段内容；保存到原文件"),
    el("div", "modal-actions", save));
  form.id = "metaEditForm";
  form.hidden = true;
  $("metaModal").querySelector(".modal-card").replaceChildren(
    modalHead("编辑元数据（首个文档）"), path, form, message);
}

function showEditMessage(text, bad) {
  const line = $("metaEditMsg");
  line.textContent = text;
  line.classList.toggle("bad-text", bad);
}

async function runMetaEdit(file) {
  metaEditor.file = file;
  metaEditor.snapshot = null;
  $("metaEditFile").textContent = file;
  $("metaEditDocId").textContent = "";
  showEditMessage("", false);
  $("metaEditForm").hidden = true;
  openModal($("metaModal"));
  let result;
  try {
    result = await ofd.invoke("meta_read_file", { path: file });
  } catch (e) {
    if (metaEditor.file === file) showEditMessage(errorText(e), true);
    return;
  }
  if (metaEditor.file !== file) return;  // another file was opened meanwhile
  const info = result.docInfo || {};
  const docCount = Number(result.docCount) || 0;
  $("metaEditDocId").textContent = `DocID：${info.docId ? metaText(info.docId) : "（无）"}（只读）` +
    (docCount > 1 ? ` · 多文档包（${docCount} 个）：仅编辑首个文档` : "");
  const values = {};
  for (const field of META_FIELDS) {
    values[field.member] = metaText(info[field.member]);
    $("e" + field.key).value = values[field.member];
  }
  const rows = $("editCustomRows");
  rows.replaceChildren();
  const pairs = [];
  for (const pair of Array.isArray(info.customDatas) ? info.customDatas : []) {
    if (!Array.isArray(pair)) continue;
    pairs.push([metaText(pair[0]), metaText(pair[1])]);
    addKvRowTo(rows, metaText(pair[0]), metaText(pair[1]));
  }
  $("eAutoDate").checked = true;
  $("eIncludeSigned").checked = false;
  $("eSignedWrap").hidden = !result.hadSignature;
  metaEditor.snapshot = { values, custom: JSON.stringify(pairs) };
  $("metaEditForm").hidden = false;
}

async function saveMetaEdit() {
  const { file, snapshot } = metaEditor;
  if (!file || !snapshot) return;
  const patch = {};
  let changed = false;
  for (const field of META_FIELDS) {
    const text = $("e" + field.key).value;
    if (text === snapshot.values[field.member]) continue;
    patch[field.member] = text.trim() === "" ? null : text;
    changed = true;
  }
  const pairs = kvPairs($("editCustomRows"));
  if (JSON.stringify(pairs) !== snapshot.custom) {
    patch.customDatas = pairs;
    changed = true;
  }
  if (!changed) {
    toast("未修改任何字段（未改动的字段保持原值）", "info");
    return;
  }
  patch.autoModDate = $("eAutoDate").checked;
  await withLoading($("btnMetaSave"), "保存中…", async () => {
    let result;
    try {
      result = await ofd.invoke("meta_edit_file", { path: file, patch, includeSigned: $("eIncludeSigned").checked });
    } catch (e) {
      showEditMessage(errorText(e), true);
      return;
    }
    if (!result.changed) {
      showEditMessage("内容未变化，未写入文件", false);
      return;
    }
    state.outcomes.set(file, {
      file, status: "ok", error: "", warnings: Array.isArray(result.warnings) ? result.warnings : [],
      outPath: file, pages: 0, secondsMs: 0,
    });
    lastDoneFile = file;
    toast("元数据已保存到原文件", "ok");
    closeModal($("metaModal"));
    renderTable();
  });
}

buildMetaForm();
buildMetaModal();
