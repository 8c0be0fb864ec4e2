// The communications functions over termios and the terminal ioctls. What termios holds (speed,
// data bits, parity, stop bits, flow control, XON/XOFF characters) is read from the device; the
// rest of the DCB and the time-outs are kept with the port, shared by its duplicated handles.

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "posix/code_table.h"
#include "posix/file_objects.h"
#include "posix/last_error.h"

namespace {

using win32::posix::error_from_errno;
using win32::posix::fail_with;
using win32::posix::FileObject;

constexpr std::pair<DWORD, speed_t> speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

constexpr tcflag_t size_flags[] = {CS5, CS6, CS7, CS8};

// The termios fields that hold the DCB's line settings.
constexpr tcflag_t line_control_flags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
constexpr tcflag_t line_input_flags = IXON | IXOFF | INPCK;

DWORD baud_of(speed_t speed) {
  for (const auto& [baud, s] : speeds) {
    if (s == speed) return baud;
  }
  return 0;
}

// The port behind a handle, or nullopt with the last error set: a handle that is no terminal
// does not take the communications functions.
std::optional<FileObject> comm_port(HANDLE handle) {
  auto file = win32::posix::find_file(handle);
  if (file && !file->device) return fail_with<std::optional<FileObject>>(ERROR_INVALID_FUNCTION, {});
  return file;
}

BOOL result_of(int status) { return status == 0 ? TRUE : fail_with(error_from_errno(errno), FALSE); }

template <typename Operation>
BOOL on_port(HANDLE handle, Operation operation) {
  const auto port = comm_port(handle);
  if (!port) return FALSE;
  return result_of(operation(port->fd));
}

BOOL set_modem_lines(HANDLE handle, unsigned long request, int lines) {
  return on_port(handle, [&](int fd) { return ioctl(fd, request, &lines); });
}

BOOL break_control(HANDLE handle, unsigned long request) {
  return on_port(handle, [&](int fd) { return ioctl(fd, request); });
}

tcflag_t parity_flags(BYTE parity) {
  switch (parity) {
    case ODDPARITY: return PARENB | PARODD;
    case EVENPARITY: return PARENB;
    case MARKPARITY: return PARENB | CMSPAR | PARODD;
    case SPACEPARITY: return PARENB | CMSPAR;
    default: return 0;
  }
}

BYTE parity_of(tcflag_t cflag) {
  if ((cflag & PARENB) == 0) return NOPARITY;
  if (cflag & CMSPAR) return (cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  return (cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

// B0 (hang up) for a speed that termios cannot set.
speed_t speed_of(DWORD baud) { return win32::posix::lookup<DWORD, speed_t>(speeds, baud, B0); }

bool representable(const DCB& dcb) {
  return dcb.ByteSize >= 5 && dcb.ByteSize <= 8 && dcb.Parity <= SPACEPARITY &&
      (dcb.StopBits == ONESTOPBIT || dcb.StopBits == TWOSTOPBITS);
}

// The raw line that a Windows port always is, with the settings of `dcb`.
void apply_settings(termios& t, const DCB& dcb, speed_t speed) {
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~line_control_flags;
  t.c_cflag |= CREAD | CLOCAL | size_flags[dcb.ByteSize - 5] | parity_flags(dcb.Parity);
  if (dcb.fParity) t.c_iflag |= INPCK;
  if (dcb.StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  if (dcb.fOutX) t.c_iflag |= IXON;
  if (dcb.fInX) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  // With O_NONBLOCK a read then gives EAGAIN when nothing has arrived, and 0 only at a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
}

// tcsetattr succeeds when the device took any of the changes: only reading back shows whether
// it took them all.
bool took_line_settings(const termios& wanted, const termios& got) {
  return cfgetispeed(&got) == cfgetispeed(&wanted) && cfgetospeed(&got) == cfgetospeed(&wanted) &&
      (got.c_cflag & line_control_flags) == (wanted.c_cflag & line_control_flags) &&
      (got.c_iflag & line_input_flags) == (wanted.c_iflag & line_input_flags) &&
      got.c_cc[VSTART] == wanted.c_cc[VSTART] && got.c_cc[VSTOP] == wanted.c_cc[VSTOP];
}

// DTR and RTS at the levels that the DCB's line controls leave them: raised when enabled or
// under handshake (flow control then drives them), lowered when disabled (and RTS when toggled,
// its level while nothing is sent). A device without modem lines, such as a pty, has none to set.
bool apply_modem_lines(int fd, const DCB& dcb) {
  const bool dtr = dcb.fDtrControl != DTR_CONTROL_DISABLE;
  const bool rts = dcb.fRtsControl == RTS_CONTROL_ENABLE || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
  for (auto [line, raised] : {std::pair{TIOCM_DTR, dtr}, std::pair{TIOCM_RTS, rts}}) {
    if (ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line) != 0 && errno != ENOTTY && errno != EINVAL) return false;
  }
  return true;
}

void read_settings(const termios& t, DCB& dcb) {
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = baud_of(cfgetospeed(&t));
  const tcflag_t size = t.c_cflag & CSIZE;
  for (BYTE bits = 5; bits <= 8; ++bits) {
    if (size_flags[bits - 5] == size) dcb.ByteSize = bits;
  }
  dcb.Parity = parity_of(t.c_cflag);
  dcb.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fParity = (t.c_iflag & INPCK) != 0;
  dcb.fOutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
  dcb.fOutX = (t.c_iflag & IXON) != 0;
  dcb.fInX = (t.c_iflag & IXOFF) != 0;
  dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
  dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
}

}  // namespace

extern "C" BOOL GetCommState(HANDLE hFile, LPDCB lpDCB) {
  const auto port = comm_port(hFile);
  if (!port) return FALSE;
  if (lpDCB == nullptr) return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  termios t{};
  if (tcgetattr(port->fd, &t) != 0) return fail_with(error_from_errno(errno), FALSE);
  DCB dcb = port->device->settings();
  read_settings(t, dcb);
  *lpDCB = dcb;
  return TRUE;
}

extern "C" BOOL SetCommState(HANDLE hFile, LPDCB lpDCB) {
  const auto port = comm_port(hFile);
  if (!port) return FALSE;
  if (lpDCB == nullptr || !representable(*lpDCB)) return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  const speed_t speed = speed_of(lpDCB->BaudRate);
  if (speed == B0) return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  termios before{};
  if (tcgetattr(port->fd, &before) != 0) return fail_with(error_from_errno(errno), FALSE);
  termios wanted = before;
  apply_settings(wanted, *lpDCB, speed);
  if (tcsetattr(port->fd, TCSANOW, &wanted) != 0) return fail_with(error_from_errno(errno), FALSE);
  termios got{};
  if (tcgetattr(port->fd, &got) != 0) return fail_with(error_from_errno(errno), FALSE);
  if (!took_line_settings(wanted, got)) {
    // As the driver refuses a setting it cannot take: the port stays as it was.
    (void)tcsetattr(port->fd, TCSANOW, &before);
    return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  }
  if (!apply_modem_lines(port->fd, *lpDCB)) return fail_with(error_from_errno(errno), FALSE);
  port->device->store_settings(*lpDCB);
  return TRUE;
}

extern "C" BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  const auto port = comm_port(hFile);
  if (!port) return FALSE;
  if (lpCommTimeouts == nullptr) return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  port->device->store_timeouts(*lpCommTimeouts);
  return TRUE;
}

extern "C" BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc) {
  switch (dwFunc) {
    case SETRTS: return set_modem_lines(hFile, TIOCMBIS, TIOCM_RTS);
    case CLRRTS: return set_modem_lines(hFile, TIOCMBIC, TIOCM_RTS);
    case SETDTR: return set_modem_lines(hFile, TIOCMBIS, TIOCM_DTR);
    case CLRDTR: return set_modem_lines(hFile, TIOCMBIC, TIOCM_DTR);
    case SETBREAK: return break_control(hFile, TIOCSBRK);
    case CLRBREAK: return break_control(hFile, TIOCCBRK);
    case SETXOFF: return on_port(hFile, [](int fd) { return tcflow(fd, TCOOFF); });
    case SETXON: return on_port(hFile, [](int fd) { return tcflow(fd, TCOON); });
    default: return comm_port(hFile) ? fail_with(ERROR_INVALID_PARAMETER, FALSE) : FALSE;
  }
}

extern "C" BOOL GetCommModemStatus(HANDLE hFile, LPDWORD lpModemStat) {
  if (lpModemStat == nullptr) return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  int lines = 0;
  if (!on_port(hFile, [&](int fd) { return ioctl(fd, TIOCMGET, &lines); })) return FALSE;
  constexpr std::pair<int, DWORD> line_bits[] = {
      {TIOCM_CTS, MS_CTS_ON}, {TIOCM_DSR, MS_DSR_ON}, {TIOCM_RNG, MS_RING_ON}, {TIOCM_CAR, MS_RLSD_ON}};
  DWORD status = 0;
  for (const auto& [line, bit] : line_bits) status |= (lines & line) ? bit : 0;
  *lpModemStat = status;
  return TRUE;
}

// The layer keeps no line-error state: the errors reported are always none.
extern "C" BOOL ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat) {
  int input = 0;
  int output = 0;
  const BOOL ok = on_port(
      hFile, [&](int fd) { return ioctl(fd, FIONREAD, &input) == 0 && ioctl(fd, TIOCOUTQ, &output) == 0 ? 0 : -1; });
  if (!ok) return FALSE;
  if (lpErrors != nullptr) *lpErrors = 0;
  if (lpStat != nullptr) {
    *lpStat = COMSTAT{};
    lpStat->cbInQue = static_cast<DWORD>(input);
    lpStat->cbOutQue = static_cast<DWORD>(output);
  }
  return TRUE;
}

// Every read and write is synchronous, so there is never a pending one to abort.
extern "C" BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) {
  if (dwFlags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
    return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  const bool input = (dwFlags & PURGE_RXCLEAR) != 0;
  const bool output = (dwFlags & PURGE_TXCLEAR) != 0;
  return on_port(hFile, [&](int fd) {
    if (!input && !output) return 0;
    return tcflush(fd, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH);
  });
}

extern "C" BOOL SetCommBreak(HANDLE hFile) { return break_control(hFile, TIOCSBRK); }

extern "C" BOOL ClearCommBreak(HANDLE hFile) { return break_control(hFile, TIOCCBRK); }
