/*
 * Builds SerialSettings with defaults and encodes the line-setting types as DCB fields and flag
 * bits.
 */
#include "serial/serial_settings.h"

#include <cstddef>
#include <cstring>

namespace boru {
namespace {

// The flag word follows DCBlength and BaudRate.
constexpr std::size_t flag_word_offset = 2 * sizeof(DWORD);

}  // namespace

SerialSettings new_serial_settings(std::string_view port_name, std::uint32_t baud) {
  SerialSettings settings;
  settings.port_name = std::string(port_name);
  settings.baud = baud;
  return settings;
}

// The DCB's flags are bit-fields that cannot be addressed as a word, so their 32 bits are copied
// out as one DWORD.
DWORD flag_word(const DCB& dcb) {
  DWORD flags = 0;
  std::memcpy(&flags, reinterpret_cast<const unsigned char*>(&dcb) + flag_word_offset, sizeof flags);
  return flags;
}

void set_flag_word(DCB& dcb, DWORD flags) {
  std::memcpy(reinterpret_cast<unsigned char*>(&dcb) + flag_word_offset, &flags, sizeof flags);
}

DWORD flow_flags(FlowMode flow) {
  switch (flow) {
    case FlowMode::XonXoff: return dcb_flag::xon_xoff;
    case FlowMode::Hardware: return dcb_flag::hardware;
    case FlowMode::None: break;
  }
  return 0;
}

DWORD parity_flags(ParityMode parity) { return parity == ParityMode::None ? 0 : dcb_flag::parity; }

// Five (0) gives 5 data bits and Eight (3) gives 8.
BYTE byte_size_of(CharSize size) { return static_cast<BYTE>(static_cast<BYTE>(size) + 5); }

BYTE parity_of(ParityMode parity) { return static_cast<BYTE>(parity); }

// One gives 0 and Two gives 2, the DCB's codes for one and two stop bits.
BYTE stop_bits_of(StopBitCount count) { return static_cast<BYTE>(static_cast<BYTE>(count) * 2); }

}  // namespace boru
