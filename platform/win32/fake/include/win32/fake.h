#pragma once
// A scriptable double of the spooler functions, for the failure paths that no real spooler gives
// on demand. It records every call with its arguments, answers from a scripted list of printer
// names (raw UTF-16, so not necessarily valid), and fails chosen calls with a chosen last error.
// One script per process; not for use from several threads.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <win32/utf16.h>
#include <win32/win32.h>

namespace win32::fake {

struct Call {
  std::string function{};
  HANDLE printer = nullptr;
  DWORD flags = 0;
  DWORD level = 0;
  DWORD size = 0;          // cbBuf of EnumPrintersW and WritePrinter
  bool null_pointer = false;  // Name of EnumPrintersW, pDefault of OpenPrinterW
  bool null_buffer = false;   // pPrinterEnum of EnumPrintersW, pBuf of WritePrinter
  DWORD needed_in = 0;     // *pcbNeeded, *pcReturned and *pcWritten as the caller set them
  DWORD returned_in = 0;
  DWORD written_in = 0;
  const void* data = nullptr;
  std::optional<WString> printer_name{};  // OpenPrinterW
  std::optional<WString> doc_name{};    // StartDocPrinterW, nullopt for a null pointer
  std::optional<WString> output_file{};
  std::optional<WString> data_type{};
};

// Forgets the calls and the failures and lists these printers, in this order.
void reset(std::vector<WString> printers = {});

// Makes the `occurrence`-th call (from 1) of `function`, or every call when 0, fail with
// `last_error`; the call then changes no output.
void fail(std::string function, DWORD last_error, int occurrence = 0);

const std::vector<Call>& calls();
std::vector<std::string> call_names();

}  // namespace win32::fake
