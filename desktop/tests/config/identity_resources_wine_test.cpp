// The executable's identity resources as the system reads them: the one icon group, the version
// block and the manifest.

#include <gtest/gtest.h>
#include <win32/win32.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Finds, loads and locks a resource of this module and views its bytes in place, sized by
// SizeofResource; a missing resource gives an empty view.
std::string_view resource_bytes(LPCWSTR name, LPCWSTR type) {
  HRSRC resource = FindResourceW(nullptr, name, type);
  if (resource == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, resource);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, resource)};
}

// Callback for EnumResourceNamesW: the last argument carries a pointer to an int that goes up once
// per name, and returning TRUE keeps the enumeration going.
BOOL CALLBACK count_name(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

#pragma pack(push, 2)
// Packed to 2 bytes so that an entry is 14 bytes (four BYTEs, two WORDs, a DWORD and a WORD),
// matching the group's entries; natural alignment would pad it to 16 and misread every entry after
// the first.
struct GroupEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(IdentityResources, OneIconGroupOfSixPngImages) {
  int groups = 0;
  EnumResourceNamesW(nullptr, RT_GROUP_ICON, count_name, reinterpret_cast<LONG_PTR>(&groups));
  EXPECT_EQ(groups, 1);
  const auto group = resource_bytes(MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u);
  // The group starts with a 6-byte header whose third WORD is the image count, so six entries make
  // 6 + 6 * 14 = 90 bytes.
  const auto count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 6);
  ASSERT_EQ(group.size(), 6u + count * sizeof(GroupEntry));
  std::vector<int> sides;
  for (int i = 0; i < count; ++i) {
    GroupEntry entry;
    std::memcpy(&entry, group.data() + 6 + i * sizeof(GroupEntry), sizeof entry);
    // A width byte of 0 stands for 256, which a byte cannot hold.
    sides.push_back(entry.width == 0 ? 256 : entry.width);
    EXPECT_EQ(entry.bit_count, 32);
    const auto image = resource_bytes(MAKEINTRESOURCEW(entry.id), RT_ICON);
    EXPECT_TRUE(image.starts_with("\x89PNG\r\n\x1a\n")) << sides.back();
  }
  EXPECT_EQ(sides, (std::vector<int>{16, 24, 32, 48, 64, 256}));
}

std::wstring string_value(const std::vector<char>& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  // The block name 000004b0 pairs language 0000 with code page 0x04b0 = 1200, the same pair the
  // Translation value holds.
  const std::wstring path = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return L"(none)";
  // The length counts the terminating null, which length - 1 drops; a missing or empty value reads
  // as (none), so a mismatch still prints readable text.
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(IdentityResources, VersionBlock) {
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
  // The high word is the major version and the low word the minor, so 0x00010000 is 1.0, matching
  // the 1.0.0 strings below.
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0u);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed.dwProductVersionLS, 0u);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed.dwFileFlags, 0u);

  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0000);
  EXPECT_EQ(static_cast<const WORD*>(value)[1], 1200);

  EXPECT_EQ(string_value(block, L"CompanyName"), L"Boru");
  EXPECT_EQ(string_value(block, L"FileDescription"), L"BoruKeshtal");
  EXPECT_EQ(string_value(block, L"FileVersion"), L"1.0.0");
  EXPECT_NE(string_value(block, L"LegalCopyright").find(L"Boru"), std::wstring::npos);
  EXPECT_EQ(string_value(block, L"ProductName"), L"BoruKeshtal");
  EXPECT_EQ(string_value(block, L"ProductVersion"), L"1.0.0");
}

TEST(IdentityResources, ManifestAsksForCommonControls6) {
  // The manifest is searched for substrings, not parsed, so the order of its attributes and its
  // spacing do not matter.
  const auto manifest = resource_bytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string_view::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string_view::npos);
  EXPECT_NE(manifest.find("processorArchitecture=\"*\""), std::string_view::npos);
  EXPECT_NE(manifest.find("language=\"*\""), std::string_view::npos);
}

}  // namespace
