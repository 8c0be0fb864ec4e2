#include "scale.h"

#include <algorithm>
#include <array>
#include <span>

#include <win32/utf16.h>

#include "serial/serial_stream.h"
#include "serial/white_space.h"

namespace boru {
namespace {

constexpr int kAttempts = 5;
constexpr SerialDuration kReadTimeout{1, 500'000'000};
constexpr std::size_t kBufferSize = 8192;

// A buffered reader over the stream: it asks for up to a buffer's worth, and only when it has
// handed out every byte it holds.
class LineReader {
 public:
  explicit LineReader(SerialStream& stream) : stream_(stream) {}

  // Appends bytes up to and including the first line feed. False when a read fails, the line
  // exceeds kMaxScaleLine bytes or is not UTF-8; bytes beyond the line feed stay buffered.
  bool read_line(std::string& line) {
    while (true) {
      if (next_ == end_ && !refill()) return false;
      const auto held = std::span(buffer_).subspan(next_, end_ - next_);
      const auto room = kMaxScaleLine - line.size();
      const auto feed = std::find(held.begin(), held.end(), '\n');
      const bool complete = feed != held.end() && static_cast<std::size_t>(feed - held.begin()) < room;
      const std::size_t take = complete ? static_cast<std::size_t>(feed - held.begin()) + 1
                                        : std::min(held.size(), room);
      line.append(held.data(), take);
      next_ += take;
      if (complete) return win32::utf8_to_utf16(line).has_value();
      if (line.size() == kMaxScaleLine) return false;
    }
  }

 private:
  bool refill() {
    const auto count = stream_.read(buffer_);
    if (!count) return false;
    next_ = 0;
    end_ = *count;
    return true;
  }

  SerialStream& stream_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

std::string open_failure_text(std::string_view port, const SerialError& error) {
  std::string text = "پورت ";
  text.append(port).append(": ");
  describe_serial_error(error, text);
  return text;
}

}  // namespace

std::expected<std::string, std::string> read_scale_line(std::string_view port, std::uint32_t baud) {
  SerialSettings settings = new_serial_settings(port, baud);
  settings.timeout = kReadTimeout;
  auto stream = open_serial_stream(std::move(settings));
  if (!stream) return std::unexpected(open_failure_text(port, stream.error()));

  LineReader reader(*stream);
  std::string line;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    line.clear();
    if (!reader.read_line(line)) continue;  // a failed attempt leaves no trace
    const std::string_view reading = trim_white_space(line);
    if (!reading.empty()) return std::string(reading);
  }
  return std::unexpected(std::string("پاسخی از ترازو دریافت نشد"));
}

}  // namespace boru
