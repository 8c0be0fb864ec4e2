#pragma once

#include <win32/win32.h>

namespace win32::posix {

// The settings of a port that no one has set yet, as a driver reports them: 9600 baud, 8 data
// bits, no parity, one stop bit, DTR and RTS control enabled.
DCB default_port_settings();

}  // namespace win32::posix
