/*
 * Wraps an open SerialConnection as a move-only stream that owns its handle and closes it on
 * destruction or reassignment. Byte reads and writes go to ReadFile and WriteFile under the
 * time-outs that set_io_timeout put in force, and they fail with std::error_code. Line settings
 * and modem lines go through the DCB and comm functions, each call asking the device, and they
 * fail with SerialError. open_serial_stream opens the connection and hands it to a stream.
 */
#include "serial/serial_stream.h"

#include <utility>

#include <text/utf8.h>

namespace boru {
namespace {

// Turns a Win32 BOOL into success or the SerialError of the last OS error, which must still be the
// failing call's.
LineResult<void> line_call(BOOL ok) {
  if (!ok) return std::unexpected(serial_error_from_last_os_error());
  return {};
}

// `decode` of the value, or the error unchanged (an and_then that this compiler lacks).
template <typename T, typename Decode>
auto then(std::expected<T, SerialError> result, Decode decode) -> decltype(decode(*result)) {
  if (!result) return std::unexpected(std::move(result.error()));
  return decode(*result);
}

SerialError unsupported(std::string_view text) { return new_serial_error(UnsupportedSetting{}, text); }

}  // namespace

IoResult<std::size_t> serial_read(const SerialConnection& connection, std::span<char> buffer) {
  DWORD count = 0;
  if (!ReadFile(connection.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr))
    return std::unexpected(last_os_io_error());
  // Under the time-outs set_io_timeout applies, a read that got no byte succeeds with a zero
  // count, and that count becomes TimedOut.
  if (count == 0) return std::unexpected(make_error_code(StreamError::TimedOut));
  return count;
}

IoResult<std::size_t> serial_write(const SerialConnection& connection, std::span<const char> bytes) {
  DWORD count = 0;
  if (!WriteFile(connection.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr))
    return std::unexpected(last_os_io_error());
  // The count may fall short of bytes.size() once the write time-out passes; write_all loops on
  // it.
  return count;
}

IoResult<void> serial_flush(const SerialConnection& connection) {
  if (!FlushFileBuffers(connection.handle)) return std::unexpected(last_os_io_error());
  return {};
}

SerialStream::SerialStream(SerialConnection connection) : connection_(std::move(connection)) {}

// The moved-from stream is left with an invalid handle, so its destructor closes nothing.
SerialStream::SerialStream(SerialStream&& other) noexcept
    : connection_(std::exchange(other.connection_, SerialConnection{})) {}

SerialStream& SerialStream::operator=(SerialStream&& other) noexcept {
  if (this != &other) {
    // This stream's own port is closed before it takes over the other's.
    close();
    connection_ = std::exchange(other.connection_, SerialConnection{});
  }
  return *this;
}

SerialStream::~SerialStream() { close(); }

void SerialStream::close() {
  // A second close does nothing, since close_serial_connection marks the handle invalid.
  if (connection_.handle != INVALID_HANDLE_VALUE) close_serial_connection(connection_);
}

IoResult<std::size_t> SerialStream::read(std::span<char> buffer) { return serial_read(connection_, buffer); }

IoResult<void> SerialStream::read_to_end(std::string& out) {
  char chunk[4096];
  // The loop ends only through a failed read, so on a port that falls silent it returns TimedOut
  // with every earlier byte appended to out.
  while (true) {
    const auto count = read(chunk);
    if (!count) return std::unexpected(count.error());
    out.append(chunk, *count);
  }
}

IoResult<void> SerialStream::read_to_string(std::string& out) {
  const std::size_t start = out.size();
  const auto result = read_to_end(out);
  // Only the bytes this call appended are checked; invalid ones are removed and InvalidUtf8
  // replaces read_to_end's error.
  if (!utf8::is_valid(std::string_view(out).substr(start))) {
    out.resize(start);
    return std::unexpected(make_error_code(StreamError::InvalidUtf8));
  }
  return result;
}

IoResult<void> SerialStream::read_exact(std::span<char> buffer) {
  while (!buffer.empty()) {
    // Each read continues where the last stopped; a time-out midway returns the error with the
    // earlier bytes left in buffer.
    const auto count = read(buffer);
    if (!count) return std::unexpected(count.error());
    buffer = buffer.subspan(*count);
  }
  return {};
}

IoResult<std::size_t> SerialStream::write(std::span<const char> bytes) { return serial_write(connection_, bytes); }

IoResult<void> SerialStream::write_all(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const auto count = write(bytes);
    if (!count) return std::unexpected(count.error());
    // A write that takes no byte would repeat forever, so it ends the loop with WriteZero.
    if (*count == 0) return std::unexpected(make_error_code(StreamError::WriteZero));
    bytes = bytes.subspan(*count);
  }
  return {};
}

IoResult<void> SerialStream::flush() { return serial_flush(connection_); }

std::optional<std::string> SerialStream::port_name() const { return connection_.name; }

LineResult<std::uint32_t> SerialStream::get_baud() const {
  // Each getter reads the DCB afresh, so it reports what the device holds now, not what was asked.
  return then(read_dcb(connection_.handle), [](const DCB& dcb) -> LineResult<std::uint32_t> { return dcb.BaudRate; });
}

LineResult<CharSize> SerialStream::get_char_size() const {
  return then(read_dcb(connection_.handle), [](const DCB& dcb) -> LineResult<CharSize> {
    // ByteSize 5 to 8 maps to Five to Eight; e.g. 7 gives Seven.
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8)
      return std::unexpected(unsupported("Invalid data bits setting encountered"));
    return static_cast<CharSize>(dcb.ByteSize - 5);
  });
}

LineResult<FlowMode> SerialStream::get_flow_mode() const {
  return then(read_dcb(connection_.handle), [](const DCB& dcb) -> LineResult<FlowMode> {
    const DWORD flags = flag_word(dcb);
    // Hardware is checked first, so any RTS control or CTS flag reads as Hardware even with
    // XON/XOFF also set; e.g. RTS handshake alone (0x2000) is Hardware.
    if (flags & dcb_flag::hardware_any) return FlowMode::Hardware;
    if (flags & dcb_flag::xon_xoff) return FlowMode::XonXoff;
    return FlowMode::None;
  });
}

LineResult<ParityMode> SerialStream::get_parity_mode() const {
  return then(read_dcb(connection_.handle), [](const DCB& dcb) -> LineResult<ParityMode> {
    // Codes 0 to 2 map to None, Odd and Even; higher ones such as mark and space are unsupported.
    if (dcb.Parity > EVENPARITY) return std::unexpected(unsupported("Invalid parity bits setting encountered"));
    return static_cast<ParityMode>(dcb.Parity);
  });
}

LineResult<StopBitCount> SerialStream::get_stop_bit_count() const {
  return then(read_dcb(connection_.handle), [](const DCB& dcb) -> LineResult<StopBitCount> {
    if (dcb.StopBits == ONESTOPBIT) return StopBitCount::One;
    if (dcb.StopBits == TWOSTOPBITS) return StopBitCount::Two;
    // The DCB's code 1, one and a half stop bits, is unsupported.
    return std::unexpected(unsupported("Invalid stop bits setting encountered"));
  });
}

// The last time-out applied, as recorded; the device is not asked.
SerialDuration SerialStream::get_io_timeout() const { return connection_.timeout; }

// Reads the settings block, changes the fields of one setting and writes the block back.
template <typename Change>
LineResult<void> SerialStream::change_settings(Change change) {
  auto dcb = read_dcb(connection_.handle);
  if (!dcb) return std::unexpected(std::move(dcb.error()));
  // Read, change, write back: every field the change leaves alone keeps the device's value.
  change(*dcb);
  return line_call(SetCommState(connection_.handle, &*dcb));
}

LineResult<void> SerialStream::set_baud(std::uint32_t baud) {
  return change_settings([baud](DCB& dcb) { dcb.BaudRate = baud; });
}

LineResult<void> SerialStream::set_char_size(CharSize size) {
  return change_settings([size](DCB& dcb) { dcb.ByteSize = byte_size_of(size); });
}

LineResult<void> SerialStream::set_flow_mode(FlowMode flow) {
  // Every flow flag is cleared before the mode's own are set, so None also turns off RTS control
  // and CTS flow.
  return change_settings(
      [flow](DCB& dcb) { set_flag_word(dcb, (flag_word(dcb) & ~dcb_flag::flow) | flow_flags(flow)); });
}

LineResult<void> SerialStream::set_parity_mode(ParityMode parity) {
  return change_settings([parity](DCB& dcb) {
    // The parity code and the fParity bit change together; None clears the bit.
    dcb.Parity = parity_of(parity);
    set_flag_word(dcb, (flag_word(dcb) & ~dcb_flag::parity) | parity_flags(parity));
  });
}

LineResult<void> SerialStream::set_stop_bit_count(StopBitCount count) {
  return change_settings([count](DCB& dcb) { dcb.StopBits = stop_bits_of(count); });
}

LineResult<void> SerialStream::set_io_timeout(SerialDuration timeout) {
  return boru::set_io_timeout(connection_, timeout);
}

LineResult<void> SerialStream::set_rts_line(bool level) {
  return line_call(EscapeCommFunction(connection_.handle, level ? SETRTS : CLRRTS));
}

LineResult<void> SerialStream::set_dtr_line(bool level) {
  return line_call(EscapeCommFunction(connection_.handle, level ? SETDTR : CLRDTR));
}

LineResult<bool> SerialStream::modem_line(DWORD bit) const {
  DWORD status = 0;
  // GetCommModemStatus reports all modem lines at once; the caller's bit picks one.
  if (!GetCommModemStatus(connection_.handle, &status)) return std::unexpected(serial_error_from_last_os_error());
  return (status & bit) != 0;
}

LineResult<bool> SerialStream::cts_is_on() const { return modem_line(MS_CTS_ON); }
LineResult<bool> SerialStream::dsr_is_on() const { return modem_line(MS_DSR_ON); }
LineResult<bool> SerialStream::ring_is_on() const { return modem_line(MS_RING_ON); }
LineResult<bool> SerialStream::carrier_is_on() const { return modem_line(MS_RLSD_ON); }

// The line-error flags that ClearCommError also clears are not reported.
LineResult<COMSTAT> SerialStream::comm_status() const {
  DWORD errors = 0;
  COMSTAT status{};
  // ClearCommError fills COMSTAT with the input and output queue counts.
  if (!ClearCommError(connection_.handle, &errors, &status)) return std::unexpected(serial_error_from_last_os_error());
  return status;
}

LineResult<std::uint32_t> SerialStream::queued_input_bytes() const {
  return then(comm_status(), [](const COMSTAT& status) -> LineResult<std::uint32_t> { return status.cbInQue; });
}

LineResult<std::uint32_t> SerialStream::queued_output_bytes() const {
  return then(comm_status(), [](const COMSTAT& status) -> LineResult<std::uint32_t> { return status.cbOutQue; });
}

LineResult<void> SerialStream::purge_buffers(PurgeTarget target) {
  constexpr DWORD input = PURGE_RXABORT | PURGE_RXCLEAR;
  constexpr DWORD output = PURGE_TXABORT | PURGE_TXCLEAR;
  // Any target other than Input or Output purges both directions.
  const DWORD mask = target == PurgeTarget::Input ? input : target == PurgeTarget::Output ? output : input | output;
  return line_call(PurgeComm(connection_.handle, mask));
}

// The result decides, not the handle: a failed duplication writes a null handle back, which
// would otherwise pass for a clone.
LineResult<SerialStream> SerialStream::clone_stream() const {
  HANDLE duplicate = INVALID_HANDLE_VALUE;
  // The duplicate is inheritable and has the same access. It becomes a separate stream that closes
  // only its own handle, while both reach the same port.
  if (!DuplicateHandle(GetCurrentProcess(), connection_.handle, GetCurrentProcess(), &duplicate, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return std::unexpected(serial_error_from_last_os_error());
  return SerialStream(SerialConnection{connection_.name, connection_.timeout, duplicate});
}

LineResult<void> SerialStream::begin_break() { return line_call(SetCommBreak(connection_.handle)); }

LineResult<void> SerialStream::end_break() { return line_call(ClearCommBreak(connection_.handle)); }

LineResult<SerialStream> open_serial_stream(SerialSettings settings) {
  auto connection = open_serial_connection(settings);
  if (!connection) return std::unexpected(std::move(connection.error()));
  return SerialStream(std::move(*connection));
}

}  // namespace boru
