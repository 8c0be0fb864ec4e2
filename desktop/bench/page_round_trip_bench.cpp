// The page's round trip of print_raw with a 150 KB `data` array to a loopback printer, against
// the same call without bytes and a bare bridge call, in the real shell under a private display.
// Goal: the 150 KB argument adds under 5 ms. Prints the page's figures (milliseconds).

#include <sys/socket.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "support/gui_fixture.h"
#include "support/loopback_printer.h"

int main() {
  boru::gui::GuiSession session;
  if (!session.ready()) {
    std::fprintf(stderr, "no display: %s\n", session.error().c_str());
    return 1;
  }
  boru::gui::ReportListener reports;
  boru::testing::LoopbackPrinter printer(AF_INET, false, BORU_GUI_REPORT_PORT + 1);
  auto shell = session.launch(BORU_PAGE_ROUND_TRIP_SHELL);
  const auto text = reports.next(boru::gui::Seconds(300));
  if (!text) {
    std::fprintf(stderr, "no report from the page\n%s\n", shell.output().c_str());
    return 1;
  }
  const auto report = nlohmann::json::parse(*text);
  for (const char* name : {"bare", "empty", "raster"}) {
    std::printf("%-7s %s\n", name, report[name].dump().c_str());
  }
  const double added = report["raster"]["median"].get<double>() - report["empty"]["median"].get<double>();
  std::printf("150 KB data adds %.2f ms to the median round trip (goal: under 5 ms)\n", added);
  return 0;
}
