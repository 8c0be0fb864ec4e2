#pragma once
// The scale's lines as whole readings that arrived after the opening: a line counts only when
// its beginning was seen, every read waits at most until the call's deadline, and an over-long
// line is dropped whole.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "scale/scale.h"
#include "serial/serial_stream.h"

namespace boru {

// One read asks for up to this many bytes.
inline constexpr std::size_t scale_read_size = 8192;

class ScaleLineReader {
 public:
  using Clock = std::chrono::steady_clock;

  // To be made as soon as `stream` is open: drops what the port holds from before. No read waits
  // beyond `deadline`.
  ScaleLineReader(SerialStream& stream, std::uint32_t baud, Clock::time_point deadline);

  // Appends one whole line, up to and including its line feed. False when a read fails or the
  // deadline has passed, when the line exceeds max_scale_line bytes or is not UTF-8. Bytes beyond
  // the line feed stay buffered; the rest of a line cut short is dropped by the next call.
  bool read_line(std::string& line);

 private:
  // Seeking: where the next line begins is unknown. Cut: the rest of a line cut short comes first.
  enum class Position { Seeking, LineStart, Cut };

  bool refill();
  std::chrono::nanoseconds next_wait() const;
  void note_quiet_until(Clock::time_point until);
  void settle();
  std::optional<std::chrono::nanoseconds> wait_within_deadline(std::chrono::nanoseconds wait);
  void skip_rest_of_line();

  SerialStream& stream_;
  std::chrono::nanoseconds quiet_gap_;
  Clock::time_point deadline_;
  Clock::time_point quiet_since_;  // when bytes were last read or dropped
  Clock::time_point settles_at_;
  std::chrono::nanoseconds read_wait_;
  std::chrono::nanoseconds timeout_in_force_;
  Position position_ = Position::Seeking;
  bool settled_ = false;  // every byte read from now on arrived after the opening
  std::array<char, scale_read_size> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

}  // namespace boru
