(function () {
  const $ = (id) => document.getElementById(id);

  function show(id, ok, text) {
    const box = $(id);
    box.classList.toggle("error", !ok);
    box.textContent = text;
  }

  // Every answer or error of the shell is shown as it came back.
  function call(resultId, cmd, args) {
    if (!window.shellBridge) {
      show(resultId, false, "پل پوسته در دسترس نیست");
      return Promise.resolve(undefined);
    }
    show(resultId, true, "…");
    return window.shellBridge.invoke(cmd, args).then(
      (value) => {
        show(resultId, true, JSON.stringify(value, null, 2));
        return value;
      },
      (error) => {
        show(resultId, false, String(error));
        return undefined;
      },
    );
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

  $("list-printers").addEventListener("click", () => {
    call("printers-result", "list_printers", {}).then((printers) => {
      if (!Array.isArray(printers)) return;
      const select = $("printer-name");
      select.replaceChildren();
      for (const printer of printers) {
        const option = document.createElement("option");
        option.value = printer.address;
        option.textContent = printer.name;
        select.append(option);
      }
    });
  });

  $("print-test").addEventListener("click", () => {
    const kind = document.querySelector('input[name="kind"]:checked').value;
    const address = kind === "usb" ? $("printer-name").value : $("network-address").value.trim();
    call("print-result", "print_raw", { kind, address, data: testReceipt() }).then((value) => {
      if (value === null) show("print-result", true, "رسید فرستاده شد");
    });
  });

  $("read-scale").addEventListener("click", () => {
    const port = $("scale-port").value.trim();
    const baud = Number($("scale-baud").value);
    call("scale-result", "read_scale", { port, baud }).then((line) => {
      if (typeof line === "string") show("scale-result", true, "وزن: " + window.boruDigits.toPersian(line));
    });
  });
})();
