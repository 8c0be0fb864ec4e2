// The shell takes no arguments: whatever it is started with has no effect.

#include "startup/startup.h"

int main() {
  boru::app_entry();
  return 0;
}
