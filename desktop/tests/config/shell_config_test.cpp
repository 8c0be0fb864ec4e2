/*
 * Pins the shell's fixed configuration: the main window's settings measured against the
 * WindowSettings defaults, the program's identity, asset origin, build folder and bundle icons,
 * and the updater as the only plug-in setting. It also checks the package description that is
 * built from a version string, including its refusal of a version with too few parts.
 */
#include <gtest/gtest.h>

#include <regex>

#include "shell_config.h"

namespace {

using webshell::Json;

// The window is expected to equal a default WindowSettings with exactly these seven fields set;
// the rest of the test pins the defaults it leaves untouched.
TEST(ShellConfig, MainWindowDiffersFromTheDefaultsInSevenKeys) {
  webshell::WindowSettings expected;
  expected.title = "بورو کشتال";
  expected.width = 1366;
  expected.height = 820;
  expected.minWidth = 1024;
  expected.minHeight = 640;
  expected.center = true;
  expected.maximized = true;
  EXPECT_EQ(boru::main_window_settings(), expected);

  // These are the defaults the main window inherits by not setting them, so a change in the
  // defaults shows up here and not as a silent change to the window.
  const webshell::WindowSettings defaults;
  EXPECT_EQ(defaults.label, "main");
  EXPECT_EQ(defaults.url, (webshell::StartPage{webshell::StartPage::Kind::AppPage, "index.html"}));
  EXPECT_TRUE(defaults.resizable && defaults.decorations && defaults.visible && defaults.focus);
  EXPECT_FALSE(defaults.incognito || defaults.zoomHotkeysEnabled || defaults.useHttpsScheme || defaults.fullscreen);
  EXPECT_FALSE(defaults.maxWidth || defaults.maxHeight || defaults.devtools || defaults.proxyUrl || defaults.userAgent);
}

TEST(ShellConfig, HoldsTheProgramsIdentityAndOneWindow) {
  const auto config = boru::make_shell_config();
  EXPECT_EQ(config.identity.appName, "BoruKeshtal");
  EXPECT_EQ(config.identity.exeName, "boru-keshtal");
  EXPECT_EQ(config.identity.version, "1.0.0");
  // Only the shape of the identifier is checked: three lowercase parts joined by dots.
  EXPECT_TRUE(std::regex_match(config.identity.identifier, std::regex("[a-z]+\\.[a-z]+\\.[a-z]+")));
  EXPECT_EQ(config.asset_origin.scheme, "boru");
  EXPECT_EQ(config.asset_origin.host, "localhost");
  ASSERT_EQ(config.windows.size(), 1u);
  EXPECT_EQ(config.windows.front(), boru::main_window_settings());
  EXPECT_FALSE(config.security.contentSecurityPolicy);
  EXPECT_EQ(config.build.webAssetDir, "../web-dist");
  EXPECT_EQ(
      config.bundle.icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"}));
}

TEST(ShellConfig, PluginSettingsHoldOnlyTheUpdaterWithNoEndpoints) {
  const auto config = boru::make_shell_config();
  ASSERT_EQ(config.plugins.size(), 1u);
  const auto& updater = config.plugins.at("updater");
  // The JSON is dumped in compact form with its keys in sorted order, which makes an exact string
  // comparison dependable.
  EXPECT_EQ(updater.dump(), R"({"endpoints":[],"pubkey":""})");
}

TEST(PackageDescription, ParsesTheProgramsVersion) {
  const auto package = boru::make_package_description(boru::package_version);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->name, "BoruKeshtal");
  // Version 1.0.0 with both trailing parts empty.
  EXPECT_EQ(package->version, (webshell::SemanticVersion{1, 0, 0, {}, {}}));
  EXPECT_EQ(package->authors, "");
  EXPECT_EQ(package->description, "Boru desktop shell");
  EXPECT_EQ(package->package_name, "boru-desktop");
}

// "1.0" has only two numeric parts; the test searches the error for the quoted input, so the
// message may carry more text around it.
TEST(PackageDescription, FailsOnAVersionThatIsNoSemanticVersion) {
  const auto package = boru::make_package_description("1.0");
  ASSERT_FALSE(package);
  EXPECT_NE(package.error().find("\"1.0\" is not a semantic version"), std::string::npos);
}

}  // namespace
