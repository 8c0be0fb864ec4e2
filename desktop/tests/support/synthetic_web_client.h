#pragma once
// A web folder of the real web client's shape, for tests and benchmarks of the asset table:
// 781 files (238 pages, 236 navigation payloads, 282 scripts of which two have identical bytes,
// 2 style sheets, 21 fonts, one image, one manifest), about 10.8 MB. Always the same bytes.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace boru::synthetic {

inline constexpr std::size_t file_count = 781;
inline constexpr std::size_t script_count = 282;

std::expected<void, std::string> write_web_client(const std::filesystem::path& folder);

}  // namespace boru::synthetic
