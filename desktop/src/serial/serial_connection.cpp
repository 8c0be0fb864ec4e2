/*
 * Opens a serial device by name and readies it. CreateFileW opens the device path, then set_up
 * writes the line settings into the port's DCB, sets DTR when asked and applies the time-out. The
 * caller gets either a ready connection or an error with the handle already closed. set_io_timeout
 * also changes the time-out on an open connection and records what it applied.
 */
#include "serial/serial_connection.h"

#include <algorithm>
#include <utility>

#include <win32/utf16.h>

namespace boru {
namespace {

constexpr SerialDuration opening_timeout{0, 100'000'000};
constexpr std::string_view device_prefix = "\\\\.\\";

// The name behind the device prefix, or unchanged when it already begins with a backslash.
// None when the name is not UTF-8 or holds a NUL, at which the system would end it.
std::optional<win32::WString> device_path(const std::string& port_name) {
  // A NUL is refused before conversion. Otherwise "COM3" becomes \\.\COM3, a device namespace
  // path, which also reaches ports such as COM10.
  if (port_name.find('\0') != std::string::npos) return std::nullopt;
  if (port_name.starts_with('\\')) return win32::utf8_to_utf16(port_name);
  std::string path;
  path.reserve(device_prefix.size() + port_name.size());
  path.append(device_prefix).append(port_name);
  return win32::utf8_to_utf16(path);
}

DWORD timeout_milliseconds(SerialDuration timeout) {
  // Kept below MAXDWORD because, with both read interval and multiplier at MAXDWORD, a read waits
  // for its first byte only while the constant lies under MAXDWORD. E.g. {1, 500'000'000} gives
  // 1500 ms, and nanoseconds below a millisecond are dropped.
  constexpr std::uint64_t limit = MAXDWORD - 1;
  // Any seconds above limit/1000 already pass the limit, and returning here keeps seconds * 1000
  // from wrapping.
  if (timeout.seconds > limit / 1000) return static_cast<DWORD>(limit);
  const std::uint64_t ms = timeout.seconds * 1000 + timeout.nanoseconds / 1'000'000;
  return static_cast<DWORD>(std::min(ms, limit));
}

DCB line_settings(DCB dcb, const SerialSettings& settings) {
  dcb.BaudRate = settings.baud;
  // Everything but fTXContinueOnXoff and the reserved bits is decided here.
  constexpr DWORD decided_bits = 0x7F7F;
  // Bits 0 to 6 and 8 to 14 are cleared and set anew, so DTR control, DSR sensitivity, null
  // stripping and abort-on-error end at zero whatever the port held. Bit 7 and the bits from 15 up
  // keep the port's values.
  set_flag_word(
      dcb,
      (flag_word(dcb) & ~decided_bits) | dcb_flag::binary | parity_flags(settings.parity) | flow_flags(settings.flow));
  dcb.ByteSize = byte_size_of(settings.char_size);
  dcb.Parity = parity_of(settings.parity);
  dcb.StopBits = stop_bits_of(settings.stop_bits);
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.ErrorChar = 0x00;
  dcb.EofChar = 0x1A;
  return dcb;
}

// Every step after CreateFileW: on failure the error is made first, then the handle is closed.
std::expected<void, SerialError> set_up(SerialConnection& connection, const SerialSettings& settings) {
  auto dcb = read_dcb(connection.handle);
  if (!dcb) return std::unexpected(std::move(dcb.error()));
  DCB wanted = line_settings(*dcb, settings);
  if (!SetCommState(connection.handle, &wanted)) return std::unexpected(serial_error_from_last_os_error());
  if (settings.dtr_on_open) (void)EscapeCommFunction(connection.handle, *settings.dtr_on_open ? SETDTR : CLRDTR);
  return set_io_timeout(connection, settings.timeout);
}

}  // namespace

std::expected<SerialConnection, SerialError> open_serial_connection(const SerialSettings& settings) {
  const auto path = device_path(settings.port_name);
  if (!path) {
    // Text that is not UTF-8, or holds a NUL, names no device.
    SetLastError(ERROR_INVALID_NAME);
    // Naming ERROR_INVALID_NAME gives the error the system's text for that code, and the IoError
    // kind, since it is none of 2, 3 or 5.
    return std::unexpected(serial_error_from_last_os_error());
  }
  // A share mode of 0 asks for exclusive access to the port.
  const HANDLE handle = CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(serial_error_from_last_os_error());
  SerialConnection connection{std::nullopt, opening_timeout, handle};
  if (auto done = set_up(connection, settings); !done) {
    close_serial_connection(connection);
    return std::unexpected(std::move(done.error()));
  }
  connection.name = settings.port_name;
  return connection;
}

std::expected<void, SerialError> set_io_timeout(SerialConnection& connection, SerialDuration timeout) {
  const DWORD ms = timeout_milliseconds(timeout);
  // In this mode ReadFile returns at once with the bytes already received. Otherwise it waits up
  // to ms for the first byte and returns zero bytes if none comes. Writes get ms in all.
  COMMTIMEOUTS timeouts{.ReadIntervalTimeout = MAXDWORD,
                        .ReadTotalTimeoutMultiplier = MAXDWORD,
                        .ReadTotalTimeoutConstant = ms,
                        .WriteTotalTimeoutMultiplier = 0,
                        .WriteTotalTimeoutConstant = ms};
  if (!SetCommTimeouts(connection.handle, &timeouts)) return std::unexpected(serial_error_from_last_os_error());
  connection.timeout = timeout;
  return {};
}

std::expected<DCB, SerialError> read_dcb(HANDLE handle) {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(handle, &dcb)) return std::unexpected(serial_error_from_last_os_error());
  return dcb;
}

void close_serial_connection(SerialConnection& connection) {
  (void)CloseHandle(connection.handle);
  // Marking the handle invalid is what lets SerialStream::close pass over a record already closed.
  connection.handle = INVALID_HANDLE_VALUE;
  connection.name.reset();
}

}  // namespace boru
