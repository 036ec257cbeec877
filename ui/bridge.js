// The page's one way to the back end, the same in the desktop window and in
// a browser on the loopback bridge:
//   ofd.invoke(name, args)  → a promise of the command's result; it rejects
//                             with the error text
//   ofd.listen(name, cb)    → calls cb(payload) for each such event; returns
//                             a function that stops listening
//   ofd.dialog.open/save/folder/message(options) → a promise of the chosen
//                             path(s), or null when cancelled
//   ofd.bridged               true in a browser on the loopback bridge, where
//                             the page answers open, save and folder itself
//                             (app.js `chooseDialog`), since the machine may
//                             have no display for a native dialog
//   ofd.browse(path)          bridge only: a promise of a folder's listing
//                             {path, parent, folders, files, unlisted}: the
//                             names in it, never their contents
// Files dragged onto the window arrive as the event "drag-drop" with
// {type: "enter"|"over"|"drop"|"leave", paths: [native paths]}.
(function () {
  "use strict";
  const listeners = new Map();

  function deliver(name, payload) {
    for (const cb of (listeners.get(name) || []).slice()) {
      try { cb(payload); } catch (e) { console.error(e); }
    }
  }

  let send;
  let browse = null;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ofd;
  if (handler) {
    // The window answers each message with {ok, value} or {ok: false, error}.
    send = (kind, name, args) =>
      handler.postMessage({ kind: kind, name: name, args: args || {} }).then((reply) => {
        if (reply && reply.ok) return reply.value;
        throw reply ? reply.error : "no answer";
      });
    Object.defineProperty(window, "__ofdDeliver", { value: deliver });
  } else {
    // The bridge's paths all start with the page's own folder, which holds
    // the session token.
    const base = location.pathname.replace(/[^/]*$/, "");
    const post = async (url, args) => {
      const res = await fetch(url, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(args || {}),
      });
      const text = await res.text();
      let value;
      try { value = JSON.parse(text); } catch (e) { value = text; }
      if (!res.ok) throw value;
      return value;
    };
    send = (kind, name, args) => post(base + kind + "/" + encodeURIComponent(name), args);
    browse = (path) => post(base + "browse", { path: path || "" });
    const events = new EventSource(base + "events");
    events.onmessage = (e) => {
      const message = JSON.parse(e.data);
      deliver(message.event, message.payload);
    };
  }

  window.ofd = Object.freeze({
    bridged: browse !== null,
    browse: browse || (() => Promise.reject("仅在浏览器页面中可用")),
    invoke: (name, args) => send("invoke", name, args),
    listen(name, cb) {
      if (!listeners.has(name)) listeners.set(name, []);
      listeners.get(name).push(cb);
      return () => {
        const list = listeners.get(name) || [];
        const i = list.indexOf(cb);
        if (i >= 0) list.splice(i, 1);
      };
    },
    dialog: Object.freeze({
      open: (options) => send("dialog", "open", options),
      save: (options) => send("dialog", "save", options),
      folder: (options) => send("dialog", "folder", options),
      message: (options) => send("dialog", "message", options),
    }),
  });
})();
