#pragma once
// What is asked of a serial port before it opens, and the line-setting types with their
// encodings in the port's DCB.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <win32/win32.h>

namespace boru {

enum class CharSize : std::uint8_t { Five, Six, Seven, Eight };
enum class ParityMode : std::uint8_t { None, Odd, Even };
enum class StopBitCount : std::uint8_t { One, Two };
enum class FlowMode : std::uint8_t { None, XonXoff, Hardware };

// Whole seconds and the nanoseconds below one second.
struct SerialDuration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const SerialDuration&) const = default;
};

constexpr std::chrono::nanoseconds as_nanoseconds(SerialDuration duration) {
  return std::chrono::seconds(duration.seconds) + std::chrono::nanoseconds(duration.nanoseconds);
}

// A duration that is not negative.
constexpr SerialDuration serial_duration(std::chrono::nanoseconds duration) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(duration);
  return {static_cast<std::uint64_t>(seconds.count()), static_cast<std::uint32_t>((duration - seconds).count())};
}

struct SerialSettings {
  std::string port_name;  // COM3, or a device path that begins with a backslash
  SerialDuration timeout;
  std::uint32_t baud = 0;
  StopBitCount stop_bits = StopBitCount::One;
  FlowMode flow = FlowMode::None;
  ParityMode parity = ParityMode::None;
  std::optional<bool> dtr_on_open;  // raise or lower DTR once the line is set; unset: leave it
  CharSize char_size = CharSize::Eight;
};

SerialSettings new_serial_settings(std::string_view port_name, std::uint32_t baud);

// The DCB's flag word (fBinary is bit 0).
namespace dcb_flag {
inline constexpr DWORD binary = 0x1;
inline constexpr DWORD parity = 0x2;
inline constexpr DWORD xon_xoff = 0x300;       // fOutX and fInX
inline constexpr DWORD hardware = 0x1004;      // fOutxCtsFlow and RTS_CONTROL_ENABLE
inline constexpr DWORD hardware_any = 0x3004;  // fOutxCtsFlow or any RTS control
inline constexpr DWORD flow = 0x3304;          // every flag that a flow mode sets
}  // namespace dcb_flag

DWORD flag_word(const DCB& dcb);
void set_flag_word(DCB& dcb, DWORD flags);

DWORD flow_flags(FlowMode flow);
DWORD parity_flags(ParityMode parity);
BYTE byte_size_of(CharSize size);
BYTE parity_of(ParityMode parity);
BYTE stop_bits_of(StopBitCount count);

}  // namespace boru
