#pragma once
// An open serial port as one owned object: a byte reader and writer (failures are standard I/O
// errors) and the operations of a serial line (failures are SerialErrors).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "serial/serial_connection.h"
#include "serial/serial_error.h"
#include "serial/serial_io_error.h"
#include "serial/serial_settings.h"

namespace boru {

enum class PurgeTarget : std::uint8_t { Input, Output, Both };

template <typename T>
using IoResult = std::expected<T, std::error_code>;
template <typename T>
using LineResult = std::expected<T, SerialError>;

// One ReadFile: the bytes that have arrived, waiting up to the time-out for the first; none is
// the time-out error, never a count of 0.
IoResult<std::size_t> serial_read(const SerialConnection& connection, std::span<char> buffer);
// One WriteFile: the count written, which may be short (0 included) when the time-out runs out.
IoResult<std::size_t> serial_write(const SerialConnection& connection, std::span<const char> bytes);
IoResult<void> serial_flush(const SerialConnection& connection);

// Move-only; disposal closes the port. A clone has a handle of its own to the same device.
class SerialStream {
 public:
  explicit SerialStream(SerialConnection connection);
  SerialStream(SerialStream&& other) noexcept;
  SerialStream& operator=(SerialStream&& other) noexcept;
  SerialStream(const SerialStream&) = delete;
  SerialStream& operator=(const SerialStream&) = delete;
  ~SerialStream();

  // The byte reader.
  IoResult<std::size_t> read(std::span<char> buffer);
  // Appends what arrives until a read fails; since the line never ends, that is always an
  // error, normally the time-out once the line has been quiet for one time-out.
  IoResult<void> read_to_end(std::string& out);
  // The same, as text: bytes that are not UTF-8 are taken out again and reported as such.
  IoResult<void> read_to_string(std::string& out);
  IoResult<void> read_exact(std::span<char> buffer);

  // The byte writer.
  IoResult<std::size_t> write(std::span<const char> bytes);
  IoResult<void> write_all(std::span<const char> bytes);
  IoResult<void> flush();

  // The serial line.
  std::optional<std::string> port_name() const;
  LineResult<std::uint32_t> get_baud() const;
  LineResult<CharSize> get_char_size() const;
  LineResult<FlowMode> get_flow_mode() const;
  LineResult<ParityMode> get_parity_mode() const;
  LineResult<StopBitCount> get_stop_bit_count() const;
  SerialDuration get_io_timeout() const;
  LineResult<void> set_baud(std::uint32_t baud);
  LineResult<void> set_char_size(CharSize size);
  LineResult<void> set_flow_mode(FlowMode flow);
  LineResult<void> set_parity_mode(ParityMode parity);
  LineResult<void> set_stop_bit_count(StopBitCount count);
  LineResult<void> set_io_timeout(SerialDuration timeout);
  LineResult<void> set_rts_line(bool level);
  LineResult<void> set_dtr_line(bool level);
  LineResult<bool> cts_is_on() const;
  LineResult<bool> dsr_is_on() const;
  LineResult<bool> ring_is_on() const;
  LineResult<bool> carrier_is_on() const;
  LineResult<std::uint32_t> queued_input_bytes() const;
  LineResult<std::uint32_t> queued_output_bytes() const;
  LineResult<void> purge_buffers(PurgeTarget target);
  LineResult<SerialStream> clone_stream() const;
  LineResult<void> begin_break();
  LineResult<void> end_break();

 private:
  template <typename Change>
  LineResult<void> change_settings(Change change);
  LineResult<bool> modem_line(DWORD bit) const;
  LineResult<COMSTAT> comm_status() const;
  void close();

  SerialConnection connection_;
};

// Opens the port as `settings` ask; the settings are taken over and dropped.
LineResult<SerialStream> open_serial_stream(SerialSettings settings);

}  // namespace boru
