// The printers with no CUPS server to answer: the spooler is unavailable, at once, never a
// machine without printers.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "printing/printers.h"

namespace {

// Each test in this fixture runs with CUPS_SERVER pointing at a socket path that does not exist.
class WithoutServer : public ::testing::Test {
 protected:
  // Overwrite flag 1 replaces any CUPS_SERVER already in the environment.
  static void SetUpTestSuite() { setenv("CUPS_SERVER", "/nonexistent/boru/cupsd.sock", 1); }
};

const std::string unavailable_text = "The RPC server is unavailable. (0x800706BA)";

TEST_F(WithoutServer, PrintersCannotBeListed) {
  const auto start = std::chrono::steady_clock::now();
  const auto list = boru::enumerate_printers();
  // An unreachable spooler must fail within a second, not after a long connection wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // On an unexpected success the message reports how many printers were listed.
  ASSERT_FALSE(list.has_value()) << list->size() << " printers";
  EXPECT_EQ(list.error().text(), unavailable_text);
}

TEST_F(WithoutServer, NoPrinterCanBeOpened) {
  const auto start = std::chrono::steady_clock::now();
  // The failure must come from the spooler, before the printer name matters.
  const auto result = boru::spool_raw_document("Kitchen", std::vector<std::uint8_t>{1, 2});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), unavailable_text);
}

}  // namespace
