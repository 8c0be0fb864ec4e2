#pragma once
// Strict conversion between UTF-8 and the UTF-16 text of the Win32 calls: malformed input (an
// unpaired surrogate, a bad or overlong UTF-8 sequence) is an error, never replaced.

#include <optional>
#include <string>
#include <string_view>

#include <win32/win32.h>

namespace win32 {

using WString = std::basic_string<WCHAR>;
using WStringView = std::basic_string_view<WCHAR>;

std::optional<WString> utf8_to_utf16(std::string_view text);
std::optional<std::string> utf16_to_utf8(WStringView text);

}  // namespace win32
