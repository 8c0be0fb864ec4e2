#pragma once
// The failure of a serial-line operation: a description for people and a kind for programs.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace boru {

// The standard I/O kind inside an IoError; this layer makes only Other.
enum class IoErrorKind : std::uint8_t { Other };

struct IoError {
  IoErrorKind io_kind = IoErrorKind::Other;
  bool operator==(const IoError&) const = default;
};
// OS codes 2, 3 and 5: the port does not exist or may not be opened.
struct DeviceUnavailable {
  bool operator==(const DeviceUnavailable&) const = default;
};
// The port's current line settings hold a value that the line-setting types cannot represent.
struct UnsupportedSetting {
  bool operator==(const UnsupportedSetting&) const = default;
};

using SerialErrorKind = std::variant<IoError, DeviceUnavailable, UnsupportedSetting>;

struct SerialError {
  std::string description;
  SerialErrorKind kind;
};

SerialError new_serial_error(SerialErrorKind kind, std::string_view description);

// The error of the calling thread's last OS error; call it right after the failing call.
SerialError serial_error_from_last_os_error();

// The text form: the description, exactly as stored.
void describe_serial_error(const SerialError& error, std::string& sink);

// The system's message for an OS code, trimmed, or a text that says why there is none.
std::string os_error_text(std::uint32_t code);

}  // namespace boru
