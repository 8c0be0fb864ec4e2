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
// Whole milliseconds, as the port counts its time-outs.
nanoseconds quiet_gap(nanoseconds char_time) {
  return std::chrono::ceil<milliseconds>(std::max<nanoseconds>(6 * char_time, 2 * longest_delivery_pause));
}

}  // namespace

ScaleLineReader::ScaleLineReader(SerialStream& stream, std::uint32_t baud, Clock::time_point deadline)
    : stream_(stream),
      quiet_gap_(quiet_gap(character_time(baud))),
      deadline_(deadline),
      read_wait_(as_nanoseconds(stream.get_io_timeout())),
      timeout_in_force_(read_wait_) {
  // What the system holds arrived before the call. Should dropping it fail, those bytes are
  // read and dropped like every other byte that comes before the port settles.
  (void)stream_.purge_buffers(PurgeTarget::Input);
  quiet_since_ = Clock::now();
  settles_at_ = quiet_since_ + quiet_gap_;
}

bool ScaleLineReader::read_line(std::string& line) {
  while (true) {
    if (next_ == end_ && !refill()) {
      if (!line.empty()) position_ = Position::Cut;  // its rest, arriving later, is no line
      return false;
    }
    // A line that begins before the port settles may be one that a link kept from before; its
    // line feed still ends it.
    if (!settled_ && position_ == Position::LineStart) position_ = Position::Seeking;
    if (position_ != Position::LineStart) {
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
      position_ = Position::Cut;  // dropped whole, up to its line feed
      return false;
    }
  }
}

// Asks for up to a buffer's worth, and only once every byte held has been handed out. Only a
// read that timed out shows silence; how late bytes are picked up says nothing, since the reader
// itself may have been held up. A time-out is the attempt's only while a line's bytes are awaited.
bool ScaleLineReader::refill() {
  while (true) {
    settle();
    const auto wait = wait_within_deadline(next_wait());
    if (!wait) return false;
    const auto started = Clock::now();
    const auto count = stream_.read(buffer_);
    if (count) {
      quiet_since_ = Clock::now();
      next_ = 0;
      end_ = *count;
      return true;
    }
    if (count.error() != make_error_code(StreamError::TimedOut)) return false;
    if (settled_ && position_ != Position::Seeking) return false;
    note_quiet_until(started + *wait);
  }
}

// Until a line has begun, a read waits only until the port has been quiet for the gap; before the
// port settles, no later than the moment it may, so that a time-out then settles it.
nanoseconds ScaleLineReader::next_wait() const {
  const auto now = Clock::now();
  auto until = position_ == Position::Seeking ? quiet_since_ + quiet_gap_ : now + read_wait_;
  if (!settled_ && now < settles_at_) until = std::min(until, settles_at_);
  return std::max<nanoseconds>(std::chrono::ceil<milliseconds>(until - now), milliseconds(1));
}

// Nothing arrived from quiet_since_ until `until`. A port quiet once it may settle has been handed
// all that links kept, so every later byte is new; one quiet for the gap is between lines, so the
// next byte begins one.
void ScaleLineReader::note_quiet_until(Clock::time_point until) {
  if (until >= settles_at_) settled_ = true;
  if (position_ == Position::Seeking && until - quiet_since_ >= quiet_gap_) position_ = Position::LineStart;
}

// Once the port has been open for the quiet gap, every link has handed on what it kept from
// before the opening, but a port that was not quiet then may still hold some of it: that is
// dropped, and every byte read after it arrived after the opening. The drop may cut a line. A
// port that cannot drop it stays unsettled: what it reads is dropped, and the drop is tried again
// before the next read, until it works or the port falls quiet.
void ScaleLineReader::settle() {
  if (settled_ || Clock::now() < settles_at_) return;
  position_ = Position::Seeking;
  if (stream_.purge_buffers(PurgeTarget::Input)) settled_ = true;
  quiet_since_ = Clock::now();
}

// Puts `wait` (whole milliseconds), cut to what is left before the deadline, in force as the
// read's time-out and returns it; nothing once the deadline has passed.
std::optional<nanoseconds> ScaleLineReader::wait_within_deadline(nanoseconds wait) {
  const auto remaining = std::chrono::floor<milliseconds>(deadline_ - Clock::now());
  if (remaining < milliseconds(1)) return std::nullopt;  // the port counts its time-outs in milliseconds
  wait = std::min<nanoseconds>(wait, remaining);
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
