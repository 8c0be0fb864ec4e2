#include "posix/print_server.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "posix/code_table.h"
#include "posix/last_error.h"

namespace win32::posix {
namespace {

// A print server that does not answer must not hold the caller: a listing makes two calls, so
// each connect gives up after 2 s and each short request after 1 s of silence.
constexpr int connect_timeout_ms = 2000;
constexpr double answer_timeout_seconds = 1.0;

constexpr std::pair<ipp_status_t, DWORD> ipp_table[] = {
    {IPP_STATUS_ERROR_FORBIDDEN, ERROR_ACCESS_DENIED},
    {IPP_STATUS_ERROR_NOT_AUTHENTICATED, ERROR_ACCESS_DENIED},
    {IPP_STATUS_ERROR_NOT_AUTHORIZED, ERROR_ACCESS_DENIED},
    {IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED, ERROR_ACCESS_DENIED},  // it wanted a password
    {IPP_STATUS_ERROR_NOT_FOUND, ERROR_INVALID_PRINTER_NAME},
    {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, ERROR_NOT_READY},
    {IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED, ERROR_INVALID_DATATYPE},
    {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, RPC_S_SERVER_UNAVAILABLE},
    {IPP_STATUS_ERROR_BUSY, ERROR_BUSY},
    {IPP_STATUS_ERROR_TIMEOUT, ERROR_TIMEOUT},
};

DWORD error_from_ipp(ipp_status_t status) { return lookup<ipp_status_t, DWORD>(ipp_table, status, ERROR_GEN_FAILURE); }

// libcups calls this each time one wait (a poll for the server's bytes or for room to send)
// has lasted the connection's timeout, and when a send moved nothing within the socket's own send
// timeout; answering 0 fails the request, and `gave_up` (a bool) says why. Every byte that moves
// starts a new wait, so a timeout bounds the time without progress.
int give_up(http_t*, void* gave_up) {
  *static_cast<bool*>(gave_up) = true;
  return 0;
}

// The shell has no one to ask: libcups's own answer would prompt on the terminal and wait there,
// holding the till. With no password the request fails as refused.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

}  // namespace

std::string string_of(ipp_t* response, const char* name, ipp_tag_t tag) {
  const char* value = ippGetString(ippFindAttribute(response, name, tag), 0, nullptr);
  return value != nullptr ? value : "";
}

void never_ask_for_passwords() { cupsSetPasswordCB2(no_password, nullptr); }

http_t* connect_to_server(bool& gave_up) {
  never_ask_for_passwords();
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connect_timeout_ms, nullptr);
  if (http == nullptr) return fail_with<http_t*>(RPC_S_SERVER_UNAVAILABLE, nullptr);
  bound_waits(http, answer_timeout_seconds, gave_up);
  return http;
}

void bound_waits(http_t* http, double seconds, bool& gave_up) { httpSetTimeout(http, seconds, give_up, &gave_up); }

bool ipp_failed(ipp_status_t status) { return status > IPP_STATUS_OK_CONFLICTING; }

bool unanswered(bool gave_up, ipp_status_t status) {
  // libcups reports a connection that broke or could not be made as one of these too.
  constexpr ipp_status_t not_now[] = {IPP_STATUS_ERROR_INTERNAL, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE,
                                      IPP_STATUS_ERROR_TEMPORARY, IPP_STATUS_ERROR_BUSY};
  return gave_up || std::ranges::find(not_now, status) != std::end(not_now);
}

DWORD error_of_request(http_t* http, bool gave_up) {
  if (gave_up) return RPC_S_SERVER_UNAVAILABLE;
  const DWORD answered = lookup<ipp_status_t, DWORD>(ipp_table, cupsLastError(), ERROR_SUCCESS);
  if (answered != ERROR_SUCCESS) return answered;
  const int socket_error = httpError(http);
  return socket_error != 0 ? error_from_errno(socket_error) : ERROR_GEN_FAILURE;
}

DWORD error_of_answer(bool gave_up, ipp_status_t status, DWORD otherwise) {
  if (gave_up) return RPC_S_SERVER_UNAVAILABLE;
  return ipp_failed(status) ? error_from_ipp(status) : otherwise;
}

std::string printer_uri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.c_str());
  return uri;
}

ipp_t* new_job_request(ipp_op_t operation, const std::string& queue, int job) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri(queue).c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

std::optional<JobFacts> ask_about_job(const ServerConnection& server, const std::string& queue, int job) {
  static const char* const wanted[] = {"job-state", "job-originating-user-name"};
  if (server.http() == nullptr) return std::nullopt;  // a null one is libcups's own, unbounded
  ipp_t* request = new_job_request(IPP_OP_GET_JOB_ATTRIBUTES, queue, job);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  ipp_t* response = cupsDoRequest(server.http(), request, "/");
  const ipp_status_t status = cupsLastError();
  std::optional<JobFacts> facts;
  if (!unanswered(server.gave_up(), status)) {
    facts.emplace();
    if (!ipp_failed(status)) {
      facts->job_state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
      facts->owner = string_of(response, "job-originating-user-name", IPP_TAG_NAME);
    }
  }
  ippDelete(response);
  return facts;
}

bool cancel_job(const ServerConnection& server, const std::string& queue, int job) {
  if (server.http() == nullptr) return false;
  ippDelete(cupsDoRequest(server.http(), new_job_request(IPP_OP_CANCEL_JOB, queue, job), "/jobs/"));
  return !unanswered(server.gave_up(), cupsLastError());
}

}  // namespace win32::posix
