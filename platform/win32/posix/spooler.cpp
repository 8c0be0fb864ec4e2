// The print spooler functions over CUPS: printers are the server's destinations, a handle holds
// one connection to the server, and a job is one raw document.

#include <cups/cups.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "posix/code_table.h"
#include "posix/last_error.h"
#include "posix/printer_info_buffer.h"

namespace {

using win32::WString;
using win32::WStringView;
using win32::posix::fail_with;

constexpr int kConnectTimeoutMs = 30000;

constexpr std::pair<ipp_status_t, DWORD> kIppTable[] = {
    {IPP_STATUS_ERROR_FORBIDDEN, ERROR_ACCESS_DENIED},
    {IPP_STATUS_ERROR_NOT_AUTHENTICATED, ERROR_ACCESS_DENIED},
    {IPP_STATUS_ERROR_NOT_AUTHORIZED, ERROR_ACCESS_DENIED},
    {IPP_STATUS_ERROR_NOT_FOUND, ERROR_INVALID_PRINTER_NAME},
    {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, ERROR_NOT_READY},
    {IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED, ERROR_INVALID_DATATYPE},
    {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, RPC_S_SERVER_UNAVAILABLE},
    {IPP_STATUS_ERROR_BUSY, ERROR_BUSY},
    {IPP_STATUS_ERROR_TIMEOUT, ERROR_TIMEOUT},
};

bool ipp_failed(ipp_status_t status) { return status > IPP_STATUS_OK_CONFLICTING; }

DWORD error_from_ipp(ipp_status_t status) {
  return win32::posix::lookup<ipp_status_t, DWORD>(kIppTable, status, ERROR_GEN_FAILURE);
}

// The last error of a failed request on `http`: the server's answer where it says what went
// wrong, else the socket's errno if the transfer broke.
DWORD error_of_request(http_t* http) {
  const DWORD answered =
      win32::posix::lookup<ipp_status_t, DWORD>(kIppTable, cupsLastError(), ERROR_SUCCESS);
  if (answered != ERROR_SUCCESS) return answered;
  const int socket_error = httpError(http);
  return socket_error != 0 ? win32::posix::error_from_errno(socket_error) : ERROR_GEN_FAILURE;
}

struct Printer {
  std::string name;
  http_t* http = nullptr;
  int job = 0;
  bool document_started = false;
};

Printer* printer_of(HANDLE handle) { return static_cast<Printer*>(handle); }

http_t* connect_to_server() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                      kConnectTimeoutMs, nullptr);
}

std::optional<std::string> text_of(LPCWSTR text) {
  if (text == nullptr) return std::string();
  return win32::utf16_to_utf8(WStringView(text));
}

// The names of the server's queues, in its order; none when no server answers.
std::optional<std::vector<WString>> queue_names() {
  std::vector<WString> names;
  http_t* http = connect_to_server();
  if (http == nullptr) return names;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http, &dests);
  const ipp_status_t status = cupsLastError();
  httpClose(http);
  // A server without queues answers "not found": no printers, as is a server that is not there.
  if (count == 0 && ipp_failed(status) && status != IPP_STATUS_ERROR_NOT_FOUND)
    return fail_with(error_from_ipp(status), std::nullopt);

  DWORD error = ERROR_SUCCESS;
  for (int i = 0; i < count && error == ERROR_SUCCESS; ++i) {
    if (dests[i].instance != nullptr) continue;  // a saved set of options, not a queue
    if (auto name = win32::utf8_to_utf16(dests[i].name)) {
      names.push_back(std::move(*name));
    } else {
      error = ERROR_NO_UNICODE_TRANSLATION;
    }
  }
  cupsFreeDests(count, dests);
  if (error != ERROR_SUCCESS) return fail_with(error, std::nullopt);
  return names;
}

// Ends a job that has no document: the server closes it without printing.
ipp_status_t close_empty_job(const Printer& printer) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", printer.name.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_CLOSE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", printer.job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippDelete(cupsDoRequest(printer.http, request, "/jobs/"));
  return cupsLastError();
}

// The printer of a handle with a job begun, or null with the last error set.
Printer* printer_in_job(HANDLE handle) {
  Printer* printer = printer_of(handle);
  if (printer == nullptr) return fail_with<Printer*>(ERROR_INVALID_HANDLE, nullptr);
  if (printer->job == 0) return fail_with<Printer*>(ERROR_SPL_NO_STARTDOC, nullptr);
  return printer;
}

}  // namespace

extern "C" BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum,
                              DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  (void)Flags;  // local queues and connections are both the server's destinations
  if (!win32::posix::enum_printers_arguments_valid(Level, pcbNeeded, pcReturned)) return FALSE;
  if (Name != nullptr && Name[0] != u'\0') return fail_with(ERROR_INVALID_NAME, FALSE);
  const auto names = queue_names();
  if (!names) return FALSE;
  return win32::posix::answer_printer_info_4(*names, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

extern "C" BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter,
                             LPPRINTER_DEFAULTSW pDefault) {
  (void)pDefault;  // a raw queue has no defaults to choose
  if (phPrinter == nullptr) return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  const auto name = text_of(pPrinterName);
  if (!name || name->empty()) return fail_with(ERROR_INVALID_PRINTER_NAME, FALSE);
  http_t* http = connect_to_server();
  if (http == nullptr) return fail_with(ERROR_INVALID_PRINTER_NAME, FALSE);  // no printers at all
  cups_dest_t* dest = cupsGetNamedDest(http, name->c_str(), nullptr);
  if (dest == nullptr) {
    const ipp_status_t status = cupsLastError();
    httpClose(http);
    return fail_with(ipp_failed(status) ? error_from_ipp(status) : ERROR_INVALID_PRINTER_NAME,
                     FALSE);
  }
  *phPrinter = new Printer{dest->name, http};
  cupsFreeDests(1, dest);
  return TRUE;
}

extern "C" DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  Printer* printer = printer_of(hPrinter);
  if (printer == nullptr) return fail_with<DWORD>(ERROR_INVALID_HANDLE, 0);
  if (Level != 1) return fail_with<DWORD>(ERROR_INVALID_LEVEL, 0);
  if (pDocInfo == nullptr || printer->job != 0) return fail_with<DWORD>(ERROR_INVALID_PARAMETER, 0);
  const auto& info = *reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  if (info.pDatatype == nullptr || WStringView(info.pDatatype) != u"RAW")
    return fail_with<DWORD>(ERROR_INVALID_DATATYPE, 0);
  if (info.pOutputFile != nullptr) return fail_with<DWORD>(ERROR_NOT_SUPPORTED, 0);
  const auto title = text_of(info.pDocName);
  if (!title) return fail_with<DWORD>(ERROR_NO_UNICODE_TRANSLATION, 0);

  const int job = cupsCreateJob(printer->http, printer->name.c_str(), title->c_str(), 0, nullptr);
  if (job <= 0) return fail_with<DWORD>(error_of_request(printer->http), 0);
  printer->job = job;
  return static_cast<DWORD>(job);
}

extern "C" BOOL StartPagePrinter(HANDLE hPrinter) { return printer_in_job(hPrinter) ? TRUE : FALSE; }

// The document is begun with the first bytes, so that a job without any is closed empty.
extern "C" BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  Printer* printer = printer_in_job(hPrinter);
  if (printer == nullptr) return FALSE;
  if (pcWritten == nullptr || (pBuf == nullptr && cbBuf > 0))
    return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  *pcWritten = 0;
  if (cbBuf == 0) return TRUE;
  if (!printer->document_started) {
    if (cupsStartDocument(printer->http, printer->name.c_str(), printer->job, nullptr,
                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
      return fail_with(error_of_request(printer->http), FALSE);
    printer->document_started = true;
  }
  if (cupsWriteRequestData(printer->http, static_cast<const char*>(pBuf), cbBuf) !=
      HTTP_STATUS_CONTINUE)
    return fail_with(error_of_request(printer->http), FALSE);
  *pcWritten = cbBuf;
  return TRUE;
}

extern "C" BOOL EndPagePrinter(HANDLE hPrinter) { return printer_in_job(hPrinter) ? TRUE : FALSE; }

extern "C" BOOL EndDocPrinter(HANDLE hPrinter) {
  Printer* printer = printer_in_job(hPrinter);
  if (printer == nullptr) return FALSE;
  const ipp_status_t status = printer->document_started
                                  ? cupsFinishDocument(printer->http, printer->name.c_str())
                                  : close_empty_job(*printer);
  printer->job = 0;
  printer->document_started = false;
  if (ipp_failed(status)) return fail_with(error_of_request(printer->http), FALSE);
  return TRUE;
}

extern "C" BOOL ClosePrinter(HANDLE hPrinter) {
  Printer* printer = printer_of(hPrinter);
  if (printer == nullptr) return fail_with(ERROR_INVALID_HANDLE, FALSE);
  if (printer->job != 0) cupsCancelJob2(printer->http, printer->name.c_str(), printer->job, 0);
  httpClose(printer->http);
  delete printer;
  return TRUE;
}
