/*
 * Picks the Content-Type of a served file. Sniffed bytes win unless the path ends in ".svg".
 * Otherwise the last extension is looked up, case-sensitively, with "text/html" as the result when
 * nothing matches.
 */
#include "assets/content_type.h"

#include <array>

#include "assets/content_sniffer.h"

namespace boru {
namespace {

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<ExtensionType, 16> extension_types{{
    {"bin", "application/octet-stream"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
}};

std::string_view type_of_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // Without a dot the whole path is compared, so "about" finds no entry and gets "text/html". The
  // rfind also crosses slashes: "v1.2/app" yields the extension "2/app".
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const ExtensionType& e : extension_types) {
    // Exact, case-sensitive comparison: "site.CSS" falls through to "text/html".
    if (e.extension == extension) return e.type;
  }
  return "text/html";
}

}  // namespace

std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path) {
  // An SVG that begins with "<!--" would otherwise be sniffed as "text/html", so ".svg" paths go
  // straight to the extension table.
  if (!path.ends_with(".svg")) {
    if (const auto sniffed = sniff_content_type(bytes)) return *sniffed;
  }
  return type_of_extension(path);
}

}  // namespace boru
