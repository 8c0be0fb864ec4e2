#include "scale/scale_line_reader.h"

#include <algorithm>
#include <span>

#include <text/utf8.h>

#include "serial/serial_io_error.h"

namespace boru {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A character of eight data bits takes ten bits on the line (start, data, stop).
nanoseconds character_time(std::uint32_t baud) {
  return nanoseconds(10'000'000'000LL / std::max<std::uint32_t>(baud, 1));
}

// How long the port must have been quiet since the opening before a first byte counts as a
// line's beginning. Within a transmission a sender idles less than a character time; a UART's
// receive FIFO holds back its last bytes for about four character times, and a USB adapter
// hands bytes on when its latency timer (16 ms by default) runs out. Six character times, and
// never under 20 ms, outlast both.
nanoseconds quiet_gap(nanoseconds char_time) { return std::max<nanoseconds>(6 * char_time, milliseconds(20)); }

}  // namespace

ScaleLineReader::ScaleLineReader(SerialStream& stream, std::uint32_t baud, Clock::time_point opened,
                                 Clock::time_point deadline)
    : stream_(stream),
      char_time_(character_time(baud)),
      quiet_gap_(quiet_gap(char_time_)),
      opened_(opened),
      deadline_(deadline),
      read_wait_(as_nanoseconds(stream.get_io_timeout())),
      timeout_in_force_(read_wait_) {}

bool ScaleLineReader::read_line(std::string& line) {
  while (true) {
    if (next_ == end_ && !refill()) {
      if (!line.empty()) position_ = Position::MidLine;  // its rest, arriving later, is no line
      return false;
    }
    if (position_ == Position::MidLine) {
      skip_rest_of_line();
      continue;
    }
    const auto held = std::span(buffer_).subspan(next_, end_ - next_);
    const auto room = max_scale_line - line.size();
    const auto feed = std::find(held.begin(), held.end(), '\n');
    const bool complete = feed != held.end() && static_cast<std::size_t>(feed - held.begin()) < room;
    const std::size_t take = complete ? static_cast<std::size_t>(feed - held.begin()) + 1 : std::min(held.size(), room);
    line.append(held.data(), take);
    next_ += take;
    if (complete) return utf8::is_valid(line);
    if (line.size() == max_scale_line) {
      position_ = Position::MidLine;  // dropped whole, up to its line feed
      return false;
    }
  }
}

// Asks for up to a buffer's worth, and only once every byte held has been handed out. The
// call's first read waits only for the quiet gap: a port that heard nothing for that long since
// the opening was not in the middle of a transmission, so whatever comes next begins a line.
// Only a read that timed out shows that silence; how late bytes are picked up says nothing,
// since the reader itself may have been held up.
bool ScaleLineReader::refill() {
  const bool first = position_ == Position::Unknown;
  if (!wait_within_deadline(first ? quiet_gap_ : read_wait_)) return false;
  const auto count = stream_.read(buffer_);
  if (!count) {
    if (!first || count.error() != make_error_code(StreamError::TimedOut)) return false;
    position_ = Position::LineStart;
    return refill();
  }
  next_ = 0;
  end_ = *count;
  if (first) position_ = first_position(*count);
  return true;
}

// Puts `wait`, cut to what is left before the deadline, in force as the read's time-out; false
// once the deadline has passed.
bool ScaleLineReader::wait_within_deadline(nanoseconds wait) {
  const nanoseconds remaining = deadline_ - Clock::now();
  if (remaining < milliseconds(1)) return false;  // the port counts its time-outs in milliseconds
  wait = std::min(wait, remaining);
  if (wait != timeout_in_force_) {
    if (!stream_.set_io_timeout(serial_duration(wait))) return false;
    timeout_in_force_ = wait;
  }
  return true;
}

// Where the first bytes of the call fall when they came within the quiet gap. Bytes never
// arrive faster than the line carries them, so more than can have arrived since the opening
// were kept by the port from before it (a real port's queue starts empty): they begin a line
// only when they are one whole line, as a press-to-send scale leaves it; anything else may
// have begun in the middle of a reading.
ScaleLineReader::Position ScaleLineReader::first_position(std::size_t count) const {
  const nanoseconds elapsed = Clock::now() - opened_;
  const auto bytes = static_cast<std::int64_t>(count);
  const bool kept = bytes > elapsed / char_time_ + 1;
  const auto feed = std::find(buffer_.begin(), buffer_.begin() + count, '\n');
  const bool one_whole_line = feed == buffer_.begin() + (count - 1);
  return kept && one_whole_line ? Position::LineStart : Position::MidLine;
}

// Drops bytes up to and including the next line feed, after which a line begins.
void ScaleLineReader::skip_rest_of_line() {
  const auto held = std::span(buffer_).subspan(next_, end_ - next_);
  const auto feed = std::find(held.begin(), held.end(), '\n');
  if (feed == held.end()) {
    next_ = end_;
    return;
  }
  next_ += static_cast<std::size_t>(feed - held.begin()) + 1;
  position_ = Position::LineStart;
}

}  // namespace boru
