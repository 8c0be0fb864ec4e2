// Reports what this page sees of the shell to the test fixture's listener, once loaded.
const settle = (promise) =>
  promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));

const post = (body) =>
  fetch(`http://127.0.0.1:${reportPort}/`, { method: "POST", mode: "no-cors", body });

window.addEventListener("load", async () => {
  const report = {
    href: location.href,
    stored: localStorage.getItem("boru-gui-test"),
    bridge: typeof window.shellBridge,
    languages: navigator.languages,
  };
  localStorage.setItem("boru-gui-test", "kept");
  report.handler = await settle(window.shellBridge.invoke("print_raw", {}));
  report.title = await settle(window.shellBridge.invoke("plugin:window|title"));
  report.maximized = await settle(window.shellBridge.invoke("plugin:window|is_maximized"));
  report.version = await settle(window.shellBridge.invoke("plugin:app|version"));
  report.updater = await settle(window.shellBridge.invoke("plugin:updater|check"));
  const page = await fetch("/index.html");
  report.content_type = page.headers.get("Content-Type");
  await post(JSON.stringify(report));

  // A page of another origin inside ours must find no way to the bridge.
  const frame = document.createElement("iframe");
  frame.src = `http://127.0.0.1:${reportPort}/frame`;
  document.body.appendChild(frame);
});
