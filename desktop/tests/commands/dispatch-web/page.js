// Calls the native commands as the device page does and reports every answer to the test.
const settle = (promise) =>
  promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
const invoke = (command, args) => settle(window.shellBridge.invoke(command, args));
const post = (body) =>
  fetch(`http://127.0.0.1:${reportPort}/`, { method: "POST", mode: "no-cors", body });

// The test's loopback printer listens on the port after the report port.
const printer = `127.0.0.1:${reportPort + 1}`;
// A short receipt: initialise, a line, the bytes 0 and 255, cut.
const receipt = [27, 64, ...new TextEncoder().encode("BORU TEST\n"), 0, 255, 29, 86, 0];
const raster = Array.from({ length: 150000 }, (_, i) => (i * 37) % 256);

window.addEventListener("load", async () => {
  const report = {};
  report.printers = await invoke("list_printers", {});
  const chosen = report.printers.ok && report.printers.value.length > 0
    ? report.printers.value[0].address : "";
  report.usb = await invoke("print_raw", { kind: "usb", address: chosen, data: receipt });
  report.network = await invoke("print_raw", { kind: "network", address: printer, data: receipt });
  report.raster = await invoke("print_raw", { kind: "network", address: printer, data: raster });
  report.bad_address = await invoke("print_raw", { kind: "network", address: "printer.local", data: receipt });
  report.bad_data = await invoke("print_raw", { kind: "usb", address: chosen, data: [1, 256] });
  report.bad_kind = await invoke("print_raw", { kind: "USB", address: chosen, data: receipt });
  report.unknown = await invoke("print_raws", {});
  await post(JSON.stringify(report));
});
