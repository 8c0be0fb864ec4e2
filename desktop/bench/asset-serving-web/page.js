// Fetches every file of the web client in batches of 16, as a page load does, eight times;
// reports each pass's time in milliseconds, or the first failure.
const batch = 16;
const passes = 8;

async function fetchAll() {
  let bytes = 0;
  for (let i = 0; i < files.length; i += batch) {
    const answers = await Promise.all(files.slice(i, i + batch).map(async (file) => {
      const response = await fetch(`/${file}`, { cache: "no-store" });
      if (response.status !== 200) throw new Error(`${file}: status ${response.status}`);
      return (await response.arrayBuffer()).byteLength;
    }));
    bytes += answers.reduce((a, b) => a + b, 0);
  }
  return bytes;
}

window.addEventListener("load", async () => {
  const report = { files: files.length, times: [] };
  try {
    for (let pass = 0; pass < passes; ++pass) {
      const start = performance.now();
      report.bytes = await fetchAll();
      report.times.push(performance.now() - start);
    }
  } catch (error) {
    report.error = String(error);
  }
  await fetch(`http://127.0.0.1:${reportPort}/`, { method: "POST", mode: "no-cors", body: JSON.stringify(report) });
});
