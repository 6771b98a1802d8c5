// Names between UTF-8 and UTF-16, and the form of a path that the wide file functions take past
// 260 characters.
#include "wide_names.h"

#include <string>  // std::string, std::wstring

#include <gtest/gtest.h>
#include <windows.h>

namespace {

using windows_runtime::file_path;
using windows_runtime::to_utf16;
using windows_runtime::to_utf8;

struct conversion_case {
  const char* what;
  std::wstring utf16;
  std::string utf8;
};

TEST(WideNames, ConvertBothWays) {
  const conversion_case cases[] = {
      {"empty", L"", ""},
      {"ASCII", L"C:\\My Docs\\Notes.TXT", "C:\\My Docs\\Notes.TXT"},
      {"two bytes", L"caf\u00E9", "caf\xC3\xA9"},
      {"three bytes", L"\u7B14\u8BB0", "\xE7\xAC\x94\xE8\xAE\xB0"},
      {"last of three bytes", L"\uFFFF", "\xEF\xBF\xBF"},
      {"surrogate pair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"highest code point", L"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
      // Windows takes unpaired surrogates in names; they must survive the trip.
      {"lone high surrogate", L"a\xD83D.txt", "a\xED\xA0\xBD.txt"},
      {"lone low surrogate", L"\xDE00", "\xED\xB8\x80"},
      {"low before high", L"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},
  };
  for (const conversion_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(to_utf8(c.utf16), c.utf8);
    EXPECT_EQ(to_utf16(c.utf8), c.utf16);
  }
}

TEST(WideNames, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const struct {
    const char* what;
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"stray continuation byte", "a\x80z", L"a\uFFFDz"},
      {"overlong form", "\xC0\xAF", L"\uFFFD\uFFFD"},
      {"overlong three-byte form", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
      {"sequence cut short", "\xE7\xAC", L"\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"byte 0xFF", "\xFF.txt", L"\uFFFD.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(to_utf16(c.utf8), c.utf16);
  }
}

// The full path of a name, as the system makes it.
std::wstring full_path(const std::wstring& name) {
  wchar_t buffer[4096];
  const DWORD length = GetFullPathNameW(name.c_str(), 4096, buffer, nullptr);
  return std::wstring(buffer, length);
}

TEST(WideNames, PathsPastTheClassicLimitTakeTheLongForm) {
  wchar_t current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  const std::wstring folder(120, L'd');
  const std::wstring file = std::wstring(140, L'\u6587') + L".txt";

  // Short enough, relative or absolute: the name as it is, so that nothing changes for it.
  EXPECT_EQ(file_path("notes.txt"), L"notes.txt");
  EXPECT_EQ(file_path("..\\a/b.txt"), L"..\\a/b.txt");
  EXPECT_EQ(file_path("C:\\x\\y.txt"), L"C:\\x\\y.txt");

  // Long: the full path behind "\\?\", which no longer resolves "..", "/" or the current folder
  // itself.
  const std::string relative = to_utf8(folder + L"/../" + folder + L"\\" + file);
  const std::wstring expected = L"\\\\?\\" + full_path(folder + L"\\" + file);
  EXPECT_EQ(file_path(relative), expected);
  EXPECT_EQ(expected.find(L".."), std::wstring::npos);
  EXPECT_EQ(expected.find(L'/'), std::wstring::npos);
  EXPECT_EQ(expected.compare(4, wcslen(current), current), 0);

  // A network path takes the UNC form; a name already in the long form stays as it is.
  const std::wstring share = L"\\\\server\\share\\" + folder + L"\\" + file;
  EXPECT_EQ(file_path(to_utf8(share)), L"\\\\?\\UNC\\server\\share\\" + folder + L"\\" + file);
  const std::wstring long_form = L"\\\\?\\C:\\" + folder + L"\\..\\" + file;
  EXPECT_EQ(file_path(to_utf8(long_form)), long_form);
  EXPECT_EQ(file_path("\\\\.\\NUL"), L"\\\\.\\NUL");
}

TEST(WideNames, LongPathsOpen) {
  // Two folders and a file whose path passes 260 characters, made and removed through
  // file_path. No name is longer than 255 bytes in UTF-8, which Linux file systems (under Wine)
  // ask for.
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring outer = std::wstring(temp) + L"wide-names-" + std::wstring(80, L'\u76EE');
  const std::wstring inner = outer + L"\\" + std::wstring(80, L'\u5F55');
  const std::wstring file = inner + L"\\" + std::wstring(80, L'\u6587') + L"\xD83D\xDE00.TXT";
  ASSERT_GT(file.size(), 260u);
  for (const std::wstring& folder : {outer, inner}) {
    ASSERT_TRUE(CreateDirectoryW(file_path(to_utf8(folder)).c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
  }
  const std::wstring long_file = file_path(to_utf8(file));
  HANDLE handle = CreateFileW(long_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  EXPECT_NE(GetFileAttributesW(long_file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DeleteFileW(long_file.c_str()));
  EXPECT_TRUE(RemoveDirectoryW(file_path(to_utf8(inner)).c_str()));
  EXPECT_TRUE(RemoveDirectoryW(file_path(to_utf8(outer)).c_str()));
}

}  // namespace
