// The print spooler functions over CUPS: printers are the server's destinations, a handle holds
// one connection to the server, and a job is one raw document, held until the server confirms it.

#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <win32/spooler_bound.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "posix/failed_jobs.h"
#include "posix/last_error.h"
#include "posix/print_server.h"
#include "posix/printer_info_buffer.h"

namespace {

using win32::WString;
using win32::WStringView;
using namespace win32::posix;

// A job's waits follow the job bound: a busy server may take seconds to confirm a document.
std::atomic<std::chrono::milliseconds::rep> job_bound_ms{default_job_bound.count()};

double job_bound_seconds() { return static_cast<double>(job_bound_ms.load()) / 1000.0; }

// libcups sends a document's bytes with blocking sends whose own timeout is the connection's, so
// a send that stalls after a partial write waits out the bound before the poll that gives up waits
// it once more. A short send timeout hands the stall to that poll (which sends only once there is
// room, so a plain send always moves some bytes): the job fails one bound after its last progress.
// An encrypted connection keeps libcups's timeout: its layer may send the rest of a record with
// no room in view, and a short timeout would then fail a job that is only slow. A reconnect would
// restore libcups's own send timeout.
void send_without_stalling(http_t* http) {
  if (httpIsEncrypted(http)) return;
  const timeval slice{0, 100'000};
  setsockopt(httpGetFd(http), SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
}

// What a queue does with a new job that asks nothing (its job-hold-until-default): print it, or
// hold it, for good or until a named time ("night") or a time of day ("08:30").
struct HoldRule {
  std::string value = "no-hold";

  // The server shows times of day as keywords, but takes back only keywords that are words.
  ipp_tag_t tag() const {
    const bool word = std::ranges::all_of(value, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
    return word ? IPP_TAG_KEYWORD : IPP_TAG_NAME;
  }
};

struct Printer {
  std::string name;
  HoldRule hold_rule;
  http_t* http = nullptr;
  int job = 0;  // begun and not yet ended whole: closing the printer cancels it
  bool document_started = false;
  bool gave_up = false;           // a wait for the server lasted the bound
  DWORD failure = ERROR_SUCCESS;  // the first failure on its connection, unusable from then on
};

// Every call on a handle may make a request that the server answers by asking for a password.
Printer* printer_of(HANDLE handle) {
  never_ask_for_passwords();
  return static_cast<Printer*>(handle);
}

// Fails the job's call with the error of its request, and every later call of the job with it too.
template <typename Result>
Result fail_job(Printer& printer, Result result) {
  if (printer.failure == ERROR_SUCCESS) printer.failure = error_of_request(printer.http, printer.gave_up);
  return fail_with(printer.failure, result);
}

std::optional<std::string> text_of(LPCWSTR text) {
  if (text == nullptr) return std::string();
  return win32::utf16_to_utf8(WStringView(text));
}

// One request asking only for the queues' names (and, of one queue, its rule for new jobs), on
// `http` alone: the server's helpers that gather destinations make further requests and
// connections of their own, unbounded.
ipp_t* request_printer_names(http_t* http, ipp_op_t operation, const std::string* queue) {
  static const char* const wanted[] = {"printer-name", "job-hold-until-default"};
  ipp_t* request = ippNewRequest(operation);
  if (queue != nullptr)
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri(*queue).c_str());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", queue != nullptr ? 2 : 1, nullptr,
                wanted);
  return cupsDoRequest(http, request, "/");
}

HoldRule hold_rule_of(ipp_t* response) {
  std::string value = string_of(response, "job-hold-until-default", IPP_TAG_ZERO);
  if (value.empty()) return {};
  return {std::move(value)};
}

// The names of the server's queues, in its order; nothing, with the last error set, when the
// server cannot be reached or does not answer.
std::optional<std::vector<WString>> queue_names() {
  const ServerConnection server;
  if (server.http() == nullptr) return std::nullopt;
  ipp_t* response = request_printer_names(server.http(), IPP_OP_CUPS_GET_PRINTERS, nullptr);
  const ipp_status_t status = cupsLastError();
  // A server without queues answers "not found": no printers.
  DWORD error =
      error_of_answer(server.gave_up(), status == IPP_STATUS_ERROR_NOT_FOUND ? IPP_STATUS_OK : status, ERROR_SUCCESS);
  std::vector<WString> names;
  for (ipp_attribute_t* attribute = ippFindAttribute(response, "printer-name", IPP_TAG_NAME);
       attribute != nullptr && error == ERROR_SUCCESS;
       attribute = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME)) {
    if (auto name = win32::utf8_to_utf16(ippGetString(attribute, 0, nullptr))) {
      names.push_back(std::move(*name));
    } else {
      error = ERROR_NO_UNICODE_TRANSLATION;
    }
  }
  ippDelete(response);
  if (error != ERROR_SUCCESS) return fail_with(error, std::nullopt);
  return names;
}

// One request about the printer's job, on its connection; the server's status.
ipp_status_t job_request(const Printer& printer, ipp_t* request) {
  ippDelete(cupsDoRequest(printer.http, request, "/jobs/"));
  return cupsLastError();
}

// A job is created held, and released only once the server has confirmed its whole document:
// a server that confirms too late for the bound may have the document, and must not print it.
// The request is made on the job's connection alone: libcups's own helper looks the queue up
// again first, falling back to requests of its own that wait up to a minute.
int create_held_job(const Printer& printer, const std::string& title) {
  ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri(printer.name).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  if (!title.empty()) ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
  ipp_t* response = cupsDoRequest(printer.http, request, "/");
  const int job =
      ipp_failed(cupsLastError()) ? 0 : ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
  ippDelete(response);
  return job;
}

bool released(int job_state) {
  return job_state == IPP_JSTATE_PENDING || job_state == IPP_JSTATE_PROCESSING || job_state == IPP_JSTATE_STOPPED ||
      job_state == IPP_JSTATE_COMPLETED;
}

// Whether the server shows the printer's job released, asked on a connection of its own. A job
// released into the queue's own hold shows as held, and its job-hold-until still as ours: it
// cannot be told from one never released, and counts as such.
bool server_shows_released(const Printer& printer) {
  const auto facts = ask_about_job(ServerConnection(), printer.name, printer.job);
  return facts && released(facts->job_state);
}

// Puts the job where the queue's own rule would have put it, had it not been created held. A
// release whose answer did not come may still have been carried out: what the server then shows
// of the job decides, so that the answer agrees with what prints.
bool release_job(Printer& printer) {
  ipp_t* request = new_job_request(IPP_OP_SET_JOB_ATTRIBUTES, printer.name, printer.job);
  ippAddString(request, IPP_TAG_JOB, printer.hold_rule.tag(), "job-hold-until", nullptr,
               printer.hold_rule.value.c_str());
  const ipp_status_t status = job_request(printer, request);
  if (!ipp_failed(status) && !printer.gave_up) return true;
  if (!unanswered(printer.gave_up, status)) return false;
  // Either way the job's connection is spent: the printer begins no other job.
  printer.failure = error_of_request(printer.http, printer.gave_up);
  return server_shows_released(printer);
}

// Ends the job's document (a job without one is closed empty) and releases the job.
bool end_job(Printer& printer) {
  const ipp_status_t ended = printer.document_started
      ? cupsFinishDocument(printer.http, printer.name.c_str())
      : job_request(printer, new_job_request(IPP_OP_CLOSE_JOB, printer.name, printer.job));
  if (ipp_failed(ended) || printer.gave_up) return false;
  return release_job(printer);
}

// The printer of a handle with a job begun, or null with the last error set.
Printer* printer_in_job(HANDLE handle) {
  Printer* printer = printer_of(handle);
  if (printer == nullptr) return fail_with<Printer*>(ERROR_INVALID_HANDLE, nullptr);
  if (printer->job == 0) return fail_with<Printer*>(ERROR_SPL_NO_STARTDOC, nullptr);
  return printer;
}

}  // namespace

extern "C" BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                              LPDWORD pcbNeeded, LPDWORD pcReturned) {
  (void)Flags;  // local queues and connections are both the server's destinations
  if (!win32::posix::enum_printers_arguments_valid(Level, pcbNeeded, pcReturned)) return FALSE;
  if (Name != nullptr && Name[0] != u'\0') return fail_with(ERROR_INVALID_NAME, FALSE);
  const auto names = queue_names();
  if (!names) return FALSE;
  return win32::posix::answer_printer_info_4(*names, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

extern "C" BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  (void)pDefault;  // a raw queue has no defaults to choose
  if (phPrinter == nullptr) return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  const auto name = text_of(pPrinterName);
  if (!name || name->empty()) return fail_with(ERROR_INVALID_PRINTER_NAME, FALSE);
  auto printer = std::make_unique<Printer>();
  printer->http = connect_to_server(printer->gave_up);
  if (printer->http == nullptr) return FALSE;
  ipp_t* response = request_printer_names(printer->http, IPP_OP_GET_PRINTER_ATTRIBUTES, &*name);
  const ipp_status_t status = cupsLastError();
  const char* found = ippGetString(ippFindAttribute(response, "printer-name", IPP_TAG_NAME), 0, nullptr);
  if (printer->gave_up || ipp_failed(status) || found == nullptr) {
    ippDelete(response);
    httpClose(printer->http);
    return fail_with(error_of_answer(printer->gave_up, status, ERROR_INVALID_PRINTER_NAME), FALSE);
  }
  printer->name = found;  // the server's spelling of the name
  printer->hold_rule = hold_rule_of(response);
  ippDelete(response);
  *phPrinter = printer.release();
  return TRUE;
}

extern "C" DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  Printer* printer = printer_of(hPrinter);
  if (printer == nullptr) return fail_with<DWORD>(ERROR_INVALID_HANDLE, 0);
  if (Level != 1) return fail_with<DWORD>(ERROR_INVALID_LEVEL, 0);
  if (pDocInfo == nullptr || printer->job != 0) return fail_with<DWORD>(ERROR_INVALID_PARAMETER, 0);
  if (printer->failure != ERROR_SUCCESS) return fail_with<DWORD>(printer->failure, 0);
  const auto& info = *reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  if (info.pDatatype == nullptr || WStringView(info.pDatatype) != u"RAW")
    return fail_with<DWORD>(ERROR_INVALID_DATATYPE, 0);
  if (info.pOutputFile != nullptr) return fail_with<DWORD>(ERROR_NOT_SUPPORTED, 0);
  const auto title = text_of(info.pDocName);
  if (!title) return fail_with<DWORD>(ERROR_NO_UNICODE_TRANSLATION, 0);

  cancel_remembered_jobs();
  bound_waits(printer->http, job_bound_seconds(), printer->gave_up);
  send_without_stalling(printer->http);
  const int job = create_held_job(*printer, *title);
  if (job <= 0) return fail_job<DWORD>(*printer, 0);
  printer->job = job;
  return static_cast<DWORD>(job);
}

extern "C" BOOL StartPagePrinter(HANDLE hPrinter) { return printer_in_job(hPrinter) ? TRUE : FALSE; }

// The document is begun with the first bytes, so that a job without any is closed empty.
extern "C" BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  Printer* printer = printer_in_job(hPrinter);
  if (printer == nullptr) return FALSE;
  if (pcWritten == nullptr || (pBuf == nullptr && cbBuf > 0)) return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  *pcWritten = 0;
  if (printer->failure != ERROR_SUCCESS) return fail_with(printer->failure, FALSE);
  if (cbBuf == 0) return TRUE;
  if (!printer->document_started) {
    if (cupsStartDocument(printer->http, printer->name.c_str(), printer->job, nullptr, CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE)
      return fail_job(*printer, FALSE);
    printer->document_started = true;
  }
  if (cupsWriteRequestData(printer->http, static_cast<const char*>(pBuf), cbBuf) != HTTP_STATUS_CONTINUE)
    return fail_job(*printer, FALSE);
  *pcWritten = cbBuf;
  return TRUE;
}

extern "C" BOOL EndPagePrinter(HANDLE hPrinter) { return printer_in_job(hPrinter) ? TRUE : FALSE; }

// A job that fails here keeps its number, so that closing the printer cancels it.
extern "C" BOOL EndDocPrinter(HANDLE hPrinter) {
  Printer* printer = printer_in_job(hPrinter);
  if (printer == nullptr) return FALSE;
  if (printer->failure != ERROR_SUCCESS) return fail_with(printer->failure, FALSE);
  if (!end_job(*printer)) return fail_job(*printer, FALSE);
  printer->job = 0;
  printer->document_started = false;
  return TRUE;
}

extern "C" BOOL ClosePrinter(HANDLE hPrinter) {
  Printer* printer = printer_of(hPrinter);
  if (printer == nullptr) return fail_with(ERROR_INVALID_HANDLE, FALSE);
  httpClose(printer->http);
  if (printer->job != 0) cancel_failed_job(printer->name, printer->job);
  delete printer;
  return TRUE;
}

void win32::posix::set_job_bound(std::chrono::milliseconds bound) { job_bound_ms = bound.count(); }
