#include "bridge_scripts.h"

#include <webshell/command.h>

namespace webshell::gtk {

// The two worlds share only the DOM, so calls and replies travel as events on the document whose
// detail is JSON text. A reply that is no string (the host dropped the call) settles nothing.
std::string page_bridge_script(std::string_view invoke_key) {
  return R"js((() => {
  const key = )js" + Json(invoke_key).dump() + R"js(;
  const pending = new Map();
  let last = 0;
  document.addEventListener("webshell:reply", (event) => {
    const reply = JSON.parse(event.detail);
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    reply.ok ? call.resolve(reply.value) : call.reject(reply.value);
  });
  const invoke = (cmd, args = {}) => new Promise((resolve, reject) => {
    const id = ++last;
    const detail = JSON.stringify({ id, key, cmd, args });
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent("webshell:invoke", { detail }));
  });
  Object.defineProperty(window, "shellBridge", { value: Object.freeze({ invoke }) });
})();
)js";
}

std::string relay_script() {
  return R"js((() => {
  const handler = window.webkit.messageHandlers.)js" + std::string(bridge_handler) + R"js(;
  document.addEventListener("webshell:invoke", (event) => {
    if (typeof event.detail !== "string") return;
    let id;
    try { id = JSON.parse(event.detail).id; } catch { return; }
    handler.postMessage(event.detail).then((text) => {
      if (typeof text !== "string") return;
      const reply = JSON.parse(text);
      reply.id = id;
      document.dispatchEvent(new CustomEvent("webshell:reply", { detail: JSON.stringify(reply) }));
    });
  });
})();
)js";
}

}  // namespace webshell::gtk
