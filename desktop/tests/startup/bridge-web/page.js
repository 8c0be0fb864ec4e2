// Calls that the bridge must answer: a call's text with a NUL inside, calls after
// document.open(), which erases every listener of the document, and a call that no relay takes.
const settle = (promise) =>
  promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
const none = { kind: "none", address: "", data: [] };
const call = JSON.stringify({ cmd: "print_raw", args: none });

// Hands the relay a call's text as it is, past shellBridge, and waits for its reply.
const raw = (id, text) => new Promise((resolve) => {
  const listener = (event) => {
    if (!event.detail.startsWith(`${id}\n`)) return;
    document.removeEventListener("webshell:reply", listener);
    resolve(JSON.parse(event.detail.slice(id.length + 1)));
  };
  document.addEventListener("webshell:reply", listener);
  document.dispatchEvent(new CustomEvent("webshell:invoke", { detail: `${id}\n${text}`, cancelable: true }));
});

window.addEventListener("load", async () => {
  const report = {};
  report.whole = await raw("raw-1", call);
  report.nul = await raw("raw-2", `${call}\u0000 trailing garbage`);

  const inflight = settle(window.shellBridge.invoke("print_raw", none));
  document.open();
  document.write("<!doctype html><p>rewritten</p>");
  document.close();
  report.same_task = await settle(window.shellBridge.invoke("print_raw", none));
  report.inflight = await inflight;
  await new Promise((resolve) => setTimeout(resolve, 100));
  report.later = await settle(window.shellBridge.invoke("print_raw", none));

  // A page that keeps the bridge's events from the relay gets a rejection, not a call that waits.
  window.addEventListener("webshell:invoke", (event) => event.stopImmediatePropagation(), true);
  report.stopped = await settle(window.shellBridge.invoke("print_raw", none));
  await fetch(`http://127.0.0.1:${reportPort}/`, { method: "POST", mode: "no-cors", body: JSON.stringify(report) });
});
