/*
 * Fills a zeroed DCB with what an unconfigured port reports; the zeros also leave parity off, one
 * stop bit and every other flag clear.
 */
#include "posix/port_defaults.h"

namespace win32::posix {

DCB default_port_settings() {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = 9600;
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.ByteSize = 8;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

}  // namespace win32::posix
