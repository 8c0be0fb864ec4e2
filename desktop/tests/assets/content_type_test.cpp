#include "assets/content_type.h"

#include <string>

#include <gtest/gtest.h>

#include "assets/byte_text.h"

namespace boru {
namespace {

TEST(ContentTypeFor, SignatureFirstThenExtension) {
  struct Case {
    std::string_view bytes;
    std::string_view path;
    std::string_view type;
  };
  const std::string woff2("wOF2\x00\x01\x00\x00rest", 12);
  const Case cases[] = {
      // What the web client's kinds of file receive.
      {"<!DOCTYPE html><html></html>", "pos/index.html", "text/html"},
      {"\n  <html lang=\"fa\">", "index.html", "text/html"},
      {"0:[\"pos\"]\n", "pos/index.txt", "text/plain"},
      {"\"use strict\";", "app.js", "text/javascript"},
      {"body{}", "style.css", "text/css"},
      {woff2, "fonts/a.woff2", "application/font-woff"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "brand/boru.svg", "image/svg+xml"},
      {"{\"name\":\"x\"}", "manifest.webmanifest", "text/html"},
      // The signature wins over the extension, except for ".svg", which is never sniffed.
      {"<!DOCTYPE html>", "nothing.js", "text/html"},
      {woff2, "font.txt", "application/font-woff"},
      {"<html><body></body></html>", "brand/boru.svg", "image/svg+xml"},
      {"\x89PNG\r\n\x1a\n", "logo.bin", "image/png"},
      // The extension is the text after the last dot, compared exactly.
      {"", "a.bin", "application/octet-stream"},
      {"", "a.less", "text/css"},
      {"", "a.sass", "text/css"},
      {"", "a.styl", "text/css"},
      {"", "a.csv", "text/csv"},
      {"", "a.ico", "image/vnd.microsoft.icon"},
      {"", "a.mjs", "text/javascript"},
      {"", "a.json", "application/json"},
      {"", "a.jsonld", "application/ld+json"},
      {"", "a.mp4", "video/mp4"},
      {"", "a.rtf", "application/rtf"},
      {"", "a.txt", "text/plain"},
      {"", "a.JS", "text/html"},
      {"", "a.js.map", "text/html"},
      {"", "js", "text/javascript"},  // no dot: the whole path is looked up
      {"", "pos", "text/html"},
      {"", "", "text/html"},
      {"<htmlx>", "a.txt", "text/plain"},  // a tag name must end where the tag does
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_type_for(bytes_of(c.bytes), c.path), c.type) << c.path << " / " << c.bytes;
  }
}

}  // namespace
}  // namespace boru
