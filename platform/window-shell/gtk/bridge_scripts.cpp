#include "bridge_scripts.h"

#include <webshell/command.h>

namespace webshell::gtk {

// The two worlds share only the DOM, so calls and replies travel as text in the detail of events
// on the document. A call is its id, the invoke key and its JSON text, a line break after each of
// the first two; the relay keeps the id and sends the rest to the host. A reply is the id, a line
// break and the host's {"ok", "value"} as JSON text. Only the page parses JSON: the relay reads
// no more of a call than its id. A host reply that is no string (the host dropped the call)
// settles nothing.
std::string page_bridge_script(std::string_view invoke_key) {
  return R"js((() => {
  const key = )js" + Json(invoke_key).dump() + R"js(;
  const pending = new Map();
  let last = 0;
  document.addEventListener("webshell:reply", (event) => {
    if (typeof event.detail !== "string") return;
    const cut = event.detail.indexOf("\n");
    const id = Number(event.detail.slice(0, cut));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const reply = JSON.parse(event.detail.slice(cut + 1));
    reply.ok ? call.resolve(reply.value) : call.reject(reply.value);
  });
  const invoke = (cmd, args = {}) => new Promise((resolve, reject) => {
    const id = ++last;
    const detail = `${id}\n${key}\n${JSON.stringify({ cmd, args })}`;
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent("webshell:invoke", { detail }));
  });
  Object.defineProperty(window, "shellBridge", { value: Object.freeze({ invoke }) });
})();
)js";
}

// A failed delivery rejects the page's call with its message, so that no call waits for ever.
std::string relay_script() {
  return R"js((() => {
  const handler = window.webkit.messageHandlers.)js" + std::string(bridge_handler) + R"js(;
  document.addEventListener("webshell:invoke", (event) => {
    if (typeof event.detail !== "string") return;
    const cut = event.detail.indexOf("\n");
    if (cut < 0) return;
    const id = event.detail.slice(0, cut);
    const answer = (text) => document.dispatchEvent(new CustomEvent("webshell:reply", { detail: `${id}\n${text}` }));
    handler.postMessage(event.detail.slice(cut + 1)).then(
      (text) => { if (typeof text === "string") answer(text); },
      (error) => answer(JSON.stringify({ ok: false, value: String(error?.message ?? error) })));
  });
})();
)js";
}

}  // namespace webshell::gtk
