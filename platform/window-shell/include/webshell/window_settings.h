/*
 * Plain aggregates whose member initializers are the defaults: with nothing set, a window is
 * labelled "main", is 800 by 600, opens the app page "index.html", and is visible, resizable and
 * decorated. An optional member holds a setting that has no default, so an absent value stays
 * distinct from any value that was set. Each struct compares with a defaulted ==, member by
 * member.
 */
#pragma once
// The settings of one window, under the window shell's keys and with its defaults.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <webshell/command.h>

namespace webshell {

// A window's start page: a path among the application's own pages, or an address.
struct StartPage {
  enum class Kind : std::uint8_t { AppPage, External };
  Kind kind = Kind::AppPage;
  // Together with the AppPage kind above, the default start page is the application's own
  // index.html.
  std::string value = "index.html";

  bool operator==(const StartPage&) const = default;
};

enum class Theme : std::uint8_t { Light, Dark };
enum class TitleBarStyle : std::uint8_t { Visible, Transparent, Overlay };
enum class ScrollBarStyle : std::uint8_t { Default, FluentOverlay };

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// Sizes and positions are logical pixels; numbers are 64-bit floating point.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  StartPage url;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  // An unset x or y means no position was given for that axis; the two are separate, so one may be
  // set without the other.
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  bool preventOverflow = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "webshell";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  bool noRedirectionBitmap = false;
  std::optional<Theme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<LogicalPosition> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<Json> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<std::array<std::uint8_t, 4>> backgroundColor;  // red, green, blue, alpha
  bool backgroundThrottling = false;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::filesystem::path> dataDirectory;
  // Exactly 16 bytes when present, since the array type admits no other length.
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
  bool limitNavigationsToAppBoundDomains = false;
  std::optional<std::string> activityName;
  std::optional<std::string> createdByActivityName;
  std::optional<std::string> requestedBySceneIdentifier;
  bool generalAutofillEnabled = true;

  // Compares every member exactly: doubles by value, so a NaN size makes the settings unequal even
  // to themselves, and optionals by presence first, then by value.
  bool operator==(const WindowSettings&) const = default;
};

}  // namespace webshell
