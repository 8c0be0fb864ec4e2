/*
 * Starts the shell: registers two plugins and the command handler on the builder, builds the shell
 * context on a separate thread with a stack size of its own, waits for that thread by joining it,
 * and hands the context to the builder's run. The worker and the caller share one heap-held
 * ContextThread. The thread fills its context slot, and the join makes that write visible before
 * the caller reads it. Every failure ends through fail_startup.
 */
#include "startup/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <webshell/builder.h>
#include <webshell/plugins.h>

#include "commands/command_handler.h"
#include "assets/embedded_assets.h"
#include "shell_context.h"

namespace boru {
namespace {

[[noreturn]] void fail_startup(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  // _Exit skips atexit handlers and stdio flushing, so every stream is flushed first to keep the
  // message.
  std::fflush(nullptr);
  std::_Exit(startup_failure_status);
}

// The system error's message, code and symbolic name.
std::string system_error_text(int code) {
  // The name lookup can give null, which is then shown as unknown.
  const char* name = strerrorname_np(code);
  return std::string(std::strerror(code)) + " (error " + std::to_string(code) + ", " + (name ? name : "unknown") + ")";
}

struct ContextThread {
  ContextThreadSettings settings;
  AssetBundle bundle;
  ContextBody body;
  std::optional<webshell::ShellContext> context;
};

void* run_context_thread(void* data) {
  auto* thread = static_cast<ContextThread*>(data);
  // Copied into a std::string because the settings' string_view need not end in a null character,
  // and c_str needs one.
  const std::string name(thread->settings.name);
  pthread_setname_np(pthread_self(), name.c_str());
  auto context = thread->body(std::move(thread->bundle));
  if (context)
    thread->context = std::move(*context);
  else
    std::fprintf(stderr, "thread '%s' (%.*s) failed: %s\n", name.c_str(),
                 static_cast<int>(thread->settings.description.size()), thread->settings.description.data(),
                 context.error().c_str());
  return nullptr;
}

}  // namespace

void app_entry() { run_shell(); }

void run_shell() {
  webshell::Builder builder;
  builder.plugin(webshell::make_process_plugin());
  builder.plugin(webshell::make_updater_plugin());
  builder.command_handler(std::make_unique<CommandHandler>());
  const auto settings = context_thread_settings();
  auto context = build_context_on_thread(settings, embedded_asset_bundle(), &context_thread_body);
  if (auto ran = std::move(builder).run(std::move(context)); !ran)
    fail_startup("اجرای بورو ناموفق بود: " + ran.error());
}

std::expected<webshell::ShellContext, std::string> context_thread_body(AssetBundle bundle) {
  return build_shell_context(std::move(bundle));
}

ContextThreadSettings context_thread_settings() {
  // 8 * 1024 * 1024 = 8,388,608 bytes of stack for the thread that builds the context.
  return {.name = "shell-context", .description = "creates the generated shell context", .stack_size = 8 * 1024 * 1024};
}

webshell::ShellContext build_context_on_thread(const ContextThreadSettings& settings, AssetBundle bundle,
                                               ContextBody body) {
  // Held by unique_ptr in this frame, so the pointer given to the thread stays valid until after
  // the join.
  auto thread = std::make_unique<ContextThread>(ContextThread{settings, std::move(bundle), body, {}});
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, settings.stack_size);
  pthread_t handle{};
  const int created = pthread_create(&handle, &attributes, run_context_thread, thread.get());
  pthread_attr_destroy(&attributes);
  if (created != 0) fail_startup("unable to create thread with 8MiB stack: " + system_error_text(created));
  if (const int joined = pthread_join(handle, nullptr); joined != 0)
    fail_startup("failed to join on thread: " + std::string(std::strerror(joined)));
  // An empty slot means the body failed; the thread has already printed its error.
  if (!thread->context) fail_startup("the generated shell context failed during its creation");
  return std::move(*thread->context);
}

}  // namespace boru
