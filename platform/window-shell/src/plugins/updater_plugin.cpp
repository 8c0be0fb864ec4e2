#include <webshell/plugins.h>

#include "command_table.h"

namespace webshell {
namespace {

constexpr std::string_view no_endpoints = "the updater has no update endpoints configured";

PluginCommand refuse() {
  return [](const CommandInvocation&, Application&) -> std::expected<Json, std::string> {
    return std::unexpected(std::string(no_endpoints));
  };
}

// This build carries no update transport: it takes only settings without endpoints, so it never
// sends a request.
class UpdaterPlugin final : public CommandTablePlugin {
 public:
  UpdaterPlugin()
      : CommandTablePlugin(
            "updater",
            {{"check", refuse()}, {"download", refuse()}, {"download_and_install", refuse()}, {"install", refuse()}}) {}

  std::expected<void, std::string> setup(const Json& settings) override {
    if (settings.is_null()) return {};
    if (!settings.is_object()) return std::unexpected("updater settings must be an object");
    const auto endpoints = settings.value("endpoints", Json::array());
    if (!endpoints.is_array()) return std::unexpected("updater settings: \"endpoints\" must be an array");
    if (!endpoints.empty())
      return std::unexpected("updater settings: update endpoints are not supported by this build");
    if (!settings.value("pubkey", Json("")).is_string())
      return std::unexpected("updater settings: \"pubkey\" must be a string");
    return {};
  }
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace webshell
