// Reports how the shell answers a granted and a refused plug-in command.
const settle = (promise) =>
  promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));

window.addEventListener("load", async () => {
  const report = {
    title: await settle(window.shellBridge.invoke("plugin:window|title")),
    close: await settle(window.shellBridge.invoke("plugin:window|close")),
  };
  await fetch(`http://127.0.0.1:${reportPort}/`, { method: "POST", mode: "no-cors", body: JSON.stringify(report) });
});
