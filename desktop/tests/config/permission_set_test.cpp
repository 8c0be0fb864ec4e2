// The page's calls under this program's permission set, through the window shell's bridge.

#include <gtest/gtest.h>

#include "support/bridge_harness.h"
#include "permission_set.h"

namespace {

using boru::fakes::BridgeHarness;
using boru::fakes::local_page;
using webshell::Json;

// A page outside the shell's own asset origin; the cases below use it to show that the origin
// alone gets both plug-in and application commands refused.
constexpr std::string_view remote_page = "https://example.com/index.html";

// Builds the program's permission record; on failure it records a test failure with the error text
// and returns a default record, so the test goes on and reports its own mismatches.
webshell::PermissionRecord permission_record() {
  auto record = boru::make_permission_record();
  EXPECT_TRUE(record) << record.error();
  return record ? std::move(*record) : webshell::PermissionRecord{};
}

// The exact text the bridge answers for a refused key, for example refusal("echo") gives "Command
// echo not allowed by ACL".
std::string refusal(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

// One call made through the harness, as key, page origin and window label, with the ok flag and
// value the bridge must answer; for failures the value is the error text.
struct CallCase {
  std::string_view key;
  std::string_view page;
  std::string window;
  bool ok;
  Json value;
};

TEST(PermissionSet, PassesTheGrantedKeysFromTheMainWindowOfLocalPagesAndRefusesTheRest) {
  BridgeHarness harness(permission_record());
  // Key, window and origin are matched exactly: a changed letter case, a missing or extra command
  // segment, the labels "main2" or "Main", and a host that only begins with "localhost" are each
  // refused.
  const CallCase cases[] = {
      {"plugin:window|title", local_page, "main", true, "بورو کشتال"},
      {"plugin:window|is_maximized", local_page, "main", true, true},
      {"plugin:app|webshell_version", local_page, "main", true, "0.1.0"},
      {"plugin:webview|webview_size", local_page, "main", true, {{"width", 1366}, {"height", 820}}},
      {"plugin:process|restart", local_page, "main", true, nullptr},
      // Granted; the updater itself has nothing to ask.
      {"plugin:updater|check", local_page, "main", false, "the updater has no update endpoints configured"},
      // Granted, but no plug-in of this shell serves it.
      {"plugin:tray|new", local_page, "main", false, "Command new not found"},
      {"plugin:window|close", local_page, "main", false, refusal("plugin:window|close")},
      {"plugin:window|set_title", local_page, "main", false, refusal("plugin:window|set_title")},
      {"plugin:process|exit", local_page, "main", false, refusal("plugin:process|exit")},
      {"plugin:app|exit", local_page, "main", false, refusal("plugin:app|exit")},
      {"plugin:webview|print", local_page, "main", false, refusal("plugin:webview|print")},
      {"plugin:window|Title", local_page, "main", false, refusal("plugin:window|Title")},
      {"plugin:Window|title", local_page, "main", false, refusal("plugin:Window|title")},
      {"plugin:window", local_page, "main", false, refusal("plugin:window")},
      {"plugin:window|", local_page, "main", false, refusal("plugin:window|")},
      {"plugin:window|title|x", local_page, "main", false, refusal("plugin:window|title|x")},
      {"plugin:window|title", local_page, "main2", false, refusal("plugin:window|title")},
      {"plugin:window|title", local_page, "Main", false, refusal("plugin:window|title")},
      {"plugin:window|title", remote_page, "main", false, refusal("plugin:window|title")},
      {"plugin:window|title", "boru://localhost.example.com/", "main", false, refusal("plugin:window|title")},
      {"plugin:fs|read_file", local_page, "main", false, refusal("plugin:fs|read_file")},
      {"echo", local_page, "main", true, {{"a", 1}}},
      {"echo", local_page, "main2", true, {{"a", 1}}},  // the application's commands need no grant
      {"print_raw", local_page, "main", false, "Command print_raw not found"},
      {"echo", remote_page, "main", false, refusal("echo")},
      {"print_raw", remote_page, "main", false, refusal("print_raw")},
      // The channel fetch needs no grant, from any page; this shell streams nothing to fetch.
      {webshell::channel_fetch_command, remote_page, "main", false, "Command fetch not found"},
      {webshell::channel_fetch_command, local_page, "other", false, "Command fetch not found"},
  };
  // Every call passes {"a": 1} as its arguments, which is why echo answers with that same object.
  for (const auto& c : cases) {
    // The bridge must answer each call, so outcome.answered stays true even for refused keys.
    const auto outcome = harness.invoke(c.key, {{"a", 1}}, c.page, c.window);
    EXPECT_TRUE(outcome.answered) << c.key;
    EXPECT_EQ(outcome.ok, c.ok) << c.key << " from " << c.window << " at " << c.page;
    EXPECT_EQ(outcome.value, c.value) << c.key << " from " << c.window << " at " << c.page;
  }
  // Only the granted process restart reached the app; the refused exits left no exit status.
  EXPECT_TRUE(harness.app.restarted);
  EXPECT_FALSE(harness.app.exit_status);
  // Only application commands that passed the check reach the handler: echo from main and main2,
  // and print_raw from the local page, which the handler then answers as not found; the remote
  // page's calls stop before it.
  EXPECT_EQ(harness.handler.calls, (std::vector<std::string>{"echo", "echo", "print_raw"}));
}

// With checks_app_commands set, echo now needs a grant it lacks, while the granted plug-in command
// still answers and the handler is never reached.
TEST(PermissionSet, ChecksTheApplicationsCommandsTooWhenAskedTo) {
  auto record = permission_record();
  record.commands.checks_app_commands = true;
  BridgeHarness harness(std::move(record));
  EXPECT_EQ(harness.invoke("echo").value, refusal("echo"));
  EXPECT_EQ(harness.invoke("plugin:window|title").value, "بورو کشتال");
  EXPECT_TRUE(harness.handler.calls.empty());
}

}  // namespace
