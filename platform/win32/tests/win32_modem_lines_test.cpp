// SetCommState puts DTR and RTS where the DCB's line controls leave them. A pseudo-terminal has
// no modem lines, so this binary watches the requests on their way to the kernel, which then
// refuses them as a pty does (and SetCommState does not fail for that).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <win32/utf16.h>
#include <win32/win32.h>

#include <cstdarg>
#include <mutex>
#include <vector>

#include "support/pty_pair.h"

namespace {

struct LineRequest {
  unsigned long request;
  int lines;
  bool operator==(const LineRequest&) const = default;
};

std::mutex requests_mutex;
std::vector<LineRequest> requests;

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (request == TIOCMBIS || request == TIOCMBIC) {
    std::lock_guard lock(requests_mutex);
    requests.push_back({request, *static_cast<int*>(argument)});
  }
  using Ioctl = int (*)(int, unsigned long, ...);
  static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
  return next(fd, request, argument);
}

namespace {

TEST(SetCommState, PutsTheModemLinesWhereTheLineControlsLeaveThem) {
  const struct {
    DWORD dtr_control;
    DWORD rts_control;
    std::vector<LineRequest> requests;
  } cases[] = {
      {DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE, {{TIOCMBIC, TIOCM_DTR}, {TIOCMBIC, TIOCM_RTS}}},
      {DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, {{TIOCMBIS, TIOCM_DTR}, {TIOCMBIS, TIOCM_RTS}}},
      {DTR_CONTROL_HANDSHAKE, RTS_CONTROL_HANDSHAKE, {{TIOCMBIS, TIOCM_DTR}, {TIOCMBIS, TIOCM_RTS}}},
      {DTR_CONTROL_DISABLE, RTS_CONTROL_TOGGLE, {{TIOCMBIC, TIOCM_DTR}, {TIOCMBIC, TIOCM_RTS}}},
  };
  PtyPair pty;
  const HANDLE port = CreateFileW((u"\\\\.\\" + *win32::utf8_to_utf16(pty.path)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dtr_control << " " << c.rts_control);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = 9600;
    dcb.fDtrControl = c.dtr_control & 0x3;
    dcb.fRtsControl = c.rts_control & 0x3;
    requests.clear();
    EXPECT_TRUE(SetCommState(port, &dcb));
    EXPECT_EQ(requests, c.requests);
  }
  EXPECT_TRUE(CloseHandle(port));
}

}  // namespace
