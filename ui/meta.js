// The metadata mode: the unified and per-file form, the template list of
// the form and the editor dialog. Until that part of the page lands these
// stand-ins keep the rest of the page working: no templates, an empty
// patch that changes nothing, and an editor that only opens.
"use strict";

async function refreshBatchTemplates() {
  try {
    state.templates = await ofd.invoke("meta_templates");
  } catch {
    state.templates = [];
  }
}

function collectUnifiedPatch() {
  return {};
}

function metaPatchHasChange(patch) {
  if (!patch) return false;
  return Object.entries(patch).some(([key, value]) =>
    key === "customDatas" ? value !== undefined : key !== "autoModDate" && value !== "");
}

function clearMetaExcel() {
  state.metaExcel = null;
}

function runMetaEdit() {
  openModal($("metaModal"));
}
