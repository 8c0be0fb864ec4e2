// The device code's call order, arguments and failure handling, against the scriptable double.

#include "printing/printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <win32/fake.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using win32::WString;
namespace fake = win32::fake;

const WString kitchen = u"Kitchen";
const WString server_printer = u"\\\\till-server\\Front desk";

// Seven bytes that include an escape byte, a NUL and 0xFF, so the tests can check that raw data
// reaches the spooler untouched; with a limit of 3 bytes a write, the length of 7 gives writes at
// offsets 0, 3 and 6.
std::vector<std::uint8_t> receipt_bytes() { return {0x1B, 0x40, 'H', 'i', 0x00, 0xFF, 0x0A}; }

// Serialises every entry into one JSON array, so a test compares the whole text, escaping and
// order included, in a single check.
std::string json_of(const std::vector<boru::PrinterInfo>& list) {
  webshell::Json array = webshell::Json::array();
  for (const auto& info : list) boru::serialize_printer_info(info, array);
  return array.dump();
}

// Both EnumPrintersW calls, the size query and the fill, must ask for local printers and
// connections at level 4, with no server name.
void expect_enum_call(const fake::Call& call) {
  EXPECT_EQ(call.function, "EnumPrintersW");
  EXPECT_EQ(call.flags, PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS);
  EXPECT_EQ(call.level, 4u);
  EXPECT_TRUE(call.null_pointer);  // no server name
}

// ---- enumerate_printers ----

TEST(EnumeratePrinters, NoPrintersGiveAnEmptyList) {
  // With no printers the fake still sees two calls: the query reports that nothing is needed, and
  // the fill is made anyway.
  fake::reset();
  const auto list = boru::enumerate_printers();
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(json_of(*list), "[]");

  // The query passes a null buffer of size 0 with needed and returned set to 0 beforehand; the
  // fill is given the size the query reported, here 0.
  const auto& calls = fake::calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) expect_enum_call(call);
  EXPECT_TRUE(calls[0].null_buffer);
  EXPECT_EQ(calls[0].size, 0u);
  EXPECT_EQ(calls[0].needed_in, 0u);
  EXPECT_EQ(calls[0].returned_in, 0u);
  EXPECT_EQ(calls[1].size, 0u);
}

TEST(EnumeratePrinters, ListsEveryPrinterInTheSpoolersOrder) {
  // The names include a UNC-style path, whose backslashes must be escaped in the JSON, and a
  // non-Latin name that exercises the UTF-16 to UTF-8 conversion.
  fake::reset({server_printer, kitchen, u"\u0686\u0627\u067E\u06AF\u0631"});
  const auto list = boru::enumerate_printers();
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(json_of(*list),
            R"([{"name":"\\\\till-server\\Front desk","kind":"usb","address":"\\\\till-server\\Front desk"},)"
            R"({"name":"Kitchen","kind":"usb","address":"Kitchen"},)"
            "{\"name\":\"\u0686\u0627\u067E\u06AF\u0631\",\"kind\":\"usb\","
            "\"address\":\"\u0686\u0627\u067E\u06AF\u0631\"}]");

  const auto& calls = fake::calls();
  ASSERT_EQ(calls.size(), 2u);
  expect_enum_call(calls[1]);
  EXPECT_FALSE(calls[1].null_buffer);
  // The size is three entries plus each name's characters and one terminator per name: the last
  // name has 5 characters, and 3 terminators are added.
  const std::size_t needed =
      3 * sizeof(PRINTER_INFO_4W) + (server_printer.size() + kitchen.size() + 5 + 3) * sizeof(WCHAR);
  EXPECT_EQ(calls[1].size, needed);  // exactly the size the query gave
}

TEST(EnumeratePrinters, ANameThatIsNotUtf16GivesAnEmptyNameAndAddress) {
  // A high surrogate with no low one after it, and a lone low surrogate: each of these names
  // becomes empty, while the valid name keeps its place and the call still succeeds.
  fake::reset({WString{u'P', 0xD800, u'1'}, kitchen, WString{0xDC00}});
  const auto list = boru::enumerate_printers();
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(json_of(*list),
            R"([{"name":"","kind":"usb","address":""},)"
            R"({"name":"Kitchen","kind":"usb","address":"Kitchen"},)"
            R"({"name":"","kind":"usb","address":""}])");
}

// One row of the table: the printers the fake holds, which of the two calls fails, the last error
// it sets, and the code that is expected.
struct EnumFailure {
  const char* what;
  std::vector<WString> printers;
  int failing_call;  // 1: the size query, 2: the fill
  DWORD last_error;
  std::optional<std::uint32_t> code;  // nullopt: success
};

TEST(EnumeratePrinters, FailureTable) {
  const EnumFailure cases[] = {
      {"size query fails, no printers", {}, 1, RPC_S_SERVER_UNAVAILABLE, std::nullopt},
      // With no size the fill's empty buffer is short: its error, not the query's, is answered.
      {"size query fails, printers", {kitchen}, 1, RPC_S_SERVER_UNAVAILABLE, 0x8007007A},
      {"fill fails", {kitchen}, 2, ERROR_ACCESS_DENIED, 0x80070005},
      {"printer added between the calls", {kitchen}, 2, ERROR_INSUFFICIENT_BUFFER, 0x8007007A},
      {"fill fails with no last error", {kitchen}, 2, 0, 0},
  };
  // Each row resets the fake and fails only the numbered call, so the other call behaves normally.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset(c.printers);
    fake::fail("EnumPrintersW", c.last_error, c.failing_call);
    const auto list = boru::enumerate_printers();
    EXPECT_EQ(fake::calls().size(), 2u);  // never a retry
    // In the first row the failed query leaves the size at 0, and the fill with an empty buffer
    // succeeds because there is nothing to return, so the result is an empty list rather than an
    // error.
    if (c.code) {
      ASSERT_FALSE(list.has_value());
      EXPECT_EQ(list.error().code, *c.code);
    } else {
      EXPECT_TRUE(list.has_value());
    }
  }
}

// ---- spool_raw_document ----

const std::vector<std::string> all_spool_calls = {"OpenPrinterW", "StartDocPrinterW", "StartPagePrinter",
                                                  "WritePrinter", "EndPagePrinter",   "EndDocPrinter",
                                                  "ClosePrinter"};

// The empty data goes through all seven calls as well, so an empty document still becomes one job.
TEST(SpoolRawDocument, MakesOneRawJobNamedBoruReceiptWithAllOfTheData) {
  const std::vector<std::uint8_t> empty;
  const std::vector<std::uint8_t> receipt = receipt_bytes();
  for (const auto* data : {&receipt, &empty}) {
    fake::reset({kitchen});
    ASSERT_TRUE(boru::spool_raw_document("Kitchen", *data).has_value());
    ASSERT_EQ(fake::call_names(), all_spool_calls);

    const auto& calls = fake::calls();
    EXPECT_EQ(calls[0].printer_name, kitchen);
    EXPECT_TRUE(calls[0].null_pointer);  // no defaults
    // The handle is read from the StartDocPrinterW call, because the OpenPrinterW record holds the
    // name; every later call must pass the same handle.
    const HANDLE printer = calls[1].printer;
    EXPECT_NE(printer, nullptr);
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].printer, printer);

    EXPECT_EQ(calls[1].level, 1u);
    EXPECT_EQ(calls[1].doc_name, WString(u"Boru Receipt"));
    EXPECT_EQ(calls[1].output_file, std::nullopt);
    EXPECT_EQ(calls[1].data_type, WString(u"RAW"));

    EXPECT_EQ(calls[3].data, static_cast<const void*>(data->data()));  // one write, no copy
    EXPECT_EQ(calls[3].size, data->size());
    // The written count is zeroed before the call.
    EXPECT_EQ(calls[3].written_in, 0u);
  }
}

// An empty name is not refused early: it reaches OpenPrinterW as an empty wide string, the fake
// fails that open, and no other call is made.
TEST(SpoolRawDocument, AnEmptyNameIsPassedAsAnEmptyString) {
  fake::reset({kitchen});
  const auto result = boru::spool_raw_document("", receipt_bytes());
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(fake::calls().size(), 1u);
  EXPECT_EQ(fake::calls()[0].printer_name, WString());
}

// The fake knows only "Kitchen", so "Bar" fails at the open and nothing else is called.
TEST(SpoolRawDocument, AnUnknownNameFailsAtOpenWithItsText) {
  fake::reset({kitchen});
  const auto result = boru::spool_raw_document("Bar", receipt_bytes());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "The printer name is invalid. (0x80070709)");
  EXPECT_THAT(fake::call_names(), ElementsAre("OpenPrinterW"));
}

struct SpoolFailure {
  const char* what;
  std::vector<std::pair<std::string, DWORD>> failures;
  std::vector<std::string> calls;
  std::optional<std::uint32_t> code;  // nullopt: success
};

TEST(SpoolRawDocument, FailureTable) {
  // The rows show that the first failure's code is the one answered. A failed start of the
  // document skips straight to the close. A failed write still runs the page end, the document end
  // and the close, and their errors do not replace the write's. Failures of the page calls or of
  // the close alone still succeed. A last error of 0 gives code 0.
  const SpoolFailure cases[] = {
      {"open fails", {{"OpenPrinterW", ERROR_ACCESS_DENIED}}, {"OpenPrinterW"}, 0x80070005},
      {"start of the document fails, then the close",
       {{"StartDocPrinterW", ERROR_INVALID_DATATYPE}, {"ClosePrinter", ERROR_INVALID_HANDLE}},
       {"OpenPrinterW", "StartDocPrinterW", "ClosePrinter"},
       0x8007070C},
      {"write fails, and every call after it",
       {{"WritePrinter", ERROR_GEN_FAILURE},
        {"EndPagePrinter", ERROR_INVALID_HANDLE},
        {"EndDocPrinter", ERROR_NOT_READY},
        {"ClosePrinter", ERROR_ACCESS_DENIED}},
       all_spool_calls,
       0x8007001F},
      {"write fails with no last error", {{"WritePrinter", 0}}, all_spool_calls, 0},
      {"page calls fail",
       {{"StartPagePrinter", ERROR_GEN_FAILURE}, {"EndPagePrinter", ERROR_GEN_FAILURE}},
       all_spool_calls,
       std::nullopt},
      // The spooler refuses the document at its end: nothing is printed.
      {"end of the document fails", {{"EndDocPrinter", ERROR_BROKEN_PIPE}}, all_spool_calls, 0x8007006D},
      {"end of the document fails, then the close",
       {{"EndDocPrinter", RPC_S_SERVER_UNAVAILABLE}, {"ClosePrinter", ERROR_INVALID_HANDLE}},
       all_spool_calls,
       0x800706BA},
      {"write and end of the document fail",
       {{"WritePrinter", ERROR_NOT_READY}, {"EndDocPrinter", ERROR_BROKEN_PIPE}},
       all_spool_calls,
       0x80070015},
      {"close fails", {{"ClosePrinter", ERROR_INVALID_HANDLE}}, all_spool_calls, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset({kitchen});
    for (const auto& [function, last_error] : c.failures) fake::fail(function, last_error);
    const auto result = boru::spool_raw_document("Kitchen", receipt_bytes());
    EXPECT_EQ(fake::call_names(), c.calls);
    if (c.code) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().code, *c.code);
    } else {
      EXPECT_TRUE(result.has_value());
    }
  }
}

TEST(SpoolRawDocument, ShortWritesAreFollowedByTheRest) {
  struct ShortWrite {
    const char* what;
    DWORD limit;
    std::vector<std::size_t> offsets;  // where each WritePrinter call begins in the data
    std::optional<std::string> error;  // nullopt: success
  };
  // With a limit of 3 on 7 bytes, the writes accept 3, 3 and then 1 byte. With a limit of 0, the
  // first write accepts nothing and the loop stops with an error instead of retrying forever.
  const ShortWrite cases[] = {
      {"three bytes a call", 3, {0, 3, 6}, std::nullopt},
      {"a write that accepts nothing", 0, {0}, "The system cannot write to the specified device. (0x8007001D)"},
  };
  const auto data = receipt_bytes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset({kitchen});
    fake::limit_printer_writes(c.limit);
    const auto result = boru::spool_raw_document("Kitchen", data);
    if (c.error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().text(), *c.error);
    } else {
      EXPECT_TRUE(result.has_value()) << result.error().text();
    }
    std::vector<std::size_t> offsets;
    for (const auto& call : fake::calls()) {
      if (call.function != "WritePrinter") continue;
      // The offset of each write comes from the pointer that call passed, measured from the start
      // of the data.
      const auto offset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(call.data) - data.data());
      offsets.push_back(offset);
      EXPECT_EQ(call.size, data.size() - offset);  // always the whole rest
    }
    EXPECT_EQ(offsets, c.offsets);
    // The job is ended and the printer closed all the same.
    const auto names = fake::call_names();
    // The size check keeps the slice of the last three names inside the vector.
    ASSERT_GE(names.size(), 3u);
    EXPECT_THAT(std::vector(names.end() - 3, names.end()),
                ElementsAre("EndPagePrinter", "EndDocPrinter", "ClosePrinter"));
  }
}

// The write fails with a last error of 0, and the result is still a failure, whose text is the
// message for code zero.
TEST(SpoolRawDocument, AFailureWithNoLastErrorHasTheTextOfCodeZero) {
  fake::reset({kitchen});
  fake::fail("WritePrinter", 0);
  const auto result = boru::spool_raw_document("Kitchen", receipt_bytes());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "The operation completed successfully. (0x00000000)");
}

TEST(SpoolRawDocument, DataOf4GiBOrMoreIsRefusedBeforeAnySpoolerCall) {
  // A reserved, never touched mapping: a real range of that length at no memory cost.
  constexpr std::size_t four_gib = std::size_t{1} << 32;
  void* mapping = mmap(nullptr, four_gib, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  fake::reset({kitchen});
  // The span is 2^32 bytes, one more than a DWORD can hold, so it must be refused before
  // OpenPrinterW is ever called.
  const auto result =
      boru::spool_raw_document("Kitchen", std::span(static_cast<const std::uint8_t*>(mapping), four_gib));
  // The range is unmapped before the assertions, so a failing check does not leave 4 GiB of
  // address space reserved.
  munmap(mapping, four_gib);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "Arithmetic result exceeded 32 bits. (0x80070216)");
  EXPECT_TRUE(fake::calls().empty());
}

TEST(SpoolRawDocument, ANameThatIsNotUtf8IsRefusedBeforeAnySpoolerCall) {
  fake::reset({kitchen});
  // 0xFF never appears in valid UTF-8, so the name fails conversion and no spooler call is made.
  const auto result = boru::spool_raw_document("Kitchen\xFF", receipt_bytes());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, 0x80070459u);
  EXPECT_TRUE(fake::calls().empty());
}

TEST(SpoolRawDocument, ANameWithANulIsRefusedRatherThanCutShort) {
  fake::reset({kitchen});
  using namespace std::string_view_literals;
  // The string_view carries the NUL and the text after it; cut at the NUL, the name would be
  // "Kitchen", which the fake knows, so the test shows it is refused rather than opening the wrong
  // printer.
  const auto result = boru::spool_raw_document("Kitchen\0Bar"sv, receipt_bytes());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "The printer name is invalid. (0x80070709)");
  EXPECT_TRUE(fake::calls().empty());
}

}  // namespace
