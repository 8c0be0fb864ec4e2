// The device code over the POSIX layer against a private cupsd whose raw queues print to a
// loopback listener.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win32/spooler_bound.h>
#include <win32/utf16.h>
#include <win32/win32.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/cups_fixture.h"
#include "support/loopback_printer.h"
#include "printing/printers.h"

namespace {

using boru::testing::Bytes;
using boru::testing::HeldAnswerRelay;
using boru::testing::LoopbackPrinter;
using boru::testing::PrivateCupsd;
using boru::testing::RelayRule;
using boru::testing::SilentServer;
using win32::WString;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto delivery_timeout = std::chrono::seconds(20);
const std::string queue_name = "boru_receipts";
const std::string second_queue = "boru_labels";

class CupsPrinters : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = PrivateCupsd::start();
    ASSERT_TRUE(started.has_value()) << started.error();
    server_ = std::move(*started);
    listener_ = std::make_unique<LoopbackPrinter>();
    for (const auto& queue : {queue_name, second_queue}) {
      const auto added = server_->add_raw_queue(queue, listener_->port());
      ASSERT_TRUE(added.has_value()) << added.error();
    }
    server_->use_in_this_process();
  }

  std::unique_ptr<PrivateCupsd> server_;
  std::unique_ptr<LoopbackPrinter> listener_;
};

const std::string unavailable_text = "The RPC server is unavailable. (0x800706BA)";

// A job bound for one test, so that a wait past it stays short; the shipped bound after it.
class ScopedJobBound {
 public:
  explicit ScopedJobBound(std::chrono::milliseconds bound) { win32::posix::set_job_bound(bound); }
  ~ScopedJobBound() { win32::posix::set_job_bound(win32::posix::default_job_bound); }
  ScopedJobBound(const ScopedJobBound&) = delete;
  ScopedJobBound& operator=(const ScopedJobBound&) = delete;
};

// The states of the queue's jobs in the order they were made, asked of the server itself.
std::vector<ipp_jstate_t> job_states(const PrivateCupsd& server, const std::string& queue = queue_name) {
  server.use_in_this_process();
  cups_job_t* listed = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &listed, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  std::vector<std::pair<int, ipp_jstate_t>> jobs;
  for (int i = 0; i < count; ++i) jobs.emplace_back(listed[i].id, listed[i].state);
  cupsFreeJobs(count, listed);
  std::ranges::sort(jobs);
  std::vector<ipp_jstate_t> states;
  for (const auto& job : jobs) states.push_back(job.second);
  return states;
}

std::optional<ipp_jstate_t> state_of_only_job(const PrivateCupsd& server) {
  const auto states = job_states(server);
  if (states.size() != 1) return std::nullopt;
  return states.front();
}

// The request that ends a document, and those that may release a held job.
const std::vector<ipp_op_t> document_end = {IPP_OP_SEND_DOCUMENT};
const std::vector<ipp_op_t> release = {IPP_OP_RELEASE_JOB, IPP_OP_SET_JOB_ATTRIBUTES};

RelayRule hold_answer(std::vector<ipp_op_t> operations, std::chrono::milliseconds hold) {
  return {std::move(operations), RelayRule::Action::HoldAnswer, hold};
}

RelayRule lose_request(std::vector<ipp_op_t> operations) {
  return {std::move(operations), RelayRule::Action::LoseRequest, {}};
}

// What a call made in a child process on a terminal of its own (a pseudo-terminal that nobody
// types into) returned, and what it wrote on that terminal; no result when it had not returned
// by `timeout`, and was killed.
struct TerminalRun {
  std::optional<std::string> result;
  std::string terminal;
};

TerminalRun run_on_a_terminal(const std::function<std::string()>& call, std::chrono::seconds timeout) {
  int results[2];
  if (pipe(results) != 0) return {};
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    close(results[0]);
    const std::string result = call();
    const bool written = write(results[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
    _exit(written ? 0 : 1);  // no destructor of the parent's objects runs here
  }
  close(results[1]);
  TerminalRun run;
  const auto deadline = Clock::now() + timeout;
  std::string result;
  for (bool done = child < 0; !done && Clock::now() < deadline;) {
    pollfd fds[] = {{results[0], POLLIN, 0}, {terminal, POLLIN, 0}};
    poll(fds, 2, 100);
    char buffer[512];
    if (fds[1].revents & POLLIN) {
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got > 0) run.terminal.append(buffer, static_cast<std::size_t>(got));
    }
    if (fds[0].revents != 0) {
      const ssize_t got = read(results[0], buffer, sizeof buffer);
      if (got > 0) result.append(buffer, static_cast<std::size_t>(got));
      if (got <= 0) {
        done = true;
        run.result = result;
      }
    }
  }
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  close(results[0]);
  if (terminal >= 0) close(terminal);
  return run;
}

// Both commands of a print server that cannot be reached fail as an unavailable spooler, within
// `bound` each, instead of listing no printers or naming no printer.
void expect_unavailable(std::chrono::seconds bound) {
  auto start = Clock::now();
  const auto list = boru::enumerate_printers();
  EXPECT_LT(Clock::now() - start, bound);
  ASSERT_FALSE(list.has_value()) << list->size() << " printers";
  EXPECT_EQ(list.error().text(), unavailable_text);

  start = Clock::now();
  const auto spooled = boru::spool_raw_document(queue_name, Bytes{0x42});
  EXPECT_LT(Clock::now() - start, bound);
  ASSERT_FALSE(spooled.has_value());
  EXPECT_EQ(spooled.error().text(), unavailable_text);
}

TEST(UnreachablePrintServer, ASilentServerIsAnUnavailableSpoolerWithinTheBound) {
  // Each command is meant to give up within about 4 s; 8 s tells that from a hang.
  for (const auto mode : {SilentServer::Mode::QueueFull, SilentServer::Mode::NeverAnswers}) {
    SCOPED_TRACE(mode == SilentServer::Mode::QueueFull ? "accept queue full" : "never answers");
    auto server = SilentServer::start(mode);
    ASSERT_TRUE(server.has_value()) << server.error();
    boru::testing::use_print_server((*server)->socket_path());
    expect_unavailable(std::chrono::seconds(8));
  }
}

TEST(CupsWithoutQueues, ListsNoPrinters) {
  auto server = PrivateCupsd::start();
  ASSERT_TRUE(server.has_value()) << server.error();
  (*server)->use_in_this_process();
  const auto list = boru::enumerate_printers();
  ASSERT_TRUE(list.has_value()) << list.error().text();
  EXPECT_TRUE(list->empty());
}

TEST_F(CupsPrinters, ListsTheQueuesAsUsbPrintersAddressedByName) {
  const auto list = boru::enumerate_printers();
  ASSERT_TRUE(list.has_value()) << list.error().text();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].name, second_queue);  // the server's order: by name
  EXPECT_EQ((*list)[1].name, queue_name);
  for (const auto& info : *list) {
    EXPECT_EQ(info.kind, "usb");
    EXPECT_EQ(info.address, info.name);
  }
}

TEST_F(CupsPrinters, DeliversEveryByteUnchangedAsOneRawJob) {
  Bytes data(70000);  // every byte value, 0x00 and 0xFF included, past one read's worth
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const auto result = boru::spool_raw_document(queue_name, data);
  ASSERT_TRUE(result.has_value()) << result.error().text();

  const auto job = listener_->wait_for_job(0, delivery_timeout);
  ASSERT_TRUE(job.has_value());
  EXPECT_TRUE(*job == data);

  cups_job_t* listed = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &listed, queue_name.c_str(), 0, CUPS_WHICHJOBS_ALL);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(listed[0].title, "Boru Receipt");
  EXPECT_STREQ(listed[0].format, CUPS_FORMAT_RAW);
  cupsFreeJobs(count, listed);
}

TEST_F(CupsPrinters, EmptyDataMakesOneJobWithoutBytes) {
  ASSERT_TRUE(boru::spool_raw_document(queue_name, Bytes{}).has_value());
  const Bytes marker{0x42};
  ASSERT_TRUE(boru::spool_raw_document(queue_name, marker).has_value());

  // The queue prints in order: once the second job's byte arrives, the first sent nothing.
  const auto job = listener_->wait_for_job(0, delivery_timeout);
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(*job, marker);

  cups_job_t* listed = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &listed, queue_name.c_str(), 0, CUPS_WHICHJOBS_ALL);
  EXPECT_EQ(count, 2);
  cupsFreeJobs(count, listed);
}

TEST_F(CupsPrinters, AServerSlowToAnswerWithinTheBoundPrintsTheJobOnce) {
  const Bytes data(4096, 0x5A);
  for (const auto& [operations, what] : {std::pair(document_end, "document's end"), std::pair(release, "release")}) {
    for (const auto hold : {1500ms, 5000ms}) {
      SCOPED_TRACE(std::string(what) + " answered after " + std::to_string(hold.count()) + " ms");
      auto relay = HeldAnswerRelay::start(server_->socket_path(), hold_answer(operations, hold));
      ASSERT_TRUE(relay.has_value()) << relay.error();
      boru::testing::use_print_server((*relay)->socket_path());
      const std::size_t before = listener_->job_count();
      const auto start = Clock::now();
      const auto result = boru::spool_raw_document(queue_name, data);
      ASSERT_TRUE(result.has_value()) << result.error().text();
      EXPECT_GE(Clock::now() - start, hold);  // the answer was held indeed

      const auto job = listener_->wait_for_job(before, delivery_timeout);
      ASSERT_TRUE(job.has_value());
      EXPECT_TRUE(*job == data);
      EXPECT_FALSE(listener_->wait_for_job(before + 1, 1s).has_value());
    }
  }
}

TEST_F(CupsPrinters, AServerThatConfirmsADocumentPastTheBoundFailsItAndTheJobDoesNotPrint) {
  constexpr auto bound = 2s;
  constexpr auto hold = 4s;
  const ScopedJobBound scoped_bound(bound);
  auto relay = HeldAnswerRelay::start(server_->socket_path(), hold_answer(document_end, hold));
  ASSERT_TRUE(relay.has_value()) << relay.error();
  boru::testing::use_print_server((*relay)->socket_path());
  const auto start = Clock::now();
  const auto result = boru::spool_raw_document(queue_name, Bytes(4096, 0x5A));
  const auto took = Clock::now() - start;
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), unavailable_text);
  EXPECT_GE(took, bound);
  EXPECT_LT(took, bound + 2s);

  // The server had the whole document before its answer was held; once that answer has come and
  // gone, nothing of the failed job has printed, and the server shows it cancelled.
  EXPECT_FALSE(listener_->wait_for_job(0, hold + 2s).has_value());
  EXPECT_EQ(state_of_only_job(*server_), IPP_JSTATE_CANCELED);
}

TEST_F(CupsPrinters, AReleaseAnsweredPastTheBoundAnswersWhatTheServerDidWithTheJob) {
  constexpr auto bound = 2s;
  const ScopedJobBound scoped_bound(bound);
  const Bytes data(4096, 0x5A);
  {
    SCOPED_TRACE("released, its answer late");
    auto relay = HeldAnswerRelay::start(server_->socket_path(), hold_answer(release, 4s));
    ASSERT_TRUE(relay.has_value()) << relay.error();
    boru::testing::use_print_server((*relay)->socket_path());
    const auto result = boru::spool_raw_document(queue_name, data);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    const auto job = listener_->wait_for_job(0, delivery_timeout);
    ASSERT_TRUE(job.has_value());
    EXPECT_TRUE(*job == data);
  }
  {
    SCOPED_TRACE("the release lost on its way");
    auto relay = HeldAnswerRelay::start(server_->socket_path(), lose_request(release));
    ASSERT_TRUE(relay.has_value()) << relay.error();
    boru::testing::use_print_server((*relay)->socket_path());
    const auto start = Clock::now();
    const auto result = boru::spool_raw_document(queue_name, data);
    EXPECT_LT(Clock::now() - start, bound + 3s);  // libcups may wait 1 s for a go-ahead first
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), unavailable_text);
    EXPECT_FALSE(listener_->wait_for_job(1, 3s).has_value());
  }
  EXPECT_EQ(job_states(*server_), (std::vector{IPP_JSTATE_COMPLETED, IPP_JSTATE_CANCELED}));
}

TEST_F(CupsPrinters, AQueueThatWantsAPasswordIsRefusedWithoutAsking) {
  const std::string queue = "boru_locked";
  ASSERT_TRUE(server_->add_raw_queue(queue, listener_->port(),
                                     {std::string("printer-op-policy=") + boru::testing::password_policy}));
  // Over the loopback port the server cannot know the user without a password.
  boru::testing::use_print_server(server_->tcp_address());
  const auto run = run_on_a_terminal(
      [&] {
        const auto result = boru::spool_raw_document(queue, Bytes{0x42});
        return result ? std::string("success") : result.error().text();
      },
      15s);
  ASSERT_TRUE(run.result.has_value()) << "no answer; the terminal shows: " << run.terminal;
  EXPECT_EQ(*run.result, "Access is denied. (0x80070005)");
  EXPECT_EQ(run.terminal, "");
  EXPECT_FALSE(listener_->wait_for_job(0, 1s).has_value());

  // The listing asks nothing of the user either.
  const auto list = boru::enumerate_printers();
  ASSERT_TRUE(list.has_value()) << list.error().text();
  EXPECT_EQ(list->size(), 3u);
}

TEST_F(CupsPrinters, AQueueThatHoldsNewJobsKeepsOursHeld) {
  // A time of day twelve hours ahead, as the server reads it (UTC).
  const std::time_t later = std::time(nullptr) + 12 * 3600;
  std::tm utc{};
  gmtime_r(&later, &utc);
  char until[6];
  std::strftime(until, sizeof until, "%H:%M", &utc);
  const ScopedJobBound scoped_bound(2s);
  for (const auto& [queue, rule] : {std::pair<std::string, std::string>("boru_held", "indefinite"),
                                    std::pair<std::string, std::string>("boru_until", until)}) {
    SCOPED_TRACE(rule);
    ASSERT_TRUE(server_->add_raw_queue(queue, listener_->port(), {"job-hold-until-default=" + rule}));
    server_->use_in_this_process();
    for (const auto marker : {0x41, 0x42}) {
      const auto result = boru::spool_raw_document(queue, Bytes{static_cast<std::uint8_t>(marker)});
      ASSERT_TRUE(result.has_value()) << result.error().text();
    }
    // Released into the queue's hold, a job shows as one never released: with the release's
    // answer late, it is cancelled and the call fails.
    auto relay = HeldAnswerRelay::start(server_->socket_path(), hold_answer(release, 4s));
    ASSERT_TRUE(relay.has_value()) << relay.error();
    boru::testing::use_print_server((*relay)->socket_path());
    EXPECT_FALSE(boru::spool_raw_document(queue, Bytes{0x43}).has_value());
    EXPECT_EQ(job_states(*server_, queue), (std::vector{IPP_JSTATE_HELD, IPP_JSTATE_HELD, IPP_JSTATE_CANCELED}));
  }
  EXPECT_FALSE(listener_->wait_for_job(0, 1s).has_value());
}

TEST_F(CupsPrinters, AnUnknownNameFailsWithTheInvalidPrinterNameText) {
  const auto result = boru::spool_raw_document("no_such_queue", Bytes{1});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "The printer name is invalid. (0x80070709)");
}

// Times `call`, which is to fail as an unavailable spooler.
std::chrono::nanoseconds time_unavailable_failure(const std::function<bool()>& call) {
  const auto start = Clock::now();
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(call());
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
  return Clock::now() - start;
}

}  // namespace

// The spooler layer itself, for what the device code never asks of it.
class CupsSpoolerCalls : public CupsPrinters {
 protected:
  HANDLE open_queue() {
    auto name = win32::utf8_to_utf16(queue_name).value();
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    return printer;
  }
  static DWORD start_doc(HANDLE printer, const char16_t* data_type) {
    WCHAR doc_name[] = TEXT("Boru Receipt");
    WString type = data_type;
    DOC_INFO_1W info{doc_name, nullptr, type.data()};
    return StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
  }
  // A printer with a raw document begun and some bytes written.
  HANDLE open_written_document() {
    HANDLE printer = open_queue();
    EXPECT_NE(start_doc(printer, u"RAW"), 0u);
    Bytes data(1 << 10, 0x55);
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(printer, data.data(), static_cast<DWORD>(data.size()), &written));
    return printer;
  }
};

TEST_F(CupsSpoolerCalls, OnlyTheRawDataTypeIsAccepted) {
  HANDLE printer = open_queue();
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(start_doc(printer, u"TEXT"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATATYPE);
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(CupsSpoolerCalls, WritingOutsideAJobFails) {
  HANDLE printer = open_queue();
  std::uint8_t byte = 0x42;
  DWORD written = 0;
  EXPECT_FALSE(WritePrinter(printer, &byte, 1, &written));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(CupsSpoolerCalls, AWriteToAServerThatIsGoneFailsAsAnUnavailableSpooler) {
  HANDLE printer = open_queue();
  ASSERT_NE(start_doc(printer, u"RAW"), 0u);
  server_.reset();
  Bytes data(1 << 16, 0x55);
  DWORD written = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WritePrinter(printer, data.data(), static_cast<DWORD>(data.size()), &written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(boru::WindowsError::from_last_error().text(), "The RPC server is unavailable. (0x800706BA)");
  EndDocPrinter(printer);
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(CupsSpoolerCalls, AServerGoneBeforeTheEndOfTheDocumentFailsItsEnd) {
  HANDLE printer = open_written_document();
  server_.reset();
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(EndDocPrinter(printer));
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(CupsSpoolerCalls, AServerThatStopsAnsweringBeforeTheJobIsCreatedFailsItWithinTheBound) {
  constexpr auto bound = 1s;
  const ScopedJobBound scoped_bound(bound);
  HANDLE printer = open_queue();
  server_->pause();
  EXPECT_LT(time_unavailable_failure([&] { return start_doc(printer, u"RAW") != 0; }), bound + 2s);
  server_->resume();
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(CupsSpoolerCalls, AServerThatStopsAnsweringMidJobFailsWithinTheBound) {
  constexpr auto bound = 1s;
  const ScopedJobBound scoped_bound(bound);
  HANDLE printer = open_written_document();
  server_->pause();
  EXPECT_LT(time_unavailable_failure([&] { return EndDocPrinter(printer) != FALSE; }), bound + 2s);
  server_->resume();
  EXPECT_TRUE(ClosePrinter(printer));

  // The whole document waited in the server's socket while it was stopped: the job failed, so
  // nothing of it prints once the server runs again.
  EXPECT_FALSE(listener_->wait_for_job(0, 3s).has_value());
  EXPECT_EQ(state_of_only_job(*server_), IPP_JSTATE_CANCELED);
}

TEST_F(CupsSpoolerCalls, AServerThatStopsReadingMidDocumentFailsTheWriteWithinTheBoundAndTheEndAtOnce) {
  constexpr auto bound = 1s;
  const ScopedJobBound scoped_bound(bound);
  HANDLE printer = open_written_document();
  server_->pause();
  Bytes data(4 << 20, 0x55);  // far more than the socket holds
  DWORD written = 0;
  const auto took = time_unavailable_failure(
      [&] { return WritePrinter(printer, data.data(), static_cast<DWORD>(data.size()), &written) != FALSE; });
  EXPECT_GE(took, bound);
  EXPECT_LT(took, 2 * bound);  // one bound after the socket filled, not two

  // The connection that gave up is not waited on a second time.
  EXPECT_LT(time_unavailable_failure([&] { return EndDocPrinter(printer) != FALSE; }), bound);
  server_->resume();
  EXPECT_TRUE(ClosePrinter(printer));
  EXPECT_FALSE(listener_->wait_for_job(0, 3s).has_value());
  EXPECT_EQ(state_of_only_job(*server_), IPP_JSTATE_CANCELED);
}

TEST_F(CupsSpoolerCalls, AFailedJobIsCancelledOnAConnectionOfItsOwnWithTheShortBound) {
  // The job's connection waits up to the job bound; a cancel on it would hold the till as long
  // when the server is slow to answer.
  constexpr auto job_bound = 4s;
  const ScopedJobBound scoped_bound(job_bound);
  auto relay =
      HeldAnswerRelay::start(server_->socket_path(), hold_answer({IPP_OP_SEND_DOCUMENT, IPP_OP_CANCEL_JOB}, 6s));
  ASSERT_TRUE(relay.has_value()) << relay.error();
  boru::testing::use_print_server((*relay)->socket_path());
  HANDLE printer = open_written_document();
  EXPECT_FALSE(EndDocPrinter(printer));
  const auto start = Clock::now();
  EXPECT_TRUE(ClosePrinter(printer));
  EXPECT_LT(Clock::now() - start, job_bound - 1s);
  EXPECT_EQ(state_of_only_job(*server_), IPP_JSTATE_CANCELED);  // only its answer was late
}

TEST_F(CupsSpoolerCalls, AFailedJobThatCouldNotBeCancelledIsCancelledBeforeTheNextJob) {
  constexpr auto bound = 1s;
  const ScopedJobBound scoped_bound(bound);
  auto relay = HeldAnswerRelay::start(server_->socket_path(), hold_answer(document_end, 3s));
  ASSERT_TRUE(relay.has_value()) << relay.error();
  boru::testing::use_print_server((*relay)->socket_path());
  HANDLE printer = open_written_document();
  (*relay)->refuse_connections(true);  // the server restarts: the cancel cannot reach it
  EXPECT_FALSE(EndDocPrinter(printer));
  EXPECT_TRUE(ClosePrinter(printer));
  (*relay)->refuse_connections(false);
  (*relay)->set_rule(std::nullopt);
  EXPECT_EQ(job_states(*server_), std::vector{IPP_JSTATE_HELD});

  boru::testing::use_print_server((*relay)->socket_path());
  const Bytes marker{0x42};
  const auto result = boru::spool_raw_document(queue_name, marker);
  ASSERT_TRUE(result.has_value()) << result.error().text();
  const auto job = listener_->wait_for_job(0, delivery_timeout);
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(*job, marker);
  EXPECT_FALSE(listener_->wait_for_job(1, 2s).has_value());
  EXPECT_EQ(job_states(*server_), (std::vector{IPP_JSTATE_CANCELED, IPP_JSTATE_COMPLETED}));
}

TEST_F(CupsSpoolerCalls, EnumPrintersAnswersInTheTwoCallSizeProtocol) {
  constexpr DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0;
  DWORD returned = 0;
  EXPECT_FALSE(EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  const DWORD expected =
      2 * sizeof(PRINTER_INFO_4W) + static_cast<DWORD>((queue_name.size() + second_queue.size() + 2) * sizeof(WCHAR));
  ASSERT_EQ(needed, expected);

  std::vector<PRINTER_INFO_4W> storage(needed / sizeof(PRINTER_INFO_4W) + 1);
  auto* buffer = reinterpret_cast<LPBYTE>(storage.data());
  EXPECT_FALSE(EnumPrintersW(flags, nullptr, 4, buffer, needed - 1, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(returned, 0u);

  ASSERT_TRUE(EnumPrintersW(flags, nullptr, 4, buffer, needed, &needed, &returned));
  ASSERT_EQ(returned, 2u);
  for (const auto& entry : std::span(storage.data(), returned)) {
    const auto* name = reinterpret_cast<const BYTE*>(entry.pPrinterName);
    EXPECT_GE(name, buffer + 2 * sizeof(PRINTER_INFO_4W));  // the strings follow the entries
    EXPECT_LT(name, buffer + needed);
    EXPECT_EQ(entry.pServerName, nullptr);
  }
  EXPECT_EQ(WString(storage[0].pPrinterName), win32::utf8_to_utf16(second_queue));
  EXPECT_EQ(WString(storage[1].pPrinterName), win32::utf8_to_utf16(queue_name));
}
