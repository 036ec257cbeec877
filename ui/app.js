// The page: shared widgets, start-up, the four modes with their options, the
// output folder, the file list, and the runs (batch, one file, compliance
// check, preview). The back end does all document work; the page collects
// options, calls commands through `ofd` (bridge.js) and shows what comes back.
//
// Text from outside (file names, paths, errors, warnings, rule texts) only
// ever reaches the page as node text (textContent, title), never as markup;
// `esc` is there for any markup a caller still builds.
//
// The script is a classic one: its top-level names (`state`, `$`, `toast`,
// `openModal`, `closeModal`, `withLoading`, `esc`, `reveal`, `renderTable`,
// `refreshStartup`, `refreshFontBadge`, `baseName`, `errorText`, ...) are
// shared with meta.js and settings.js, which load after it and provide the
// metadata form, the editor and the settings dialog:
//   refreshBatchTemplates()   list the templates into the form (a promise)
//   collectUnifiedPatch()     the unified form's patch
//   metaPatchHasChange(patch) whether a patch changes anything
//   clearMetaExcel()          drop the imported per-file metadata and summary
//   dropMetaExcelFile(file)   drop one removed file's per-file metadata
//   runMetaEdit(file)         open the editor on one file
//   openSettingsModal()       open the settings dialog
// `chooseDialog(kind, options)` is the page's one way to the open, save and
// folder dialogs: the shell's native ones in the window, the page's own
// chooser in a browser on the loopback bridge.
// `init` runs once every script has loaded.
"use strict";

const $ = (id) => document.getElementById(id);

const MODE_META = {
  ofd2pdf: { tab: "OFD → PDF", exts: [".ofd"], hint: "支持 .ofd 文件", textModes: ["real", "outline"] },
  pdf2ofd: { tab: "PDF → OFD", exts: [".pdf"], hint: "支持 .pdf 文件", textModes: ["auto", "embed", "outline"] },
  ofda: { tab: "OFD → OFD/A 归档", exts: [".ofd"], hint: "支持 .ofd 文件", textModes: [] },
  meta: { tab: "元数据编辑", exts: [".ofd"], hint: "支持 .ofd 文件", textModes: [] },
};

const TEXT_MODE_LABELS = {
  real: "真实文本（可检索）",
  auto: "自动（嵌入搬运+降级轮廓）",
  embed: "仅嵌入字体",
  outline: "全轮廓（不可检索）",
};

const STATUS_LABELS = {
  ok: "完成",
  fail: "失败",
  skip: "跳过",
  wait: "待处理",
  compliant: "合规",
  noncompliant: "不合规",
};

const OUT_DIR_KEY = "outDir";
const TOAST_MS = 3600;
const PREVIEW_RESIZE_MS = 300;
const PREVIEW_DEFAULT_WIDTH = 720;

// The page's state for the window's life. `outcomes` maps a file path to
// the last result shown for it (a FileOutcome or a record of its shape).
const state = {
  mode: "ofd2pdf",
  files: [],
  outcomes: new Map(),
  // Listed files the back end cannot take (a name that is not UTF-8), with
  // the reason: shown as failed rows, never sent to a run.
  refused: new Map(),
  running: false,
  jobId: null,
  csvPath: "",
  onlyFail: false,
  cancelRequested: false,
  checking: false,
  templates: [],
  metaMode: "unified",
  metaExcel: null,
  preview: { file: "", page: 0, pages: 0 },
};

// The file whose row flashes on the next drawing of the table.
let lastDoneFile = null;
// From the start click to the answer of start_batch; events that arrive in
// that time are held and handled after the answer (a short batch can end
// before its id is known).
let batchStarting = false;
let heldEvents = [];

// ---- small helpers -------------------------------------------------------

// Text for markup: every outside text that goes into generated markup.
function esc(value) {
  if (value === null || value === undefined) return "";
  return String(value)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

// The text of a rejected command (a string) or of a fault in the page.
function errorText(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}

// An element with a class and children (texts become text nodes).
function el(tag, className, ...children) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  for (const child of children) {
    if (child === null || child === undefined) continue;
    node.append(child instanceof Node ? child : String(child));
  }
  return node;
}

function button(text, className, onClick) {
  const node = el("button", className, text);
  node.type = "button";
  node.addEventListener("click", onClick);
  return node;
}

// The click handler of a control that starts work on files. The second
// click of a double click asks for nothing new: the work the first one
// started may have ended already (a few small files end within a double
// click's interval) or the table may have put a fresh button under the
// pointer, and either way that click would start the same work again.
function singleClick(handler) {
  return (event) => {
    if (event.detail > 1) return undefined;
    return handler(event);
  };
}

function trimSeparators(path) {
  return String(path || "").replace(/[\\/]+$/, "");
}

// The last path component; "\" and "/" both separate.
function baseName(path) {
  const trimmed = trimSeparators(path);
  return trimmed.slice(Math.max(trimmed.lastIndexOf("\\"), trimmed.lastIndexOf("/")) + 1);
}

// The folder of a path: cut at its last separator (a file at the root keeps
// the root).
function folderOf(path) {
  const trimmed = trimSeparators(path);
  const cut = Math.max(trimmed.lastIndexOf("\\"), trimmed.lastIndexOf("/"));
  if (cut < 0) return "";
  return cut === 0 ? trimmed.slice(0, 1) : trimmed.slice(0, cut);
}

function hasModeExtension(path, mode) {
  const lower = String(path).toLowerCase();
  return MODE_META[mode].exts.some((ext) => lower.endsWith(ext));
}

function seconds(ms) {
  return ((Number(ms) || 0) / 1000).toFixed(1);
}

function percent(done, total) {
  return Math.floor((done * 100) / Math.max(total, 1) + 0.5);
}

// ---- shared widgets ------------------------------------------------------

function openModal(dialog) {
  dialog.classList.remove("closing");
  dialog.hidden = false;
  const first = dialog.querySelector("button");
  if (first) first.focus({ preventScroll: true });
}

function closeModal(dialog) {
  if (dialog.hidden || dialog.classList.contains("closing")) return;
  // A dialog that waits for an answer (the page's chooser) hears of every
  // way it closes: its own buttons, the overlay, Escape.
  const onClose = dialog.onModalClose;
  dialog.onModalClose = null;
  if (onClose) onClose();
  dialog.classList.add("closing");
  const finish = () => {
    if (!dialog.classList.contains("closing")) return;
    dialog.classList.remove("closing");
    dialog.hidden = true;
  };
  const onEnd = (event) => {
    if (event.target !== dialog) return;  // the card's own animation
    dialog.removeEventListener("animationend", onEnd);
    finish();
  };
  dialog.addEventListener("animationend", onEnd);
  // A page without animations (hidden tab) still closes.
  setTimeout(() => {
    dialog.removeEventListener("animationend", onEnd);
    finish();
  }, 600);
}

function openDialogs() {
  return Array.from(document.querySelectorAll(".modal")).filter(
    (m) => !m.hidden && !m.classList.contains("closing"),
  );
}

function toast(text, type = "info") {
  const box = el("div", `toast toast-${type}`, text);
  box.setAttribute("role", type === "error" ? "alert" : "status");
  $("toasts").append(box);
  setTimeout(() => {
    box.classList.add("leaving");
    const remove = () => box.remove();
    box.addEventListener("animationend", remove, { once: true });
    setTimeout(remove, 600);
  }, TOAST_MS);
}

// Runs `work` with the button marked loading; a second click while it runs
// does nothing.
async function withLoading(btn, label, work) {
  if (btn.classList.contains("loading")) return undefined;
  const saved = Array.from(btn.childNodes);
  btn.classList.add("loading");
  btn.disabled = true;
  if (label) btn.textContent = label;
  try {
    return await work();
  } finally {
    btn.classList.remove("loading");
    btn.disabled = false;
    btn.replaceChildren(...saved);
  }
}

function moveTabThumb() {
  const active = document.querySelector("#modeTabs .tab.active");
  const thumb = $("tabThumb");
  if (!active) return;
  thumb.style.width = `${active.offsetWidth}px`;
  thumb.style.transform = `translateX(${active.offsetLeft}px)`;
}

async function reveal(path) {
  if (!path) return;
  try {
    await ofd.invoke("reveal_path", { path });
  } catch (e) {
    toast(errorText(e), "error");
  }
}

// The home folder as the bridge lists it (a listing of no path is the
// home folder); asked once, at start on the bridge.
let homeFolder = null;
async function homeFolderPath() {
  if (homeFolder === null) homeFolder = (await ofd.browse("")).path;
  return homeFolder;
}

// A typed output folder as the back end is to get it: trimmed, a leading
// "~" (alone or before "/") made the home folder once it is known. Anything
// else that is not absolute stays as typed; the batch refuses it
// (`outDirProblem`), since the back end would take it against its own
// working folder.
function expandHome(text) {
  const value = String(text || "").trim();
  if (homeFolder === null || (value !== "~" && !value.startsWith("~/"))) return value;
  return value === "~" ? homeFolder : joinPath(homeFolder, value.slice(2));
}

async function typedOutDir(text) {
  try {
    await homeFolderPath();
  } catch {
    // unknown: "~" stays and is refused with the others
  }
  return expandHome(text);
}

// Why an output folder cannot be used, or "" when it can.
function outDirProblem(outDir) {
  if (!outDir) return "请先选择输出目录";
  if (!outDir.startsWith("/")) return `输出目录须为完整路径（以 / 开头，~ 表示主目录）：${outDir}`;
  return "";
}

// The output folder in the file manager; a typed folder that is not
// absolute is refused as the batch refuses it, never looked up against the
// back end's working folder.
function revealOutDir() {
  const outDir = expandHome($("outDir").value);
  if (!outDir) return;
  const problem = outDirProblem(outDir);
  if (problem) toast(problem, "error");
  else reveal(outDir);
}

function saveOutDir() {
  ofd.invoke("setting_set", { key: OUT_DIR_KEY, value: $("outDir").value }).catch(() => {});
}

function setProgress(pct, text) {
  $("progressFill").style.width = `${Math.min(pct, 100)}%`;
  if (text !== undefined) $("progressText").textContent = text;
}

function setOptionsLocked(locked) {
  $("optSet").disabled = locked;
}

function refreshFontBadge(status) {
  if (!status) return;
  const badge = $("fontsBadge");
  const statusLine = $("fontStatusText");
  if (status.ready) {
    badge.className = "badge badge-ok";
    badge.textContent = `字体索引 ${status.indexedFiles} 项`;
    if (statusLine) {
      const dirs = Array.isArray(status.dirs) ? status.dirs.length : 0;
      statusLine.textContent = `已索引 ${status.indexedFiles} 个字体文件（目录 ${dirs} 个）`;
    }
  } else {
    badge.className = "badge";
    badge.replaceChildren(el("span", "spinner"), "字体扫描中…");
    if (statusLine) statusLine.textContent = "扫描中…";
  }
}

// ---- start-up ------------------------------------------------------------

async function refreshStartup() {
  const info = await ofd.invoke("get_startup");
  // The back end names no engine version today; "引擎 v" alone would read
  // as a fault, so that half is left out while it is empty.
  const tool = `工具 v${info.appVersion}`;
  $("versionBadge").textContent = info.kernelVersion ? `引擎 v${info.kernelVersion} · ${tool}` : tool;
  refreshFontBadge(info.fonts);
  const fonts = await ofd.invoke("font_status");
  refreshFontBadge(fonts);  // the later of the two answers
  const box = $("fontDirs");
  if (box) box.value = (fonts.customDirs || []).join("\n");
  const outDir = info.settings && info.settings[OUT_DIR_KEY];
  if (outDir) $("outDir").value = outDir;
  updateStartButton();
}

function bindControls() {
  for (const tab of document.querySelectorAll("#modeTabs .tab")) {
    tab.addEventListener("click", () => setMode(tab.dataset.mode));
  }
  window.addEventListener("resize", () => {
    moveTabThumb();
    if (!$("previewModal").hidden) schedulePreviewResize();
  });

  for (const dialog of document.querySelectorAll(".modal")) {
    dialog.addEventListener("click", (event) => {
      if (event.target === dialog) closeModal(dialog);
    });
    for (const close of dialog.querySelectorAll("[data-close]")) {
      close.addEventListener("click", () => closeModal(dialog));
    }
  }
  document.addEventListener("keydown", onKeyDown);

  $("btnAddFiles").addEventListener("click", (e) => withLoading(e.currentTarget, null, pickFiles));
  $("btnAddDir").addEventListener("click", (e) => withLoading(e.currentTarget, null, pickFolder));
  $("btnClear").addEventListener("click", clearList);
  $("btnPickDir").addEventListener("click", pickOutDir);
  // In a browser the output folder can also be typed (the window keeps the
  // field read-only: its native dialog is always there).
  if (ofd.bridged) {
    const field = $("outDir");
    field.readOnly = false;
    field.placeholder = "输入或选择输出目录…";
    field.addEventListener("input", updateStartButton);
    homeFolderPath().catch(() => {});
    field.addEventListener("change", async () => {
      field.value = await typedOutDir(field.value);
      saveOutDir();
      updateStartButton();
    });
  }
  bindChooser();
  $("btnReveal").addEventListener("click", revealOutDir);
  $("btnReveal2").addEventListener("click", revealOutDir);
  $("btnOpenCsv").addEventListener("click", () => reveal(state.csvPath));
  $("btnSettings").addEventListener("click", () => openSettingsModal());
  $("onlyFail").addEventListener("change", (e) => {
    state.onlyFail = e.currentTarget.checked;
    renderTable();
  });

  $("btnStart").addEventListener("click", singleClick(startBatch));
  $("btnCancel").addEventListener("click", cancelBatch);
  $("btnBatchCheck").addEventListener("click", singleClick(runBatchCheck));
  $("btnPreviewPrev").addEventListener("click", (e) => stepPreview(e.currentTarget, -1));
  $("btnPreviewNext").addEventListener("click", (e) => stepPreview(e.currentTarget, 1));
}

function onKeyDown(event) {
  if (event.key === "Escape") {
    const open = openDialogs();
    if (open.length) closeModal(open[open.length - 1]);
    return;
  }
  if (!openDialogs().includes($("previewModal"))) return;
  const target = event.key === "ArrowLeft" ? $("btnPreviewPrev")
    : event.key === "ArrowRight" ? $("btnPreviewNext") : null;
  if (target && !target.disabled) target.click();
}

function onDragDrop(event) {
  const zone = $("dropZone");
  if (event.type === "enter" || event.type === "over") {
    zone.classList.add("hover");
    return;
  }
  zone.classList.remove("hover");
  if (event.type === "drop") addPaths(event.paths);
}

async function init() {
  try {
    bindControls();
    setMode("ofd2pdf");
    renderTable();
    requestAnimationFrame(moveTabThumb);
    // Listening first: a scan that ends while the start-up calls are on
    // their way still reaches the badge.
    ofd.listen("fonts-ready", (payload) => refreshFontBadge({ ...payload, ready: true }));
    ofd.listen("batch-file", (outcome) => onBatchEvent("batch-file", outcome));
    ofd.listen("batch-done", (summary) => onBatchEvent("batch-done", summary));
    ofd.listen("drag-drop", onDragDrop);
    await refreshStartup();
    refreshBatchTemplates();
  } catch (e) {
    const block = el("pre", "init-failed", `初始化失败：${errorText(e)}`);
    block.style.padding = "20px";
    document.body.replaceChildren(block);
  }
}

// ---- modes and options ---------------------------------------------------

function setMode(mode) {
  if (!MODE_META[mode]) return;
  const meta = MODE_META[mode];
  if (mode !== state.mode && !state.running) hideDoneBar();
  state.mode = mode;
  for (const tab of document.querySelectorAll("#modeTabs .tab")) {
    const active = tab.dataset.mode === mode;
    tab.classList.toggle("active", active);
    tab.setAttribute("aria-selected", String(active));
  }
  moveTabThumb();
  $("acceptHint").textContent = meta.hint;

  const ofda = mode === "ofda";
  const metaMode = mode === "meta";
  for (const node of document.querySelectorAll(".ofda-only")) node.hidden = !ofda;
  $("ofdaNote").hidden = !ofda;
  $("metaForm").hidden = !metaMode;
  $("metaNote").hidden = !metaMode;
  $("optPages").hidden = ofda || metaMode;

  $("optForceSigned").hidden = !(ofda || metaMode);
  $("optForceText").textContent = metaMode ? "包含已签名件" : "强制修复已签名件";
  $("optForceTip").title = metaMode
    ? "处理将修改元数据使原签名失效（印章外观保留在页面上）"
    : "修复将剥离签名（印章外观尽量转为页面图像保留），原签名失效";

  $("optTextMode").hidden = meta.textModes.length === 0;
  const select = $("textMode");
  select.replaceChildren(...meta.textModes.map((value) => {
    const option = el("option", null, TEXT_MODE_LABELS[value]);
    option.value = value;
    return option;
  }));

  if (state.files.length && !state.running) {
    const kept = state.files.filter((f) => hasModeExtension(f, mode));
    const dropped = state.files.length - kept.length;
    if (dropped > 0) {
      state.files = kept;
      state.outcomes.clear();
      for (const file of state.refused.keys()) if (!kept.includes(file)) state.refused.delete(file);
      toast(`已按新模式过滤掉 ${dropped} 个不适用文件`, "info");
    }
  }
  if (metaMode) refreshBatchTemplates();
  renderTable();
}

// The options of one file's job, as the page's controls hold them.
function singleOptions() {
  const conversion = state.mode === "ofd2pdf" || state.mode === "pdf2ofd";
  return {
    mode: state.mode,
    pages: conversion ? $("pages").value.trim() : "",
    textMode: conversion ? $("textMode").value : "",
    includeAnnotations: $("includeAnnots").checked,
    forceRepairSigned: $("forceSigned").checked,
    embedFonts: $("embedFonts").checked,
    fixImages: $("fixImages").checked,
  };
}

// ---- file list -----------------------------------------------------------

async function addPaths(paths) {
  if (!paths || !paths.length || state.running) return;
  let found;
  try {
    found = await ofd.invoke("collect_files", { paths, mode: state.mode });
  } catch (e) {
    toast(errorText(e), "error");
    return;
  }
  const listed = new Set(state.files);
  const before = state.files.length;
  for (const entry of found) {
    // A text, or {file, error} for a name the back end cannot take.
    const file = typeof entry === "string" ? entry : entry && entry.file;
    if (!file || listed.has(file)) continue;
    listed.add(file);
    state.files.push(file);
    if (typeof entry !== "string") state.refused.set(file, entry.error || "");
  }
  if (state.files.length === before) return;
  state.outcomes.clear();
  clearMetaExcel();
  if (!$("outDir").value) $("outDir").value = folderOf(runnableFiles()[0] || state.files[0]);
  saveOutDir();
  renderTable();
}

async function pickFiles() {
  const exts = MODE_META[state.mode].exts.map((e) => e.slice(1));
  try {
    const chosen = await chooseDialog("open", { multiple: true, filters: [{ name: "文档", extensions: exts }] });
    if (chosen) await addPaths(Array.isArray(chosen) ? chosen : [chosen]);
  } catch (e) {
    toast(errorText(e), "error");
  }
}

async function pickFolder() {
  try {
    // The chooser lists folders only; it counts the mode's files in each.
    const chosen = await chooseDialog("folder", { countExtensions: MODE_META[state.mode].exts });
    if (chosen) await addPaths([chosen]);
  } catch (e) {
    toast(errorText(e), "error");
  }
}

async function pickOutDir() {
  try {
    const chosen = await chooseDialog("folder", { defaultPath: $("outDir").value || undefined });
    if (!chosen) return;
    $("outDir").value = chosen;
    saveOutDir();
    updateStartButton();
  } catch (e) {
    toast(errorText(e), "error");
  }
}

// The listed files a run may take.
function runnableFiles() {
  return state.files.filter((f) => !state.refused.has(f));
}

// What a row shows: its last result, or its refusal.
function rowOutcome(file) {
  const outcome = state.outcomes.get(file);
  if (outcome || !state.refused.has(file)) return outcome;
  return { file, status: "fail", error: state.refused.get(file), warnings: [], outPath: "", pages: 0, secondsMs: 0 };
}

// The done bar speaks of the last batch's list: a new list or another mode
// takes it away.
function hideDoneBar() {
  $("doneBar").hidden = true;
  $("doneError").hidden = true;
  state.csvPath = "";
}

function clearList() {
  if (state.running) return;
  hideDoneBar();
  state.files = [];
  state.outcomes.clear();
  state.refused.clear();
  clearMetaExcel();
  lastDoneFile = null;
  renderTable();
}

function removeFile(file) {
  state.files = state.files.filter((f) => f !== file);
  state.outcomes.delete(file);
  state.refused.delete(file);
  dropMetaExcelFile(file);
  renderTable();
}

function statusLabel(status) {
  return Object.hasOwn(STATUS_LABELS, status) ? STATUS_LABELS[status] : status;
}

function failedCount() {
  let k = 0;
  for (const file of state.files) if (rowOutcome(file)?.status === "fail") k += 1;
  return k;
}

function renderTable() {
  const body = $("fileRows");
  body.replaceChildren();
  const empty = state.files.length === 0;
  $("emptyState").hidden = !empty;
  $("fileTable").hidden = empty;

  let count = empty ? "未添加文件" : `已添加 ${state.files.length} 份文件`;
  if (!empty && state.onlyFail && !state.running) count += `（失败 ${failedCount()}）`;
  $("fileCount").textContent = count;

  const idle = !state.running && !state.checking;
  const rows = state.onlyFail
    ? state.files.filter((f) => rowOutcome(f)?.status === "fail")
    : state.files;
  for (const file of rows) body.append(fileRow(file, idle));
  lastDoneFile = null;
  updateStartButton();
}

function fileRow(file, idle) {
  const outcome = rowOutcome(file);
  const refused = state.refused.has(file);
  const row = el("tr");
  row.dataset.file = file;
  if (file === lastDoneFile) row.classList.add("flash");

  const name = el("td", "cell-file", baseName(file));
  name.title = file;
  const status = outcome ? outcome.status : "wait";
  const pill = el("span", `pill pill-${status}`, statusLabel(status));
  const pages = el("td", "num", outcome && outcome.pages ? String(outcome.pages) : "");
  const time = el("td", "num", outcome && outcome.secondsMs ? `${seconds(outcome.secondsMs)}s` : "");
  const message = el("td", "cell-msg");
  if (outcome && outcome.error) message.append(el("div", "msg-error", outcome.error));
  for (const warning of (outcome && outcome.warnings) || []) message.append(el("div", "msg-warn", warning));

  const actions = el("td", "cell-actions");
  if (refused) {
    if (idle) actions.append(button("移除", "link link-danger", () => removeFile(file)));
    row.append(name, el("td", null, pill), pages, time, message, actions);
    return row;
  }
  actions.append(button("定位", "link", () => reveal(outcome && outcome.outPath ? outcome.outPath : file)));
  if (idle) {
    const mode = state.mode;
    if (mode === "ofda") actions.append(button("检测", "link", singleClick(() => runCheck(file))));
    if (mode !== "meta") {
      actions.append(button("转换", "link", singleClick((e) => runSingleConvert(file, e.currentTarget))));
    }
    if (mode !== "pdf2ofd") actions.append(button("预览", "link", () => runPreview(file)));
    if (mode === "meta") actions.append(button("编辑", "link", singleClick(() => runMetaEdit(file))));
    actions.append(button("移除", "link link-danger", () => removeFile(file)));
  }
  row.append(name, el("td", null, pill), pages, time, message, actions);
  return row;
}

function updateStartButton() {
  const start = $("btnStart");
  const meta = state.mode === "meta";
  const busy = state.running || state.checking;
  if (!batchStarting) {
    start.disabled = busy || state.files.length === 0 || !$("outDir").value;
    start.classList.toggle("loading", state.running);
    if (state.running) start.textContent = meta ? "批量编辑中…" : "转换中…";
    else start.textContent = state.mode === "ofda" ? "批量修复" : meta ? "批量编辑" : "开始转换";
  }

  $("btnBatchCheck").hidden = !(state.mode === "ofda" && state.files.length > 0 && !busy);

  const anyFailed = failedCount() > 0;
  $("onlyFailWrap").hidden = !(anyFailed && !busy);
  if (!anyFailed && state.onlyFail) {
    state.onlyFail = false;
    $("onlyFail").checked = false;
  }

  const cancel = $("btnCancel");
  cancel.hidden = !state.running;
  cancel.disabled = state.cancelRequested;
  cancel.classList.toggle("loading", state.cancelRequested);
  cancel.textContent = state.cancelRequested ? "取消中…" : "取消";
}

// ---- the page's own file chooser (loopback bridge) -------------------------

// In a browser on the loopback bridge the machine may have no display, so
// no native dialog can answer: the page lists folders itself through
// `ofd.browse` (names only) and answers open, save and folder as the
// native dialogs would: a path, a list of paths (open with `multiple`), or
// null when cancelled. Names starting with "." are not shown (as in the
// native dialogs); a folder can always be typed into the path field.
const CHOOSER_TITLES = { open: "选择文件", save: "保存为", folder: "选择文件夹" };
const chooser = { kind: "", options: {}, listing: null, selected: [], resolve: null, lastFolder: "", asked: 0 };

function chooseDialog(kind, options) {
  if (!ofd.bridged || !Object.hasOwn(CHOOSER_TITLES, kind)) return ofd.dialog[kind](options || {});
  return openChooser(kind, options || {});
}

function joinPath(folder, name) {
  return folder.endsWith("/") ? folder + name : `${folder}/${name}`;
}

function chooserExtensions() {
  const filters = Array.isArray(chooser.options.filters) ? chooser.options.filters : [];
  const exts = [];
  for (const f of filters) for (const e of (f && f.extensions) || []) exts.push(`.${String(e).toLowerCase()}`);
  return exts;
}

function openChooser(kind, options) {
  if (chooser.resolve) finishChooser(null);
  return new Promise((resolve) => {
    Object.assign(chooser, { kind, options, listing: null, selected: [], resolve });
    $("chooserTitle").textContent = CHOOSER_TITLES[kind];
    $("chooserOk").textContent = kind === "save" ? "保存" : "选择";
    $("chooserNameRow").hidden = kind !== "save";
    const start = typeof options.defaultPath === "string" ? options.defaultPath : "";
    let folder = start;
    if (kind === "save") {
      // A bare name is the suggested file name; a path also names its folder.
      $("chooserName").value = baseName(start);
      folder = start.includes("/") ? folderOf(start) : "";
    }
    const modal = $("chooserModal");
    modal.dataset.kind = kind;
    modal.onModalClose = () => finishChooser(null, false);
    openModal(modal);
    browseTo(folder || chooser.lastFolder, true);
  });
}

// Ends the chooser's question with `value`.
function finishChooser(value, close = true) {
  const resolve = chooser.resolve;
  chooser.resolve = null;
  const modal = $("chooserModal");
  if (close) {
    modal.onModalClose = null;
    closeModal(modal);
  }
  if (value !== null && chooser.listing) chooser.lastFolder = chooser.listing.path;
  if (resolve) resolve(value);
}

// Lists `path` in the chooser. Resolves to the listing shown, or null when
// none was: the folder could not be listed, a newer question took over, or
// the chooser was closed. `typed` is the path field's text when the listing
// was asked for: text typed into the field after that is the user's next
// question (the start folder's listing may come late) and stays.
async function browseTo(path, fallBack = false, typed = $("chooserPath").value) {
  const note = $("chooserNote");
  const field = $("chooserPath");
  // Only the latest question counts: an earlier listing that arrives late
  // (a quick second click, the start folder) is dropped.
  const asked = ++chooser.asked;
  $("chooserList").setAttribute("aria-busy", "true");
  let listing;
  try {
    listing = await ofd.browse(path);
    if (asked !== chooser.asked) return null;
  } catch (e) {
    if (asked !== chooser.asked) return null;
    // A start folder that is gone opens the home folder instead.
    if (fallBack && path) return browseTo("", false, typed);
    note.textContent = errorText(e);
    note.classList.add("msg-error");
    $("chooserList").removeAttribute("aria-busy");
    if (chooser.listing && field.value === typed) field.value = chooser.listing.path;
    return null;
  }
  if (!chooser.resolve) return null;  // closed meanwhile
  chooser.listing = listing;
  chooser.selected = [];
  if (field.value === typed) field.value = listing.path;
  note.classList.remove("msg-error");
  renderChooser();
  return listing;
}

function renderChooser() {
  const { listing, kind } = chooser;
  const list = $("chooserList");
  const exts = chooserExtensions();
  const shown = (name) => !name.startsWith(".");
  const folders = listing.folders.filter(shown);
  const files = kind === "folder" ? []
    : listing.files.filter((n) => shown(n) && (!exts.length || exts.some((e) => n.toLowerCase().endsWith(e))));
  list.replaceChildren();
  for (const name of folders) {
    const item = el("li", "folder", name);
    item.dataset.name = name;
    item.title = joinPath(listing.path, name);
    item.addEventListener("click", () => browseTo(joinPath(listing.path, name)));
    list.append(item);
  }
  for (const name of files) {
    const item = el("li", "file", name);
    item.dataset.name = name;
    item.title = joinPath(listing.path, name);
    item.classList.toggle("selected", chooser.selected.includes(name));
    item.addEventListener("click", () => pickChooserFile(name));
    item.addEventListener("dblclick", () => {
      if (kind !== "open" || !chooser.options.multiple) confirmChooser();
    });
    list.append(item);
  }
  const counted = kind === "folder" && Array.isArray(chooser.options.countExtensions)
    ? chooser.options.countExtensions : null;
  if (counted) {
    // The files that adding this folder takes from it (its subfolders add
    // theirs): "57 个 OFD 文件".
    const n = listing.files.filter((name) => shown(name) && counted.some((e) => name.toLowerCase().endsWith(e))).length;
    const label = counted.map((e) => e.slice(1).toUpperCase()).join("/");
    list.append(el("li", "count", `${n} 个 ${label} 文件`));
  } else if (!folders.length && !files.length) {
    list.append(el("li", "empty", "（空文件夹）"));
  }
  list.removeAttribute("aria-busy");
  list.dataset.path = listing.path;
  $("chooserUp").disabled = !listing.parent;
  const notes = [];
  if (kind === "folder") notes.push("将选择当前文件夹");
  else if (kind === "open" && chooser.options.multiple) notes.push("点击文件可多选");
  if (listing.unlisted) notes.push(`另有 ${listing.unlisted} 项因名称无法显示而未列出`);
  $("chooserNote").textContent = notes.join("；");
}

function pickChooserFile(name) {
  if (chooser.kind === "save") {
    $("chooserName").value = name;
  } else if (chooser.options.multiple) {
    const at = chooser.selected.indexOf(name);
    if (at >= 0) chooser.selected.splice(at, 1);
    else chooser.selected.push(name);
  } else {
    chooser.selected = [name];
  }
  renderChooser();
}

// The folder the answer lies in: the listed one, or the one typed into the
// path field and not listed yet, which is listed first, so that only a
// folder that is there is answered (null when it is not).
function answerFolder() {
  const typed = $("chooserPath").value.trim();
  if (!typed || (chooser.listing && typed === chooser.listing.path)) return Promise.resolve(chooser.listing);
  return browseTo(typed);
}

async function confirmChooser() {
  const { kind } = chooser;
  if (kind === "folder") {
    const folder = await answerFolder();
    if (folder) finishChooser(folder.path);
    return;
  }
  if (kind === "save") {
    const name = $("chooserName").value.trim();
    if (!name || name.includes("/")) {
      $("chooserNote").textContent = "请输入文件名";
      $("chooserNote").classList.add("msg-error");
      return;
    }
    const folder = await answerFolder();
    if (folder) finishChooser(joinPath(folder.path, name));
    return;
  }
  const { listing } = chooser;
  if (!listing) return;
  if (!chooser.selected.length) {
    $("chooserNote").textContent = "请先点击选择文件";
    $("chooserNote").classList.add("msg-error");
    return;
  }
  const paths = chooser.selected.map((name) => joinPath(listing.path, name));
  finishChooser(chooser.options.multiple ? paths : paths[0]);
}

function bindChooser() {
  $("chooserOk").addEventListener("click", confirmChooser);
  $("chooserCancel").addEventListener("click", () => finishChooser(null));
  $("chooserUp").addEventListener("click", () => {
    if (chooser.listing && chooser.listing.parent) browseTo(chooser.listing.parent);
  });
  $("chooserGo").addEventListener("click", () => browseTo($("chooserPath").value.trim()));
  $("chooserPath").addEventListener("keydown", (event) => {
    if (event.key === "Enter") browseTo($("chooserPath").value.trim());
  });
  $("chooserName").addEventListener("keydown", (event) => {
    if (event.key === "Enter") confirmChooser();
  });
}

// ---- batch runs ----------------------------------------------------------

// The patches of mode "meta", or an error text when there is nothing to do.
function metaPatchesForBatch() {
  if (state.metaMode === "perfile") {
    const patches = (state.metaExcel || []).filter((p) => metaPatchHasChange(p.patch));
    if (!patches.length) return { error: "按文件设置尚未导入有效的 Excel 数据（导出 → 在 Excel 中填写 → 导入）" };
    return { metaPatch: null, metaPatches: patches };
  }
  const patch = collectUnifiedPatch();
  if (!metaPatchHasChange(patch)) return { error: "统一设置未填写任何修改字段（留空 = 不修改）" };
  return { metaPatch: patch, metaPatches: null };
}

async function startBatch() {
  if (state.running || state.checking || batchStarting || !state.files.length) return;
  const files = runnableFiles();
  if (!files.length) {
    toast("列表中没有可处理的文件", "error");
    return;
  }
  // A typed folder whose change was not seen yet (start clicked from the
  // field) is taken as the change would have taken it; no wait here, so a
  // second click still finds the batch starting.
  if (ofd.bridged) $("outDir").value = expandHome($("outDir").value);
  const outDir = $("outDir").value;
  const problem = outDirProblem(outDir);
  if (problem) {
    toast(problem, "error");
    return;
  }
  if (state.mode === "ofd2pdf" || state.mode === "pdf2ofd") {
    const wrong = files.filter((f) => !hasModeExtension(f, state.mode)).length;
    if (wrong) {
      toast(`有 ${wrong} 个文件与当前模式扩展名不符，请检查列表`, "error");
      return;
    }
  }
  let patches = { metaPatch: null, metaPatches: null };
  if (state.mode === "meta") {
    patches = metaPatchesForBatch();
    if (patches.error) {
      toast(patches.error, "error");
      return;
    }
  }
  const options = singleOptions();
  const cfg = {
    mode: state.mode,
    files,
    outDir,
    overwrite: $("overwrite").checked,
    pages: options.pages,
    textMode: options.textMode,
    includeAnnotations: options.includeAnnotations,
    forceRepairSigned: options.forceRepairSigned,
    embedFonts: options.embedFonts,
    fixImages: options.fixImages,
    metaPatch: patches.metaPatch,
    metaPatches: patches.metaPatches,
  };

  const start = $("btnStart");
  batchStarting = true;
  heldEvents = [];
  start.disabled = true;
  start.classList.add("loading");
  start.textContent = "启动中…";
  let jobId;
  try {
    jobId = await ofd.invoke("start_batch", { cfg });
  } catch (e) {
    batchStarting = false;
    heldEvents = [];
    toast(errorText(e), "error");
    updateStartButton();
    return;
  }
  batchStarting = false;
  enterRunning(jobId, cfg.files.length);
  const held = heldEvents;
  heldEvents = [];
  for (const [name, payload] of held) onBatchEvent(name, payload);
}

function enterRunning(jobId, total) {
  state.jobId = jobId;
  state.running = true;
  state.outcomes.clear();
  state.cancelRequested = false;
  state.onlyFail = false;
  $("onlyFail").checked = false;
  lastDoneFile = null;
  state.csvPath = "";
  saveOutDir();
  setOptionsLocked(true);
  $("doneBar").hidden = true;
  $("progressWrap").hidden = false;
  setProgress(0, `0/${total} · 0%`);
  $("progressFile").textContent = `共 ${total} 份，开始处理…`;
  $("progressFile").hidden = false;
  renderTable();
}

function onBatchEvent(name, payload) {
  if (batchStarting) {
    heldEvents.push([name, payload]);
    return;
  }
  if (name === "batch-file") onFileOutcome(payload);
  else onBatchDone(payload);
}

function onFileOutcome(outcome) {
  state.outcomes.set(outcome.file, outcome);
  lastDoneFile = outcome.file;
  const total = Number(outcome.total) || 0;
  const done = runnableFiles().filter((f) => state.outcomes.has(f)).length;
  setProgress((done * 100) / Math.max(total, 1), `${done}/${total} · ${percent(done, total)}%`);
  $("progressFile").textContent = `已完成：${baseName(outcome.file)}`;
  $("progressFile").hidden = false;
  renderTable();
}

function onBatchDone(summary) {
  if (!state.jobId || summary.jobId !== state.jobId) return;
  state.running = false;
  state.jobId = null;
  state.cancelRequested = false;
  state.csvPath = summary.csvPath || "";
  // A report that lost lines is an error of the batch, never a silent one.
  const reportError = summary.reportError || "";
  $("doneError").textContent = reportError;
  $("doneError").hidden = !reportError;
  $("btnOpenCsv").hidden = !state.csvPath;
  if (reportError) toast(reportError, "error");
  setOptionsLocked(false);
  $("progressWrap").hidden = true;
  $("progressFile").hidden = true;
  const cancelled = summary.cancelled ? "，已取消" : "";
  // Files the back end could not take were never sent, but the list shows
  // them as failed rows: the bar counts them the same way.
  const refused = state.files.filter((f) => state.refused.has(f)).length;
  $("doneText").textContent =
    `完成：成功 ${summary.ok} · 失败 ${summary.fail + refused} · 跳过 ${summary.skip}` +
    `（共 ${summary.total + refused} 份，${seconds(summary.secondsMs)}s${cancelled}）`;
  $("doneBar").hidden = false;
  if ($("autoOpen").checked && !summary.cancelled) reveal($("outDir").value);
  // Nothing scrolls: under a long list the bar keeps to the bottom of the
  // main column by itself (style.css), and the mode tabs stay in view.
  renderTable();
}

async function cancelBatch() {
  if (!state.jobId || state.cancelRequested) return;
  state.cancelRequested = true;
  updateStartButton();
  if (!$("progressFile").hidden) $("progressFile").textContent = "已请求取消：当前文件处理完成后停止…";
  try {
    await ofd.invoke("cancel_batch", { jobId: state.jobId });
  } catch (e) {
    state.cancelRequested = false;
    updateStartButton();
    toast(errorText(e), "error");
  }
}

// ---- one file ------------------------------------------------------------

function failureOutcome(file, error) {
  return { file, status: "fail", error: errorText(error), warnings: [], outPath: "", pages: 0, secondsMs: 0 };
}

async function runSingleConvert(file, btn) {
  const label = state.mode === "ofda" ? "修复中…" : "转换中…";
  await withLoading(btn, label, async () => {
    const name = baseName(file);
    try {
      // The box decides here as in a batch: unticked, a file already under
      // the output's name is kept and the row says so.
      const opts = { ...singleOptions(), overwrite: $("overwrite").checked };
      const result = await ofd.invoke("convert_file", { file, outDir: null, opts });
      const outcome = {
        file,
        status: result.status || "",
        error: result.error || "",
        warnings: result.warnings || [],
        outPath: result.outPath || "",
        pages: result.pages || 0,
        secondsMs: result.secondsMs || 0,
      };
      if (result.ofda) outcome.ofda = result.ofda;
      state.outcomes.set(file, outcome);
      if (outcome.status === "ok") {
        lastDoneFile = file;
        toast(`${name} 完成（${seconds(outcome.secondsMs)}s），已输出到源文件目录`, "ok");
      } else if (outcome.status === "skip") {
        toast(`${name}：${outcome.error || "已跳过"}`, "info");
      } else {
        toast(`${name}：${outcome.error || "处理失败"}`, "error");
      }
    } catch (e) {
      state.outcomes.set(file, failureOutcome(file, e));
      toast(errorText(e), "error");
    }
  });
  renderTable();
}

// ---- compliance check ----------------------------------------------------

function checkMark(passed) {
  return el("span", passed ? "mark mark-ok" : "mark mark-bad", passed ? "✔" : "✘");
}

function showCheckReport(file, report) {
  const body = $("checkBody");
  const failed = (report.items || []).filter((item) => !item.passed).length;
  const head = report.isCompliant
    ? el("div", "check-head check-ok", checkMark(true), "符合 OFD/A 归档要求")
    : el("div", "check-head check-bad", checkMark(false), `存在 ${failed} 项不合规（可通过批量修复处理）`);
  const list = el("ul", "check-items");
  for (const item of report.items || []) {
    list.append(el("li", null, checkMark(item.passed), el("b", null, item.rule), " — ", item.detail));
  }
  body.replaceChildren(head, list);
  const missing = report.missingFonts || [];
  if (missing.length) body.append(el("div", "check-fonts", `缺失可嵌入字体：${missing.join("、")}`));
  if (!report.isCompliant) {
    const repair = button("修复此文件", "btn primary", singleClick((e) => {
      closeModal($("checkModal"));
      runSingleConvert(file, e.currentTarget);
    }));
    body.append(el("div", "check-actions", repair));
  }
}

async function runCheck(file) {
  $("checkFile").textContent = file;
  $("checkBody").replaceChildren(el("div", "check-wait", el("span", "spinner"), "检测中…"));
  openModal($("checkModal"));
  try {
    showCheckReport(file, await ofd.invoke("ofda_check_file", { path: file }));
  } catch (e) {
    $("checkBody").replaceChildren(el("div", "msg-error", errorText(e)));
  }
}

async function runBatchCheck() {
  if (state.running || state.checking || batchStarting || !state.files.length) return;
  const files = runnableFiles();
  if (!files.length) return;
  state.checking = true;
  state.onlyFail = false;
  $("onlyFail").checked = false;
  $("progressWrap").hidden = false;
  setProgress(0, `0/${files.length} · 0%`);
  $("progressFile").textContent = "合规检测中…";
  $("progressFile").hidden = false;
  renderTable();
  let noncompliant = 0;
  for (const [i, file] of files.entries()) {
    try {
      const report = await ofd.invoke("ofda_check_file", { path: file });
      const status = report.isCompliant ? "compliant" : "noncompliant";
      if (!report.isCompliant) noncompliant += 1;
      state.outcomes.set(file, {
        file, status, error: "", warnings: [], outPath: "", pages: 0, secondsMs: 0, checkReport: report,
      });
    } catch (e) {
      state.outcomes.set(file, failureOutcome(file, e));
    }
    const done = i + 1;
    setProgress((done * 100) / files.length, `${done}/${files.length} · ${percent(done, files.length)}%`);
    renderTable();
  }
  state.checking = false;
  $("progressWrap").hidden = true;
  $("progressFile").hidden = true;
  renderTable();
  if (noncompliant) toast(`检测完成：${noncompliant} 份不合规——行内「转换」可单份修复，或「批量修复」一次处理`, "info");
  else toast("检测完成：全部合规", "ok");
}

// ---- preview -------------------------------------------------------------

let previewResizeTimer = 0;
// The page line shows a rendered page (not an error, not waiting).
let previewReady = false;

function updatePreviewButtons() {
  $("btnPreviewPrev").disabled = !previewReady || state.preview.page <= 0;
  $("btnPreviewNext").disabled = !previewReady || state.preview.page >= state.preview.pages - 1;
}

function runPreview(file) {
  state.preview = { file, page: 0, pages: 0 };
  $("previewFile").textContent = file;
  const img = $("previewImg");
  img.hidden = true;
  img.removeAttribute("src");
  const info = $("previewPageInfo");
  info.textContent = "";
  info.classList.remove("msg-error");
  showPreviewWarnings([]);
  openModal($("previewModal"));
  return renderPreviewPage();
}

async function renderPreviewPage() {
  const { file, page } = state.preview;
  const img = $("previewImg");
  const info = $("previewPageInfo");
  previewReady = false;
  $("previewLoading").hidden = false;
  img.hidden = true;
  updatePreviewButtons();
  const stage = $("previewStage").clientWidth || PREVIEW_DEFAULT_WIDTH;
  const targetWidth = Math.round(stage * (window.devicePixelRatio || 1));
  let result;
  try {
    result = await ofd.invoke("preview_render", { path: file, page, targetWidth });
  } catch (e) {
    if (state.preview.file !== file) return;
    $("previewLoading").hidden = true;
    info.textContent = errorText(e);
    info.classList.add("msg-error");
    showPreviewWarnings([]);
    return;
  }
  // A later opening or page step has taken over.
  if (state.preview.file !== file || state.preview.page !== page) return;
  $("previewLoading").hidden = true;
  info.classList.remove("msg-error");
  state.preview.pages = result.pages;
  img.src = `data:image/png;base64,${result.png}`;
  img.hidden = false;
  info.textContent = `第 ${page + 1} / ${result.pages} 页`;
  // What the page could not draw (a missing page file, a budget reached)
  // is said under it: a page drawn short must not look whole.
  showPreviewWarnings(result.warnings || []);
  previewReady = true;
  updatePreviewButtons();
}

function showPreviewWarnings(warnings) {
  const box = $("previewWarnings");
  box.replaceChildren(...warnings.map((warning) => el("div", "msg-warn", warning)));
  box.hidden = warnings.length === 0;
}

function stepPreview(btn, delta) {
  const page = state.preview.page + delta;
  if (page < 0 || page >= state.preview.pages) return;
  withLoading(btn, null, async () => {
    state.preview.page = page;
    await renderPreviewPage();
    // withLoading enables its button again; the page's bounds decide.
  }).then(updatePreviewButtons);
}

function schedulePreviewResize() {
  clearTimeout(previewResizeTimer);
  previewResizeTimer = setTimeout(() => {
    if (!$("previewModal").hidden && state.preview.file) renderPreviewPage();
  }, PREVIEW_RESIZE_MS);
}

document.addEventListener("DOMContentLoaded", init);
