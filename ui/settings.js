// The settings dialog: the metadata template manager, the custom font
// folders and the configuration backup.
//
// The manager edits one template at a time in its own fields (prefix "t");
// saving under a name that exists overwrites that template, as the store
// keys templates by name. Its choice is reset on every opening.
//
// A classic script after app.js and meta.js, whose shared names it uses.
"use strict";

const CONFIG_FILTER = [{ name: "配置文件", extensions: ["json"] }];

// The templates the manager last listed.
let managerTemplates = [];

function settingsSection(title, note, ...body) {
  return el("section", "settings-section",
    el("div", "settings-head", el("h3", null, title), el("span", "muted small", note)), ...body);
}

function buildSettingsModal() {
  const select = el("select");
  select.id = "tplMgrSel";
  templateOptions(select, "（新建）", []);
  select.addEventListener("change", tplMgrLoadSelected);
  const newButton = buttonWithId("btnTplMgrNew", "新建", "btn ghost");
  newButton.addEventListener("click", () => {
    $("tplMgrSel").value = "";
    tplMgrLoadSelected();
  });
  const saveButton = buttonWithId("btnTplMgrSave", "保存", "btn primary");
  saveButton.addEventListener("click", tplMgrSave);
  const deleteButton = buttonWithId("btnTplMgrDelete", "删除", "btn danger");
  deleteButton.disabled = true;
  deleteButton.addEventListener("click", tplMgrDelete);
  const message = el("div", "modal-msg");
  message.id = "tplMgrMsg";

  const dirs = el("textarea");
  dirs.id = "fontDirs";
  dirs.rows = 4;
  dirs.spellcheck = false;
  dirs.placeholder = "D:\\fonts\\...";
  const fontStatus = el("span", "muted small", "扫描中…");
  fontStatus.id = "fontStatusText";
  const rescan = buttonWithId("btnRescan", "保存并重扫", "btn secondary");
  rescan.addEventListener("click", rescanFonts);

  const exportButton = buttonWithId("btnConfigExport", "导出配置…", "btn secondary");
  exportButton.addEventListener("click", exportConfig);
  const importButton = buttonWithId("btnConfigImport", "导入配置…", "btn secondary");
  importButton.addEventListener("click", importConfig);

  $("settingsModal").querySelector(".modal-card").replaceChildren(
    modalHead("设置"),
    settingsSection("元数据模板", "批量编辑时选择应用；字段留空 = 不修改，自定义键保存后整体替换原文档",
      el("div", "tpl-row", fieldLabel("tplMgrSel", "模板"), select,
        textField("tplMgrName", "模板名（如：档案著录）"), newButton, saveButton, deleteButton),
      metaFieldGrid("t", META_FIELDS.map((f) => f.member), true),
      customBlock(el("div", "kv-head", el("b", null, "自定义元数据")), "tplCustomRows", "btnTplAddKv",
        [checkLabel("tClearCustom", "清空原文档全部自定义键", false), checkLabel("tAutoDate", "保存时自动更新修改时间", true)]),
      message),
    el("hr", "settings-rule"),
    settingsSection("字体目录", "OFD/A 嵌字体时随系统字体一起检索",
      el("div", "field", fieldLabel("fontDirs", "自定义字体目录（每行一个）"), dirs),
      el("div", "settings-foot", fontStatus, rescan)),
    el("hr", "settings-rule"),
    settingsSection("配置备份", "模板与设置可导出为 JSON 文件备份，或在新机器导入",
      el("div", "meta-buttons", exportButton, importButton)));
}

function showTplMessage(text, bad) {
  const line = $("tplMgrMsg");
  line.textContent = text;
  line.classList.toggle("bad-text", bad);
  line.classList.toggle("ok-text", !bad && text !== "");
}

function chosenManagerTemplate() {
  const id = $("tplMgrSel").value;
  if (id === "") return null;
  return managerTemplates.find((t) => String(t.id) === id) || null;
}

// Lists the templates into the manager and chooses `keep` (an id) when it
// is listed, else "（新建）".
async function refreshTplMgr(keep) {
  managerTemplates = await listTemplates();
  const select = $("tplMgrSel");
  templateOptions(select, "（新建）", managerTemplates);
  const wanted = keep === null || keep === undefined ? "" : String(keep);
  select.value = managerTemplates.some((t) => String(t.id) === wanted) ? wanted : "";
  tplMgrLoadSelected();
}

// Loads the chosen template into the fields, or clears them for a new one.
function tplMgrLoadSelected() {
  const chosen = chosenManagerTemplate();
  $("btnTplMgrDelete").disabled = !chosen;
  $("tplMgrName").value = chosen ? metaText(chosen.name) : "";
  fillFormFromPatch("t", $("tplCustomRows"), chosen ? chosen.patch : null);
  showTplMessage("", false);
}

async function tplMgrSave() {
  const name = $("tplMgrName").value.trim();
  if (!name) {
    showTplMessage("请填写模板名", true);
    return;
  }
  const patch = collectFormPatch("t", $("tplCustomRows"));
  if (!metaPatchHasChange(patch)) {
    showTplMessage("模板内容为空：至少填写一个要修改的字段或自定义键", true);
    return;
  }
  await withLoading($("btnTplMgrSave"), "保存中…", async () => {
    let id;
    try {
      id = await ofd.invoke("meta_template_save", { name, patch });
    } catch (e) {
      showTplMessage(errorText(e), true);
      return;
    }
    await refreshTplMgr(id);
    await refreshBatchTemplates();
    showTplMessage(`模板「${name}」已保存（同名覆盖）`, false);
  });
}

async function tplMgrDelete() {
  const chosen = chosenManagerTemplate();
  if (!chosen) return;
  await withLoading($("btnTplMgrDelete"), null, async () => {
    try {
      await ofd.invoke("meta_template_delete", { id: Number(chosen.id) });
    } catch (e) {
      showTplMessage(errorText(e), true);
      return;
    }
    await refreshTplMgr(null);
    await refreshBatchTemplates();
    showTplMessage("模板已删除", false);
  });
  // withLoading enables the button again; with nothing chosen it stays off.
  $("btnTplMgrDelete").disabled = !chosenManagerTemplate();
}

async function openSettingsModal() {
  try {
    const status = await ofd.invoke("font_status");
    $("fontDirs").value = (status.customDirs || []).join("\n");
    refreshFontBadge(status);
  } catch (e) {
    toast(errorText(e), "error");
  }
  await refreshTplMgr(null);
  openModal($("settingsModal"));
}

async function rescanFonts() {
  const dirs = $("fontDirs").value.split(/\r?\n/).map((line) => line.trim()).filter((line) => line !== "");
  await withLoading($("btnRescan"), "扫描中…", async () => {
    try {
      await ofd.invoke("font_rescan", { customDirs: dirs });
    } catch (e) {
      toast(errorText(e), "error");
      return;
    }
    closeModal($("settingsModal"));
    toast("字体目录已保存，索引更新中", "ok");
  });
}

async function exportConfig() {
  const path = await choosePath("save", { defaultPath: "trovasket-config.json", filters: CONFIG_FILTER });
  if (!path) return;
  try {
    await ofd.invoke("config_export", { path });
    toast("配置已导出", "ok");
  } catch (e) {
    toast(errorText(e), "error");
  }
}

async function importConfig() {
  const path = await choosePath("open", { multiple: false, filters: CONFIG_FILTER });
  if (!path) return;
  let counts;
  try {
    counts = await ofd.invoke("config_import", { path });
  } catch (e) {
    toast(errorText(e), "error");
    return;
  }
  toast(`导入完成：模板 ${counts.templates} 个、设置 ${counts.settings} 项（字体目录已重扫）`, "ok");
  await refreshTplMgr(null);
  await refreshBatchTemplates();
  try {
    await refreshStartup();
  } catch (e) {
    toast(errorText(e), "error");
  }
}

buildSettingsModal();
