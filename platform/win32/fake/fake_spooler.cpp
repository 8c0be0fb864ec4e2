/*
 * Answers the spooler functions from the process-wide Script. Each exported function first passes
 * its arguments to record(), which appends a Call and checks the scripted failures. Only when no
 * failure matches does the function build a reply from the script's printers, job counter and
 * write limit. Occurrences are counted per function name over the calls recorded since the last
 * reset(), so a test should reset before scripting failures if it wants counting to start at 1.
 */
#include <win32/fake.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "fake/script.h"
#include "posix/last_error.h"
#include "posix/port_defaults.h"
#include "posix/printer_info_buffer.h"

namespace win32::fake {
namespace {

// Counts the calls already recorded under this name, not the one being recorded; after two
// OpenPrinterW calls it gives 2.
int occurrence_of(const std::string& function) {
  int count = 0;
  for (const auto& call : script().calls) count += call.function == function ? 1 : 0;
  return count;
}

}  // namespace

// A function-local static is built on first use, so any caller finds a script; reset() assigns new
// contents to this one object rather than making another.
Script& script() {
  static Script instance;
  return instance;
}

bool record(Call call) {
  // The count is taken before push_back, so the +1 makes it the number of this call: with two
  // earlier calls it is 3. The name is copied because `call` is moved into the vector next.
  const int occurrence = occurrence_of(call.function) + 1;
  const std::string function = call.function;
  script().calls.push_back(std::move(call));
  // The first matching failure wins, in the order fail() added them, and an occurrence of 0
  // matches every call. Failures are never removed, so an every-call failure keeps firing until
  // reset().
  for (const auto& failure : script().failures) {
    if (failure.function == function && (failure.occurrence == 0 || failure.occurrence == occurrence)) {
      SetLastError(failure.last_error);
      return true;
    }
  }
  return false;
}

namespace {

// Keeping a null pointer as nullopt lets tests tell it apart from an empty string.
std::optional<WString> copy_of(LPCWSTR text) {
  if (text == nullptr) return std::nullopt;
  return WString(text);
}

// A handle is 0x1000 plus the printer's index, so the first listed printer opens as 0x1000 and
// later calls show which printer they used.
HANDLE handle_of(std::size_t printer_index) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x1000 + printer_index));
}

// The calls that take only a handle and succeed unless scripted to fail.
BOOL handle_call(const char* function, HANDLE printer) {
  // The handle is not checked against opened printers; only a scripted failure makes these calls
  // fail.
  return record(Call{.function = function, .printer = printer}) ? FALSE : TRUE;
}

}  // namespace

void reset(std::vector<WString> printers) {
  // Replacing the whole Script also resets the job counter to 1, clears the failures and the write
  // limit, and returns the icon script to its defaults.
  script() = Script{.printers = std::move(printers), .comm = CommScript{.dcb = win32::posix::default_port_settings()}};
}

CommScript& comm() { return script().comm; }

void limit_printer_writes(DWORD bytes) { script().printer_write_limit = bytes; }

void fail(std::string function, DWORD last_error, int occurrence) {
  script().failures.push_back(Failure{std::move(function), last_error, occurrence});
}

const std::vector<Call>& calls() { return script().calls; }

std::vector<std::string> call_names() {
  std::vector<std::string> names;
  for (const auto& call : script().calls) names.push_back(call.function);
  return names;
}

}  // namespace win32::fake

using win32::fake::Call;
using win32::fake::record;

extern "C" BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                              LPDWORD pcbNeeded, LPDWORD pcReturned) {
  // The caller's *pcbNeeded and *pcReturned are captured before any answer overwrites them, and
  // are 0 when the pointer is null.
  if (record(Call{.function = "EnumPrintersW",
                  .flags = Flags,
                  .level = Level,
                  .size = cbBuf,
                  .null_pointer = Name == nullptr,
                  .null_buffer = pPrinterEnum == nullptr,
                  .needed_in = pcbNeeded ? *pcbNeeded : 0,
                  .returned_in = pcReturned ? *pcReturned : 0}))
    return FALSE;
  // The arguments are checked after recording, so even an invalid call appears in calls().
  if (!win32::posix::enum_printers_arguments_valid(Level, pcbNeeded, pcReturned)) return FALSE;
  return win32::posix::answer_printer_info_4(win32::fake::script().printers, pPrinterEnum, cbBuf, pcbNeeded,
                                             pcReturned);
}

extern "C" BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (record(Call{.function = "OpenPrinterW",
                  .null_pointer = pDefault == nullptr,
                  .printer_name = win32::fake::copy_of(pPrinterName)}))
    return FALSE;
  const auto& printers = win32::fake::script().printers;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    // A null name is recorded but matches nothing. Names compare by exact UTF-16 units, and a
    // duplicated name opens as its first index.
    if (pPrinterName != nullptr && printers[i] == pPrinterName) {
      *phPrinter = win32::fake::handle_of(i);
      return TRUE;
    }
  }
  // No listed name matched.
  return win32::posix::fail_with(ERROR_INVALID_PRINTER_NAME, FALSE);
}

extern "C" DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  const auto* info = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  Call call{.function = "StartDocPrinterW", .printer = hPrinter, .level = Level};
  if (info != nullptr) {
    call.doc_name = win32::fake::copy_of(info->pDocName);
    call.output_file = win32::fake::copy_of(info->pOutputFile);
    call.data_type = win32::fake::copy_of(info->pDatatype);
  }
  // A scripted failure returns 0 and takes no job number, so after reset() a failed call followed
  // by a good one gives job 1.
  if (record(std::move(call))) return 0;
  return win32::fake::script().next_job++;
}

extern "C" BOOL StartPagePrinter(HANDLE hPrinter) { return win32::fake::handle_call("StartPagePrinter", hPrinter); }

extern "C" BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  // Only the buffer's address is recorded, not its bytes. The count reported is cbBuf cut to the
  // limit: with a limit of 4, a 10-byte write reports 4, and with no limit MAXDWORD lets the full
  // count through.
  if (record(Call{.function = "WritePrinter",
                  .printer = hPrinter,
                  .size = cbBuf,
                  .null_buffer = pBuf == nullptr,
                  .written_in = pcWritten ? *pcWritten : 0,
                  .data = pBuf}))
    return FALSE;
  *pcWritten = std::min(cbBuf, win32::fake::script().printer_write_limit.value_or(MAXDWORD));
  return TRUE;
}

extern "C" BOOL EndPagePrinter(HANDLE hPrinter) { return win32::fake::handle_call("EndPagePrinter", hPrinter); }

extern "C" BOOL EndDocPrinter(HANDLE hPrinter) { return win32::fake::handle_call("EndDocPrinter", hPrinter); }

extern "C" BOOL ClosePrinter(HANDLE hPrinter) { return win32::fake::handle_call("ClosePrinter", hPrinter); }
