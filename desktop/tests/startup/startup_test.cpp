#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>

#include "support/gui_fixture.h"
#include "startup/startup.h"

namespace {

using boru::AssetBundle;
using boru::ContextThreadSettings;

std::expected<webshell::ShellContext, std::string> failing_body(AssetBundle) {
  return std::unexpected(std::string("\"1.0\" is not a semantic version"));
}

struct ThreadSeen {
  std::string name;
  std::size_t stack_size = 0;
};
ThreadSeen seen;

std::expected<webshell::ShellContext, std::string> observing_body(AssetBundle) {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  pthread_attr_getstacksize(&attributes, &seen.stack_size);
  pthread_attr_destroy(&attributes);
  seen.name = name;
  webshell::ShellContext context;
  context.config.identity.appName = "from the thread";
  return context;
}

TEST(ContextThread, RunsTheBodyOnANamedThreadWithAnEightMebibyteStack) {
  const auto settings = boru::context_thread_settings();
  EXPECT_EQ(settings.stack_size, 8'388'608u);
  const auto context = boru::build_context_on_thread(settings, AssetBundle{}, observing_body);
  EXPECT_EQ(context.config.identity.appName, "from the thread");
  EXPECT_EQ(seen.name, settings.name);
  EXPECT_GE(seen.stack_size, 8'388'608u);
}

TEST(ContextThreadDeathTest, AFailingBuilderEndsTheProcessWith101AndOneLine) {
  EXPECT_EXIT(boru::build_context_on_thread(boru::context_thread_settings(), AssetBundle{}, failing_body),
              testing::ExitedWithCode(101),
              "is not a semantic version\n(.|\n)*the generated shell context failed during its creation\n$");
}

TEST(ContextThreadDeathTest, AThreadThatCannotBeMadeEndsTheProcessWith101) {
  auto settings = boru::context_thread_settings();
  settings.stack_size = std::size_t{1} << 46;  // more than the address space grants
  EXPECT_EXIT(boru::build_context_on_thread(settings, AssetBundle{}, observing_body), testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: .+\\(error [0-9]+, E[A-Z]+\\)\n$");
}

TEST(Startup, WithoutADisplayEndsWith101AndTheShellsDiagnostic) {
  const auto home = std::filesystem::temp_directory_path() / ("boru-nodisplay-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  boru::gui::ChildProcess shell({BORU_SHELL_EXECUTABLE, "--ignored", "argument"},
                                {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string()}, home / "log");
  EXPECT_EQ(shell.wait(boru::gui::Seconds(60)), 101);
  EXPECT_TRUE(shell.output().starts_with("اجرای بورو ناموفق بود: ")) << shell.output();
  std::filesystem::remove_all(home);
}

}  // namespace
