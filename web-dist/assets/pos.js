(function () {
  const $ = (id) => document.getElementById(id);

  // Text in its own direction, so that its punctuation stays with it inside the right-to-left page.
  function isolated(text, dir) {
    const bdi = document.createElement("bdi");
    if (dir) bdi.dir = dir;
    bdi.textContent = text;
    return bdi;
  }

  const ARABIC_SCRIPT = /[\u0600-\u06FF]/;
  // A run of text without Arabic script that begins and ends with a visible character: a name.
  const NAME_RUN = /[^\s\u0600-\u06FF](?:[^\u0600-\u06FF]*[^\s\u0600-\u06FF])?/g;

  function withIsolatedNames(text) {
    const nodes = [];
    let from = 0;
    for (const match of text.matchAll(NAME_RUN)) {
      nodes.push(text.slice(from, match.index), isolated(match[0]));
      from = match.index + match[0].length;
    }
    nodes.push(text.slice(from));
    return nodes;
  }

  // The shell's errors are Persian, "context: the system's text" (the context may name a port or
  // an address), or the system's text alone.
  function errorNodes(text) {
    const cut = text.indexOf(": ");
    if (cut > 0 && ARABIC_SCRIPT.test(text.slice(0, cut)))
      return [...withIsolatedNames(text.slice(0, cut)), ": ", isolated(text.slice(cut + 2))];
    return ARABIC_SCRIPT.test(text) ? withIsolatedNames(text) : [isolated(text)];
  }

  function show(id, ok, ...nodes) {
    const box = $(id);
    box.classList.toggle("error", !ok);
    box.replaceChildren(...nodes);
  }

  // The shell holds its main thread while a command runs, so the waiting state must be on screen
  // before the call: the page paints it within two animation frames, and the window draws that
  // frame a few milliseconds later. A hidden window may give no animation frame: a timer stands in.
  function afterPaint() {
    return new Promise((resolve) => {
      requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 50)));
      setTimeout(resolve, 250);
    });
  }

  // Resolves with the shell's answer, or with undefined once its error is shown.
  async function call(resultId, cmd, args) {
    if (!window.shellBridge) {
      show(resultId, false, "پل پوسته در دسترس نیست");
      return undefined;
    }
    show(resultId, true, "…");
    await afterPaint();
    try {
      return await window.shellBridge.invoke(cmd, args);
    } catch (error) {
      show(resultId, false, ...errorNodes(String(error)));
      return undefined;
    }
  }

  // A short ESC/POS test receipt: initialise, centred title, a line, feed and cut.
  function testReceipt() {
    const text = (s) => Array.from(new TextEncoder().encode(s));
    return [
      0x1b, 0x40,
      0x1b, 0x61, 0x01,
      ...text("Boru Keshtal\n"),
      ...text("Test receipt\n"),
      0x1b, 0x61, 0x00,
      ...text(new Date().toISOString() + "\n"),
      ...text("--------------------------------\n"),
      0x1b, 0x64, 0x04,
      0x1d, 0x56, 0x00,
    ];
  }

  function printerList(printers) {
    if (printers.length === 0) return "هیچ چاپگری پیدا نشد";
    const list = document.createElement("ul");
    list.className = "printers";
    for (const printer of printers) {
      const item = document.createElement("li");
      item.append(isolated(printer.name));
      list.append(item);
    }
    return list;
  }

  // The choice keeps its hint and, when it is still there, the printer chosen before.
  function fillPrinterChoice(printers) {
    const select = $("printer-name");
    const chosen = select.value;
    const hint = document.createElement("option");
    hint.value = "";
    hint.textContent = printers.length === 0 ? "— چاپگری پیدا نشد —" : "— یک چاپگر برگزینید —";
    select.replaceChildren(hint);
    for (const printer of printers) {
      const option = document.createElement("option");
      option.value = printer.address;
      option.textContent = printer.name;
      select.append(option);
    }
    if (printers.some((printer) => printer.address === chosen)) select.value = chosen;
  }

  $("list-printers").addEventListener("click", async () => {
    const printers = await call("printers-result", "list_printers", {});
    if (!Array.isArray(printers)) return;
    show("printers-result", true, printerList(printers));
    fillPrinterChoice(printers);
  });

  $("print-test").addEventListener("click", async () => {
    const kind = document.querySelector('input[name="kind"]:checked').value;
    const address = kind === "usb" ? $("printer-name").value : $("network-address").value.trim();
    const value = await call("print-result", "print_raw", { kind, address, data: testReceipt() });
    if (value === null) show("print-result", true, "رسید فرستاده شد");
  });

  // The weight as the scale sent it: its digits and decimal point read left to right.
  $("read-scale").addEventListener("click", async () => {
    const port = $("scale-port").value.trim();
    const baud = Number($("scale-baud").value);
    const line = await call("scale-result", "read_scale", { port, baud });
    if (typeof line === "string") show("scale-result", true, "وزن: ", isolated(line, "ltr"));
  });
})();
