// The device code against the system's own spooler, communications and message functions.

#include <gtest/gtest.h>
#include <win32/win32.h>

#include <variant>

#include "printing/printers.h"
#include "scale/scale.h"
#include "serial/serial_connection.h"
#include "serial/serial_stream.h"
#include "printing/windows_error.h"

namespace {

// from_win32 turns ERROR_ACCESS_DENIED into its HRESULT form, and the text is the system's message
// followed by that code in parentheses, with every line break removed.
TEST(WindowsErrorOnWindows, TakesTheSystemsMessage) {
  const auto text = boru::WindowsError::from_win32(ERROR_ACCESS_DENIED).text();
  EXPECT_TRUE(text.ends_with(" (0x80070005)")) << text;
  EXPECT_GT(text.size(), std::string_view(" (0x80070005)").size());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  // A code with no message text comes in its code form alone.
  EXPECT_EQ(boru::WindowsError{0x8007FFFFu}.text(), "0x8007FFFF");
}

// This passes on a machine with no printers; it checks only that each listed printer has a name.
TEST(PrintersOnWindows, ListsTheSpoolersPrinters) {
  const auto printers = boru::enumerate_printers();
  ASSERT_TRUE(printers) << printers.error().text();
  for (const auto& printer : *printers) EXPECT_FALSE(printer.name.empty());
}

// The spooler's refusal comes back with its code kept, in HRESULT form.
TEST(PrintersOnWindows, AnUnknownPrinterIsRefusedWithTheSystemsError) {
  const std::uint8_t bytes[] = {0x1B, 0x40};
  const auto spooled = boru::spool_raw_document("No such printer 7f3a", bytes);
  ASSERT_FALSE(spooled);
  EXPECT_EQ(spooled.error().code, static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME)));
}

// A port that does not exist counts as an unavailable device, not as an I/O failure.
TEST(SerialOnWindows, AMissingPortIsNoDevice) {
  const auto connection = boru::open_serial_connection(boru::new_serial_settings("COM250", 9600));
  ASSERT_FALSE(connection);
  EXPECT_TRUE(std::holds_alternative<boru::DeviceUnavailable>(connection.error().kind))
      << connection.error().description;
}

TEST(SerialOnWindows, ACloneThatTheSystemRefusesIsAnError) {
  // A failed duplication hands back a null handle, not the invalid one the clone began with.
  boru::SerialStream stream(boru::SerialConnection{"COM3", {}, reinterpret_cast<HANDLE>(0x1234)});
  // The failed clone has to surface as an IoError that carries a description.
  const auto clone = stream.clone_stream();
  ASSERT_FALSE(clone) << "a clone without a handle";
  EXPECT_TRUE(std::holds_alternative<boru::IoError>(clone.error().kind));
  EXPECT_FALSE(clone.error().description.empty());
}

// The error must be the port prefix followed by the system's own message for the missing port, and
// not a generic "OS Error" form.
TEST(ScaleOnWindows, AMissingPortNamesItWithTheSystemsText) {
  const auto line = boru::read_scale_line("COM250", 9600);
  ASSERT_FALSE(line);
  const std::string prefix = "پورت COM250: ";
  ASSERT_TRUE(line.error().starts_with(prefix)) << line.error();
  const auto system_text = line.error().substr(prefix.size());
  EXPECT_FALSE(system_text.empty());
  EXPECT_EQ(system_text.find("OS Error"), std::string::npos) << system_text;
}

}  // namespace
