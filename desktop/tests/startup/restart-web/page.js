// Counts its runs in localStorage, reports the count, and restarts the shell on the first run.
window.addEventListener("load", async () => {
  const run = Number(localStorage.getItem("boru-restart-test") || 0) + 1;
  localStorage.setItem("boru-restart-test", String(run));
  await fetch(`http://127.0.0.1:${reportPort}/`, { method: "POST", mode: "no-cors", body: JSON.stringify({ run }) });
  if (run === 1) await window.shellBridge.invoke("plugin:process|restart");
});
