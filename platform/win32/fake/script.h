#pragma once
// The double's one script, shared by its spooler and communications halves.

#include <win32/fake.h>

#include <cstdint>
#include <optional>

namespace win32::fake {

struct Failure {
  std::string function;
  DWORD last_error;
  int occurrence;
};

struct Script {
  std::vector<WString> printers{};
  std::vector<Failure> failures{};
  std::vector<Call> calls{};
  DWORD next_job = 1;
  std::optional<DWORD> printer_write_limit{};
  CommScript comm{};
  IconScript icons{};
  std::uintptr_t next_file = 0x2000;
};

Script& script();

// Records the call; true when the script makes it fail, with the last error then set.
bool record(Call call);

}  // namespace win32::fake
