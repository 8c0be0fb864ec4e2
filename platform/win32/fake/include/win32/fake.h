#pragma once
// A scriptable double of the spooler, file and communications functions, for the failure paths
// that no real spooler or port gives on demand. It records every call with its arguments, answers
// from a script (printer names as raw UTF-16, so not necessarily valid; the port's DCB, modem
// status and queues; the bytes that reads return; raw message texts), and fails chosen calls with
// a chosen last error. One script per process; not for use from several threads.

#include <cstddef>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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
  DWORD size = 0;             // cbBuf of EnumPrintersW and WritePrinter
  bool null_pointer = false;  // Name of EnumPrintersW, pDefault of OpenPrinterW
  bool null_buffer = false;   // pPrinterEnum of EnumPrintersW, pBuf of WritePrinter
  DWORD needed_in = 0;        // *pcbNeeded, *pcReturned and *pcWritten as the caller set them
  DWORD returned_in = 0;
  DWORD written_in = 0;
  const void* data = nullptr;
  std::optional<WString> printer_name{};  // OpenPrinterW
  std::optional<WString> doc_name{};      // StartDocPrinterW, nullopt for a null pointer
  std::optional<WString> output_file{};
  std::optional<WString> data_type{};

  // Files and the communications functions.
  HANDLE handle = nullptr;        // the file handle the call works on
  std::optional<WString> path{};  // CreateFileW
  DWORD access = 0;               // CreateFileW, DuplicateHandle
  DWORD share = 0;
  DWORD disposition = 0;
  DWORD attributes = 0;
  DWORD code = 0;                   // EscapeCommFunction's function, PurgeComm's flags,
                                    // DuplicateHandle's options
  DWORD value_in = 0;               // *lpModemStat as the caller set it
  HANDLE source_process = nullptr;  // DuplicateHandle
  HANDLE target_process = nullptr;
  HANDLE target_in = nullptr;  // *lpTargetHandle as the caller set it
  BOOL inherit = FALSE;
  DCB dcb{};                // GetCommState: as passed in; SetCommState: as set
  COMMTIMEOUTS timeouts{};  // SetCommTimeouts
  std::string bytes{};      // WriteFile

  // The icon functions; `handle` is the icon, bitmap or device context of the call.
  int index = 0;                   // GetSystemMetrics
  HMODULE module = nullptr;        // LoadImageW
  std::optional<WORD> resource{};  // LoadImageW's resource number, nullopt for a name
  UINT type = 0;                   // LoadImageW: type and load flags
  UINT load = 0;
  int width = 0;  // LoadImageW: cx and cy
  int height = 0;
  HDC dc = nullptr;  // GetDIBits
  UINT start = 0;    // GetDIBits: first scan line, count, usage and header
  UINT lines = 0;
  UINT usage = 0;
  BITMAPINFOHEADER header{};
};

// A FormatMessageW call, kept apart from calls() so that message lookups never change the
// spooler's call sequences.
struct FormatCall {
  DWORD flags = 0;
  DWORD message_id = 0;
  DWORD language_id = 0;
  DWORD size = 0;
  bool null_source = false;
  bool null_arguments = false;
};

// What the double's port answers. CreateFileW gives a new handle for any path.
struct CommScript {
  DCB dcb{};               // GetCommState's answer; SetCommState replaces it
  DWORD modem_status = 0;  // GetCommModemStatus
  COMSTAT status{};        // ClearCommError
  DWORD errors = 0;
  std::deque<std::string> reads{};      // one per ReadFile (the rest stays when the buffer is
                                        // smaller); none left: a read of 0 bytes
  std::function<void()> before_open{};  // runs as each CreateFileW begins (a port slow to open)
  std::function<void()> before_read{};  // runs as each ReadFile begins (a reader held up)
  std::optional<DWORD> write_limit{};   // WriteFile writes at most this many bytes
  std::map<DWORD, WString> messages{};  // FormatMessageW writes these units raw into the
                                        // caller's buffer, cut to its size, with a NUL only
                                        // where there is room; other codes get the system's text
  std::vector<FormatCall> format_calls{};
};

// What the icon functions answer. LoadImageW makes an icon of the requested size; its pixels
// come from `color` and `mask`, in the system's byte order (blue, green, red, alpha).
struct IconScript {
  int metric_width = 32;  // GetSystemMetrics(SM_CXICON) and (SM_CYICON)
  int metric_height = 32;
  bool monochrome = false;                                           // GetIconInfo gives no colour bitmap
  std::function<std::array<std::uint8_t, 4>(int x, int y)> color{};  // default: x, y, 0x80, 0xFF
  std::function<bool(int x, int y)> mask{};  // set (transparent) pixels; default: where alpha is 0
  std::optional<UINT> rows_copied{};         // GetDIBits copies at most this many scan lines
};

// Forgets the calls, the failures, the write limit and the port script, and lists these printers,
// in this order.
void reset(std::vector<WString> printers = {});

// From now on each WritePrinter writes at most `bytes` bytes (and succeeds); reset() lifts it.
void limit_printer_writes(DWORD bytes);

// The port script; reset() sets it to a driver's defaults (9600 baud, 8 data bits, no parity,
// one stop bit, DTR and RTS control enabled).
CommScript& comm();

// The icon script; reset() sets it to its defaults.
IconScript& icons();
// The icons, bitmaps and device contexts made and not yet released.
std::size_t live_icon_objects();

// Makes the `occurrence`-th call (from 1) of `function`, or every call when 0, fail with
// `last_error`; the call then changes no output.
void fail(std::string function, DWORD last_error, int occurrence = 0);

const std::vector<Call>& calls();
std::vector<std::string> call_names();

}  // namespace win32::fake
