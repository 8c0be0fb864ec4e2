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

// Links hand bytes on in packets, the slowest of them every 100 ms (a Bluetooth serial link, a
// serial device server, an adapter with a raised latency timer), so a line may pause that long
// on its way; and what a link held when the port opened, it hands on within that time too.
constexpr milliseconds longest_delivery_pause{100};

// How long the port must stay quiet before the next byte counts as a line's beginning, and how
// long after the opening a byte may still be one that a link kept from before the call. Twice the
// longest pause in delivery, so that a packet may come as late again as packets are apart; on a
// slow line, six character times, since a UART's receive FIFO holds back its last bytes for about four.
nanoseconds quiet_gap(nanoseconds char_time) {
  return std::max<nanoseconds>(6 * char_time, 2 * longest_delivery_pause);
}

}  // namespace

ScaleLineReader::ScaleLineReader(SerialStream& stream, std::uint32_t baud, Clock::time_point deadline)
    : stream_(stream),
      quiet_gap_(quiet_gap(character_time(baud))),
      settles_at_(Clock::now() + quiet_gap_),
      deadline_(deadline),
      read_wait_(as_nanoseconds(stream.get_io_timeout())),
      timeout_in_force_(read_wait_) {
  // What the system holds arrived before the call. Should dropping it fail, those bytes are
  // read and dropped like every other byte that comes before the port settles.
  (void)stream_.purge_buffers(PurgeTarget::Input);
}

bool ScaleLineReader::read_line(std::string& line) {
  while (true) {
    if (next_ == end_ && !refill()) {
      if (!line.empty()) position_ = Position::Cut;  // its rest, arriving later, is no line
      return false;
    }
    if (position_ != Position::LineStart) {
      // Before the port settles, even a line feed may be one that a link kept from before.
      if (settled_) {
        skip_rest_of_line();
      } else {
        next_ = end_;
      }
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
      position_ = Position::Cut;  // dropped whole, up to its line feed
      return false;
    }
  }
}

// Asks for up to a buffer's worth, and only once every byte held has been handed out. Until a
// line has begun, a read waits only for the quiet gap: a port that heard nothing for that long
// is between lines, and has been handed whatever a link kept, so the next byte begins a line.
// Only a read that timed out shows that silence; how late bytes are picked up says nothing,
// since the reader itself may have been held up.
bool ScaleLineReader::refill() {
  while (true) {
    const bool seeking = position_ == Position::Seeking;
    if (seeking) settle();
    const auto wait = wait_within_deadline(seeking ? quiet_gap_ : read_wait_);
    if (!wait) return false;
    const auto count = stream_.read(buffer_);
    if (count) {
      next_ = 0;
      end_ = *count;
      return true;
    }
    if (!seeking || *wait < quiet_gap_ || count.error() != make_error_code(StreamError::TimedOut)) return false;
    position_ = Position::LineStart;
    settled_ = true;
  }
}

// Once the port has been open for the quiet gap, every link has handed on what it kept from
// before the opening, but the port may still hold some of it: that is dropped, and every byte
// read after it arrived after the opening. A port that cannot drop it stays unsettled: what it
// reads is dropped, and the drop is tried again before the next read, until it works or the port
// falls quiet for the gap.
void ScaleLineReader::settle() {
  if (settled_ || Clock::now() < settles_at_) return;
  if (stream_.purge_buffers(PurgeTarget::Input)) settled_ = true;
}

// Puts `wait`, cut to what is left before the deadline, in force as the read's time-out and
// returns it; nothing once the deadline has passed.
std::optional<nanoseconds> ScaleLineReader::wait_within_deadline(nanoseconds wait) {
  const nanoseconds remaining = deadline_ - Clock::now();
  if (remaining < milliseconds(1)) return std::nullopt;  // the port counts its time-outs in milliseconds
  wait = std::min(wait, remaining);
  if (wait != timeout_in_force_) {
    if (!stream_.set_io_timeout(serial_duration(wait))) return std::nullopt;
    timeout_in_force_ = wait;
  }
  return wait;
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
