// Times print_raw from the page: a 150 KB raster against the same call with no bytes, both to
// the benchmark's loopback printer, and a bare bridge call; reports the figures in milliseconds.
const settle = (promise) =>
  promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
const post = (body) =>
  fetch(`http://127.0.0.1:${reportPort}/`, { method: "POST", mode: "no-cors", body });

// The loopback printer listens on the port after the report port.
const printer = `127.0.0.1:${reportPort + 1}`;
const raster = Array.from({ length: 150000 }, (_, i) => (i * 37) % 256);
const runs = 40;

async function time(command, args) {
  const times = [];
  for (let i = 0; i < runs + 5; ++i) {
    const start = performance.now();
    const answer = await settle(window.shellBridge.invoke(command, args));
    if (!answer.ok) return { error: answer.value };
    if (i >= 5) times.push(performance.now() - start);  // the first five warm up
  }
  times.sort((a, b) => a - b);
  return { median: times[runs >> 1], min: times[0], max: times[runs - 1] };
}

window.addEventListener("load", async () => {
  const report = {};
  report.bare = await time("plugin:app|version", undefined);
  report.empty = await time("print_raw", { kind: "network", address: printer, data: [] });
  report.raster = await time("print_raw", { kind: "network", address: printer, data: raster });
  await post(JSON.stringify(report));
});
