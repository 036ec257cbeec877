// A placeholder page: shows the version and the font status, lists what is
// dropped or chosen, so the window and its channel can be seen working.
(function () {
  "use strict";
  const $ = (id) => document.getElementById(id);

  function showFonts(status) {
    if (!status) return;
    const badge = $("fontBadge");
    badge.textContent = status.ready ? "字体索引 " + status.indexedFiles + " 项" : "字体扫描中…";
    badge.className = status.ready ? "badge ok" : "badge";
  }

  function addPaths(paths) {
    for (const p of paths || []) {
      const li = document.createElement("li");
      li.textContent = p;
      $("files").appendChild(li);
    }
  }

  ofd.listen("fonts-ready", (payload) => showFonts(Object.assign({ ready: true }, payload)));
  ofd.listen("drag-drop", (e) => {
    $("dropZone").classList.toggle("hover", e.type === "enter" || e.type === "over");
    if (e.type === "drop") addPaths(e.paths);
  });
  $("btnAddFiles").addEventListener("click", () => {
    ofd.dialog.open({ multiple: true, filters: [{ name: "文档", extensions: ["ofd", "pdf"] }] })
      .then((paths) => addPaths(paths), (err) => { $("message").textContent = String(err); });
  });

  ofd.invoke("get_startup").then((info) => {
    $("version").textContent = "v" + info.appVersion;
    showFonts(info.fonts);
  }, (err) => { $("message").textContent = String(err); });
})();
