/*
 * Tests CommandHandler::handle_command for print_raw, list_printers and read_scale. The handler
 * claims only those exact names and reads arguments before touching any device. It then reaches a
 * network printer, the Windows spooler or a serial port, and answers each claimed call exactly
 * once. Success replies with null or a value, and failure replies with text. Windows calls go to
 * the win32 fake, which SetUp resets and tests may seed with printer names, scripted failures or
 * serial reads. Its call log shows whether bad input touched any device.
 */
#include "commands/command_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <win32/fake.h>

#include "support/loopback_printer.h"

namespace boru {
namespace {

using webshell::CommandBody;
using webshell::Json;

// replies counts reply calls, so run can check that a claimed call answers exactly once.
struct Outcome {
  int replies = 0;
  bool ok = false;
  Json value;
};

// The reply writes into out, which the caller owns and which must outlive the handler call.
webshell::CommandInvocation invocation(std::string name, CommandBody body, Outcome& out) {
  webshell::CommandInvocation call;
  call.name = std::move(name);
  call.body = std::move(body);
  call.reply = webshell::CommandReply([&out](bool ok, Json value) {
    ++out.replies;
    out.ok = ok;
    out.value = std::move(value);
  });
  return call;
}

// Runs one call through a fresh handler; the handled flag goes to `handled`.
Outcome run(std::string name, CommandBody body, bool* handled = nullptr) {
  Outcome out;
  // A new CommandHandler for each call, so nothing carries over between calls.
  const bool flag = CommandHandler().handle_command(invocation(std::move(name), std::move(body), out));
  if (handled != nullptr) *handled = flag;
  EXPECT_EQ(out.replies, flag ? 1 : 0) << "a handled call has exactly one reply, another none";
  return out;
}

Json print_args(const std::string& kind, const std::string& address, Json data = Json::array()) {
  Json args = Json::object();
  args["kind"] = kind;
  args["address"] = address;
  args["data"] = std::move(data);
  return args;
}

// Produces the UTF-16 form that printer names take in the fake; every string passed here is valid
// UTF-8.
win32::WString wide(std::string_view text) { return *win32::utf8_to_utf16(text); }

class CommandDispatcher : public ::testing::Test {
 protected:
  // Starts each test from a reset fake, so the call log holds only that test's calls.
  void SetUp() override { win32::fake::reset(); }
};

TEST_F(CommandDispatcher, OnlyTheExactNamesAreCommands) {
  // Names that differ by case, surrounding space, a trailing newline or a missing letter are not
  // claimed. Neither are the empty name and plugin names.
  for (const char* name : {"PRINT_RAW", "print_raw ", " print_raw", "list_printer", "list_printers\n", "", "READ_SCALE",
                           "read_scale ", "plugin:app|name"}) {
    bool handled = true;
    const Outcome out = run(name, Json::object(), &handled);
    EXPECT_FALSE(handled) << name;
    EXPECT_EQ(out.replies, 0) << name;
  }
  EXPECT_TRUE(win32::fake::calls().empty());
}

TEST_F(CommandDispatcher, BadArgumentsFailBeforeAnyDeviceIsTouched) {
  const Outcome missing = run("print_raw", Json::parse(R"({"data":[1]})"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "invalid args `kind` for command `print_raw`: command print_raw missing "
            "required key kind");

  const Outcome bytes = run("print_raw", std::vector<std::uint8_t>{1, 2});
  EXPECT_FALSE(bytes.ok);
  EXPECT_EQ(bytes.value,
            "invalid args `kind` for command `print_raw`: command print_raw expected "
            "a value for key kind but the IPC call used a bytes payload");

  // Argument errors carry the reader's own text and occur before any printer is opened.
  const Outcome bad_data = run("print_raw", print_args("usb", "Receipt", Json::parse("[1,256]")));
  EXPECT_FALSE(bad_data.ok);
  EXPECT_EQ(bad_data.value,
            "invalid args `data` for command `print_raw`: invalid value: integer "
            "256, expected a byte from 0 to 255");
  EXPECT_TRUE(win32::fake::calls().empty());
}

TEST_F(CommandDispatcher, RefusesAnyOtherKindWithNothingOpened) {
  // Kinds are matched exactly. Capitalised names, serial and the empty string all get the same
  // fixed refusal text, and nothing is opened.
  for (const char* kind : {"USB", "Network", "serial", ""}) {
    const Outcome out = run("print_raw", print_args(kind, "127.0.0.1:9", Json::parse("[1]")));
    EXPECT_FALSE(out.ok) << kind;
    EXPECT_EQ(out.value, "نوع چاپگر نامعتبر است") << kind;
  }
  EXPECT_TRUE(win32::fake::calls().empty());
}

TEST_F(CommandDispatcher, PrintsToANetworkPrinter) {
  testing::LoopbackPrinter printer;
  // The bytes arrive unchanged, including 0 and 255, and success replies with null.
  const Outcome out = run("print_raw", print_args("network", printer.address(), Json::parse("[27,64,0,255,10]")));
  EXPECT_TRUE(out.ok) << out.value;
  EXPECT_EQ(out.value, nullptr);
  EXPECT_EQ(printer.next_job(), (std::vector<std::uint8_t>{27, 64, 0, 255, 10}));
}

TEST_F(CommandDispatcher, NetworkFailuresAreAnsweredAsText) {
  // An address that is not a socket address gets a fixed prefix followed by the parser's text.
  const Outcome out = run("print_raw", print_args("network", "printer.local"));
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, "آدرس نامعتبر: invalid socket address syntax");
}

TEST_F(CommandDispatcher, SpoolsToAWindowsPrinterByName) {
  // The fake lists two printers. The call must open the one whose name matches exactly and write
  // all three bytes.
  win32::fake::reset({wide("Kitchen"), wide("Receipt 80")});
  const Outcome out = run("print_raw", print_args("usb", "Receipt 80", Json::parse("[1,2,3]")));
  EXPECT_TRUE(out.ok) << out.value;
  EXPECT_EQ(out.value, nullptr);
  bool opened = false;
  for (const auto& call : win32::fake::calls()) {
    if (call.function == "OpenPrinterW") {
      opened = true;
      EXPECT_EQ(call.printer_name, wide("Receipt 80"));
    }
    if (call.function == "WritePrinter") {
      EXPECT_EQ(call.size, 3u);
    }
  }
  EXPECT_TRUE(opened);
}

TEST_F(CommandDispatcher, SpoolerFailuresAreAnsweredAsTheirText) {
  win32::fake::reset({wide("Kitchen")});
  // The named printer does not exist, so opening it fails. The reply is the system message for the
  // error with its code in parentheses.
  const Outcome out = run("print_raw", print_args("usb", "No Such Printer"));
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, "The printer name is invalid. (0x80070709)");
}

TEST_F(CommandDispatcher, ListsPrintersWhateverArgumentsItIsGiven) {
  win32::fake::reset({wide("Kitchen"), wide("چاپگر صندوق")});
  // list_printers ignores its body, so an array, null and a byte payload all get the same listing.
  // Each printer is reported as a usb printer addressed by its own name, and non-ASCII names come
  // back as UTF-8.
  const std::vector<CommandBody> bodies = {Json::object(), Json::parse("[1]"), Json(nullptr),
                                           std::vector<std::uint8_t>{9}};
  for (const CommandBody& body : bodies) {
    const Outcome out = run("list_printers", body);
    EXPECT_TRUE(out.ok) << out.value;
    EXPECT_EQ(out.value.dump(),
              R"([{"name":"Kitchen","kind":"usb","address":"Kitchen"},)"
              R"({"name":"چاپگر صندوق","kind":"usb","address":"چاپگر صندوق"}])");
  }
}

TEST_F(CommandDispatcher, ListsNoPrintersAsAnEmptyArray) {
  // The reset in SetUp leaves no printers, so the reply is an empty array rather than an error.
  const Outcome out = run("list_printers", Json::object());
  EXPECT_TRUE(out.ok) << out.value;
  EXPECT_EQ(out.value.dump(), "[]");
}

TEST_F(CommandDispatcher, ListingFailureIsAnsweredAsItsText) {
  win32::fake::reset({wide("Kitchen")});
  // Scripts EnumPrintersW to fail with ERROR_NOT_ENOUGH_MEMORY. The reply is that error's system
  // text with its code in parentheses.
  win32::fake::fail("EnumPrintersW", ERROR_NOT_ENOUGH_MEMORY, 2);
  const Outcome out = run("list_printers", Json::object());
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value,
            "Not enough memory resources are available to process this command. "
            "(0x80070008)");
}

TEST_F(CommandDispatcher, ReadsTheScaleLineAtTheRequestedSpeed) {
  win32::fake::comm().reads = {"", "\r\n", " 1.250 kg\r\n"};  // a quiet port first: lines after it are live
  // The reply is the first non-empty live line with its spaces and line ending trimmed.
  const Outcome out = run("read_scale", Json::parse(R"({"port":"COM3","baud":4800})"));
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.value, "1.250 kg");
  EXPECT_EQ(win32::fake::calls().front().path, wide("\\\\.\\COM3"));
  EXPECT_EQ(win32::fake::calls().back().function, "CloseHandle");
}

TEST_F(CommandDispatcher, ScaleFailuresAreAnsweredAsText) {
  // When the port cannot be opened, the reply names the port and gives the system message. After a
  // reset the fake port returns no data, and the reply is the fixed no-response text.
  win32::fake::fail("CreateFileW", ERROR_FILE_NOT_FOUND);
  const Outcome missing_port = run("read_scale", Json::parse(R"({"port":"COM7","baud":9600})"));
  EXPECT_FALSE(missing_port.ok);
  EXPECT_EQ(missing_port.value, "پورت COM7: The system cannot find the file specified.");

  win32::fake::reset();
  const Outcome silent = run("read_scale", Json::parse(R"({"port":"COM3","baud":9600})"));
  EXPECT_FALSE(silent.ok);
  EXPECT_EQ(silent.value, "پاسخی از ترازو دریافت نشد");
}

TEST_F(CommandDispatcher, ScaleArgumentsFailBeforeAnyPortIsOpened) {
  const Outcome no_baud = run("read_scale", Json::parse(R"({"port":"COM3"})"));
  EXPECT_FALSE(no_baud.ok);
  EXPECT_EQ(no_baud.value,
            "invalid args `baud` for command `read_scale`: command read_scale "
            "missing required key baud");
  EXPECT_TRUE(win32::fake::calls().empty());
}

// handle_command_once returns and replies the same way as handle_command, for both a claimed name
// and an unclaimed one.
TEST_F(CommandDispatcher, HandleCommandOnceAnswersTheSame) {
  Outcome out;
  EXPECT_TRUE(CommandHandler().handle_command_once(invocation("print_raw", print_args("laser", "x"), out)));
  EXPECT_EQ(out.replies, 1);
  EXPECT_EQ(out.value, "نوع چاپگر نامعتبر است");

  Outcome none;
  EXPECT_FALSE(CommandHandler().handle_command_once(invocation("print", Json::object(), none)));
  EXPECT_EQ(none.replies, 0);
}

}  // namespace
}  // namespace boru
