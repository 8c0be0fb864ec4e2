#include "bridge_scripts.h"

#include <webshell/command.h>

namespace webshell::gtk {

// The two worlds share only the DOM, so calls and replies travel as text in the detail of events
// on the document. A call is its id, a line break and its JSON text; the relay takes it by
// cancelling its event, keeps the id and sends the host the invoke key, its document's address
// and the JSON text, a line break after each of the first two. Only the relay knows the key. A
// reply is the id, a line break and the host's {"ok", "value"} as JSON text. Only the page parses
// JSON: the relay reads no more of a call than its id. A host reply that is no string (the host
// dropped the call) settles nothing.
//
// document.open() erases every listener of the document while both scripts live on: each listens
// again once the document has been emptied, and the page before every call. A call that no relay
// takes, even after the microtasks in which the relay listens again, is rejected.
std::string page_bridge_script() {
  return R"js((() => {
  const pending = new Map();
  let last = 0;
  const settle = (event) => {
    if (typeof event.detail !== "string") return;
    const cut = event.detail.indexOf("\n");
    const id = Number(event.detail.slice(0, cut));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const reply = JSON.parse(event.detail.slice(cut + 1));
    reply.ok ? call.resolve(reply.value) : call.reject(reply.value);
  };
  const listen = () => document.addEventListener("webshell:reply", settle);
  listen();
  new MutationObserver(listen).observe(document, { childList: true });
  const taken = (detail) => !document.dispatchEvent(new CustomEvent("webshell:invoke", { detail, cancelable: true }));
  const invoke = (cmd, args = {}) => new Promise((resolve, reject) => {
    const id = ++last;
    const detail = `${id}\n${JSON.stringify({ cmd, args })}`;
    pending.set(id, { resolve, reject });
    listen();
    if (taken(detail)) return;
    queueMicrotask(() => {
      if (taken(detail)) return;
      pending.delete(id);
      reject(")js" +
      std::string(no_relay_text) + R"js(");
    });
  });
  Object.defineProperty(window, "shellBridge", { value: Object.freeze({ invoke }) });
})();
)js";
}

// A failed delivery rejects the page's call with its message, so that no call waits for ever.
std::string relay_script(std::string_view invoke_key) {
  return R"js((() => {
  const key = )js" +
      Json(invoke_key).dump() + R"js(;
  const handler = window.webkit.messageHandlers.)js" +
      std::string(bridge_handler) + R"js(;
  const relay = (event) => {
    if (typeof event.detail !== "string") return;
    const cut = event.detail.indexOf("\n");
    if (cut < 0) return;
    event.preventDefault();
    const id = event.detail.slice(0, cut);
    const answer = (text) => document.dispatchEvent(new CustomEvent("webshell:reply", { detail: `${id}\n${text}` }));
    handler.postMessage(`${key}\n${location.href}\n${event.detail.slice(cut + 1)}`).then(
      (text) => { if (typeof text === "string") answer(text); },
      (error) => answer(JSON.stringify({ ok: false, value: String(error?.message ?? error) })));
  };
  const listen = () => document.addEventListener("webshell:invoke", relay);
  listen();
  new MutationObserver(listen).observe(document, { childList: true });
})();
)js";
}

}  // namespace webshell::gtk
