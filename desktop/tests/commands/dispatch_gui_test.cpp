// The native commands called from a page of the real shell: the bridge, the dispatcher and the
// printers end to end, with a private cupsd for the spooled printer and a loopback one for TCP.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/cups_fixture.h"
#include "support/gui_fixture.h"
#include "support/loopback_printer.h"

namespace {

using boru::gui::GuiSession;
using boru::gui::ReportListener;
using boru::gui::Seconds;
using Json = nlohmann::json;

// The job both printers must receive byte for byte: two leading bytes, the text BORU TEST with its
// newline, then five bytes that include 0 and 255, the two ends of a byte's range.
std::vector<std::uint8_t> receipt() {
  std::vector<std::uint8_t> bytes = {27, 64};
  for (const char c : std::string("BORU TEST\n")) bytes.push_back(static_cast<std::uint8_t>(c));
  bytes.insert(bytes.end(), {0, 255, 29, 86, 0});
  return bytes;
}

// 150000 bytes whose value at i is i * 37 mod 256, so i = 7 gives 259 mod 256 = 3; because 37 is
// odd, each run of 256 bytes holds all 256 values once.
std::vector<std::uint8_t> raster() {
  std::vector<std::uint8_t> bytes(150000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 % 256);
  return bytes;
}

// The shape a refused call takes in the report: ok false, with the error text as the value.
Json failure(const std::string& text) { return Json{{"ok", false}, {"value", text}}; }

TEST(CommandsThroughTheShell, ReachThePrintersAndAnswerThePage) {
  boru::testing::LoopbackPrinter spooled;
  auto cupsd = boru::testing::PrivateCupsd::start();
  ASSERT_TRUE(cupsd) << cupsd.error();
  // The queue Receipt_80 is tied to the spooled loopback printer's port; the shell reaches this
  // cupsd only through the CUPS_SERVER variable given at launch.
  const auto queue = (*cupsd)->add_raw_queue("Receipt_80", spooled.port());
  ASSERT_TRUE(queue) << queue.error();

  GuiSession session;
  ASSERT_TRUE(session.ready()) << session.error();
  ReportListener reports;
  ASSERT_TRUE(reports.listening());
  // Built before the shell is launched, so it is already listening on the port one above the
  // report port when the page's network calls arrive.
  boru::testing::LoopbackPrinter network(AF_INET, true, BORU_GUI_REPORT_PORT + 1);
  auto shell = session.launch(BORU_DISPATCH_GUI_SHELL, {"CUPS_SERVER=" + (*cupsd)->socket_path()});

  // One report holds every call's result under its own key; if none comes within 90 seconds, the
  // assertion prints the shell's output.
  const auto text = reports.next(Seconds(90));
  ASSERT_TRUE(text) << shell.output();
  const Json report = Json::parse(*text);

  EXPECT_EQ(report["printers"],
            (Json{{"ok", true},
                  {"value", Json::array({{{"name", "Receipt_80"}, {"kind", "usb"}, {"address", "Receipt_80"}}})}}));
  EXPECT_EQ(report["usb"], (Json{{"ok", true}, {"value", nullptr}}));
  // The spooled job is waited for, up to 30 seconds, rather than read at once as the network
  // printer's jobs are.
  EXPECT_EQ(spooled.wait_for_job(0, std::chrono::seconds(30)), receipt());

  EXPECT_EQ(report["network"], (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(network.next_job(), receipt());
  EXPECT_EQ(report["raster"], (Json{{"ok", true}, {"value", nullptr}}));
  // The network printer's jobs come out in order, the receipt first and then the raster.
  EXPECT_EQ(network.next_job(), raster());

  EXPECT_EQ(report["bad_address"], failure("آدرس نامعتبر: invalid socket address syntax"));
  // A data value of 256, one past a byte's range, is refused while the arguments of print_raw are
  // read.
  EXPECT_EQ(report["bad_data"],
            failure("invalid args `data` for command `print_raw`: invalid value: "
                    "integer 256, expected a byte from 0 to 255"));
  EXPECT_EQ(report["bad_kind"], failure("نوع چاپگر نامعتبر است"));
  EXPECT_EQ(report["unknown"], failure("Command print_raws not found"));
  // After four refused calls and one spooled print, the spooled printer must still hold just that
  // one job.
  EXPECT_EQ(spooled.job_count(), 1u) << "a refused call printed";
}

TEST(CommandsThroughTheShell, AChattyPrinterGetsEveryByteAndASilentPrintServerIsAnError) {
  // The print server takes connections and never answers; the network printer sends a status
  // byte as it accepts and reads through a small buffer.
  auto silent = boru::testing::SilentServer::start(boru::testing::SilentServer::Mode::NeverAnswers);
  ASSERT_TRUE(silent) << silent.error();

  GuiSession session;
  ASSERT_TRUE(session.ready()) << session.error();
  ReportListener reports;
  ASSERT_TRUE(reports.listening());
  // With a 4096-byte receive buffer, the 150000-byte raster needs at least 37 fills (36 * 4096 =
  // 147456), and the status byte sent on accept must not cut the job short.
  boru::testing::LoopbackPrinter network(
      AF_INET, true, BORU_GUI_REPORT_PORT + 1,
      boru::testing::PrinterHabits{.status = boru::testing::PrinterHabits::Status::AtAccept, .receive_buffer = 4096});
  auto shell = session.launch(BORU_DISPATCH_GUI_SHELL, {"CUPS_SERVER=" + (*silent)->socket_path()});

  const auto text = reports.next(Seconds(90));
  ASSERT_TRUE(text) << shell.output();
  const Json report = Json::parse(*text);

  // The listing fails against the server that never answers, yet the network calls below still
  // succeed.
  EXPECT_EQ(report["printers"], failure("The RPC server is unavailable. (0x800706BA)"));
  EXPECT_EQ(report["network"], (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(network.next_job(), receipt());
  EXPECT_EQ(report["raster"], (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(network.next_job(), raster());
}

}  // namespace
