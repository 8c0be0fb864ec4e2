/*
 * Guesses a content type from a file's leading bytes. Fixed signatures at offset 0 are tried
 * first, in table order, and the first match wins. After that a lenient test decides whether the
 * text opens like an HTML document.
 */
#include "assets/content_sniffer.h"

#include <algorithm>
#include <array>

#include <text/ascii.h>

#include "assets/byte_text.h"

namespace boru {
namespace {

struct Signature {
  std::string_view magic;
  std::string_view type;
};

// Fixed byte signatures at offset 0.
constexpr std::array<Signature, 7> signatures{{
    {{"wOF2\x00\x01\x00\x00", 8}, "application/font-woff"},
    {{"wOFF\x00\x01\x00\x00", 8}, "application/font-woff"},
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"\xFF\xD8\xFF", "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"%PDF-", "application/pdf"},
}};

// Tags that open an HTML document, matched without regard to case after leading white space and
// followed by a blank or ">".
constexpr std::array<std::string_view, 8> html_openings{"<!doctype html", "<html",  "<head", "<body",
                                                        "<script",        "<title", "<meta", "<!--"};

bool looks_like_html(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\n\r\f");
  // Empty or all-blank input is never HTML.
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  return std::any_of(html_openings.begin(), html_openings.end(), [&](std::string_view tag) {
    if (!ascii::starts_with_ignoring_case(text, tag)) return false;
    if (tag == "<!--") return true;
    // "<html>" and "<body class" match, but "<htmlx" does not, and neither does "<html" at the
    // very end of the input, since a following character is required. A comment opening needs
    // nothing after it.
    return text.size() > tag.size() && std::string_view(" \t\n\r\f>").contains(text[tag.size()]);
  });
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes) {
  const std::string_view text = text_of(bytes);
  for (const Signature& s : signatures) {
    // Prefix match on the raw bytes; the first matching entry decides.
    if (text.starts_with(s.magic)) return s.type;
  }
  // HTML is tested only after every signature has missed.
  if (looks_like_html(text)) return "text/html";
  return std::nullopt;
}

}  // namespace boru
