/*
 * Creates the web context that the windows share. Its data and cache live in one profile directory
 * under the user's data directory. Its preferred languages come from the locale names GLib
 * reports, in GLib's order, with duplicates dropped.
 */
#include "web_context.h"

#include <algorithm>
#include <string>
#include <vector>

namespace webshell::gtk {
namespace {

// "fa_IR.UTF-8@x" -> "fa_IR"; the C and POSIX locales name no language.
std::vector<std::string> interface_languages() {
  std::vector<std::string> languages;
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    std::string language(*name);
    // The locale names "fa_IR.UTF-8" and "fa_IR" both reduce to "fa_IR", so the find below keeps
    // it only once.
    language = language.substr(0, language.find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX") continue;
    if (std::find(languages.begin(), languages.end(), language) == languages.end()) languages.push_back(language);
  }
  return languages;
}

}  // namespace

WebKitWebContext* make_web_context(std::string_view identifier) {
  // Data and cache share this one directory.
  const std::string profile = std::string(g_get_user_data_dir()) + "/" + std::string(identifier);
  auto* data = webkit_website_data_manager_new("base-data-directory", profile.c_str(), "base-cache-directory",
                                               profile.c_str(), nullptr);
  auto* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  const auto languages = interface_languages();
  if (!languages.empty()) {
    std::vector<const char*> names;
    for (const auto& language : languages) names.push_back(language.c_str());
    // WebKit takes a null-terminated array. When no language remains, WebKit's default languages
    // are left in place.
    names.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, names.data());
  }
  return context;
}

}  // namespace webshell::gtk
