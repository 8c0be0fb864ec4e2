#include "scale/scale.h"

#include "scale/scale_line_reader.h"
#include "serial/serial_stream.h"
#include <text/white_space.h>

namespace boru {
namespace {

constexpr int attempts = 5;
constexpr SerialDuration read_timeout{1, 500'000'000};

std::string open_failure_text(std::string_view port, const SerialError& error) {
  std::string text = "پورت ";
  text.append(port).append(": ");
  describe_serial_error(error, text);
  return text;
}

}  // namespace

std::expected<std::string, std::string> read_scale_line(std::string_view port, std::uint32_t baud) {
  SerialSettings settings = new_serial_settings(port, baud);
  settings.timeout = read_timeout;
  auto stream = open_serial_stream(std::move(settings));
  if (!stream) return std::unexpected(open_failure_text(port, stream.error()));

  // The silent scale's time bounds every call: a device that keeps sending holds it no longer.
  // It counts from the moment the port is open, since a port may take seconds to connect.
  const auto open = ScaleLineReader::Clock::now();
  ScaleLineReader reader(*stream, baud, open + attempts * as_nanoseconds(read_timeout));
  std::string line;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    line.clear();
    if (!reader.read_line(line)) continue;  // a failed attempt leaves no trace
    const std::string_view reading = utf8::trim_white_space(line);
    if (!reading.empty()) return std::string(reading);
  }
  return std::unexpected(std::string("پاسخی از ترازو دریافت نشد"));
}

}  // namespace boru
