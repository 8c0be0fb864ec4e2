#pragma once
// The host side of the page's command bridge: checks each call and hands it to a plug-in or to
// the application's command handler.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <webshell/application.h>
#include <webshell/assets.h>
#include <webshell/command.h>
#include <webshell/permissions.h>
#include <webshell/plugin.h>

namespace webshell {

// Local when `page_uri` is on the asset origin `assets`: its scheme and host are the origin's,
// compared without letter case (as the web view compares origins: "<scheme>://LOCALHOST" is the
// same origin as "<scheme>://localhost"), and it has no port, as the origin has none (another port
// is another origin). User info is no part of an origin and plays none.
CallOrigin call_origin(std::string_view page_uri, const AssetOrigin& assets);

class Bridge {
 public:
  Bridge(std::string invoke_key, std::span<const std::unique_ptr<Plugin>> plugins, CommandHandler& handler,
         Application& app);

  // One call of the page at `page_uri` in window `window_label`: the invoke key it carries and
  // its {"cmd", "args"} as JSON text. A call without the right key is dropped: `reply` is never
  // used. Every other call is answered through `reply`; a text that is not a call gets an error
  // that says why.
  // Plug-in calls, and application calls of remote pages (pages off the asset origin of `app`'s
  // configuration), go on only when the permissions of `app`'s context grant them.
  void dispatch(std::string_view invoke_key, std::string_view call_text, std::string_view page_uri,
                const std::string& window_label, CommandReply reply);

 private:
  void dispatch_plugin(std::string_view key, CommandInvocation invocation);

  std::string invoke_key_;
  std::span<const std::unique_ptr<Plugin>> plugins_;
  CommandHandler& handler_;
  Application& app_;
};

}  // namespace webshell
