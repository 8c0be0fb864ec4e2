#pragma once
// An open serial port: opening it with its line settings and time-out, and closing it.

#include <expected>
#include <optional>
#include <string>

#include <win32/win32.h>

#include "serial/serial_error.h"
#include "serial/serial_settings.h"

namespace boru {

// The line settings and time-outs in force live in the device; only the name and the time-out
// last applied are kept here. The handle belongs to this record alone (one SerialStream owns it).
struct SerialConnection {
  std::optional<std::string> name;  // as the opener was given it, without the device prefix
  SerialDuration timeout;
  HANDLE handle = INVALID_HANDLE_VALUE;
};

std::expected<SerialConnection, SerialError> open_serial_connection(const SerialSettings& settings);

// Reads wait up to `timeout` for their first byte, writes up to `timeout` in all.
std::expected<void, SerialError> set_io_timeout(SerialConnection& connection, SerialDuration timeout);

std::expected<DCB, SerialError> read_dcb(HANDLE handle);

// Never fails: a failure of CloseHandle is not reported.
void close_serial_connection(SerialConnection& connection);

}  // namespace boru
