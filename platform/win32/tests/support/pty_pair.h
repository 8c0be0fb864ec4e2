#pragma once
// A pseudo-terminal pair for the serial tests: the test plays the device on the master side,
// the code under test opens the slave by its path.

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>

struct PtyPair {
  int master = -1;
  int slave = -1;  // kept open so the pair lives while the code opens and closes its own
  std::string path;

  PtyPair() {
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);  // bytes sent before the port is set up arrive unchanged
    if (openpty(&master, &slave, name, &raw, nullptr) == 0) path = name;
  }
  ~PtyPair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool send(std::string_view bytes) const {
    return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};
