// Bounded texts: every path and command of the program is built with these.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "common/text.h"
#include "platform/shell.h"

namespace {

struct AppendCase {
  const wchar_t *start;
  DWORD capacity;
  const wchar_t *text;
  const wchar_t *result;
  HRESULT code;
};

// The program's own ASCII texts are appended by the same rules.
TEST(BoundedText, AppendCutsToCapacityMinusOne) {
  const AppendCase kCases[] = {
      {L"C:\\P", 16, L"\\Kestrova", L"C:\\P\\Kestrova", STRSAFE_OK},
      {L"C:\\P", 14, L"\\Kestrova", L"C:\\P\\Kestrova", STRSAFE_OK},  // exactly fills: whole
      {L"C:\\P", 13, L"\\Kestrova", L"C:\\P\\Kestrov", STRSAFE_E_INSUFFICIENT_BUFFER},
      {L"C:\\P", 5, L"\\Kestrova", L"C:\\P", STRSAFE_E_INSUFFICIENT_BUFFER},
      {L"", 1, L"x", L"", STRSAFE_E_INSUFFICIENT_BUFFER},
      {L"abc", 8, L"", L"abc", STRSAFE_OK},
  };
  for (const auto &c : kCases) {
    WCHAR buffer[32] = {0};
    CopyToPath(buffer, 32, c.start);
    EXPECT_EQ(AppendToPath(buffer, c.capacity, c.text), c.code) << c.capacity;
    EXPECT_STREQ(buffer, c.result) << c.capacity;

    std::string ascii(c.text, c.text + wcslen(c.text));
    WCHAR widened[32] = {0};
    CopyToPath(widened, 32, c.start);
    EXPECT_EQ(AppendAscii(widened, c.capacity, ascii.c_str()), c.code) << c.capacity;
    EXPECT_STREQ(widened, c.result) << c.capacity;
  }
}

TEST(BoundedText, AppendLeavesABufferWithoutTerminatorAlone) {
  WCHAR buffer[4] = {L'a', L'b', L'c', L'd'};
  EXPECT_EQ(AppendToPath(buffer, 4, L"x"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(AppendAscii(buffer, 4, "x"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(std::wstring(buffer, 4), L"abcd");
}

TEST(BoundedText, CopyCutsAndAlwaysTerminates) {
  WCHAR buffer[8];
  for (auto &c : buffer) c = L'#';
  CopyToPath(buffer, 4, L"abcdef");
  EXPECT_STREQ(buffer, L"abc");
  EXPECT_EQ(buffer[4], L'#');  // beyond the new terminator nothing changes
  CopyToPath(buffer, 8, L"");
  EXPECT_STREQ(buffer, L"");
}

TEST(BoundedText, Win32ErrorTextIsUnsignedDecimal) {
  const struct {
    DWORD code;
    const wchar_t *text;
  } kCases[] = {
      {0, L"Error. Win32 error code is 0"},
      {5, L"Error. Win32 error code is 5"},
      {145, L"Error. Win32 error code is 145"},
      {0x80070005u, L"Error. Win32 error code is 2147942405"},
      {0xFFFFFFFFu, L"Error. Win32 error code is 4294967295"},
  };
  for (const auto &c : kCases) {
    WCHAR *text = FormatWin32Error(c.code);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    HeapFree(GetProcessHeap(), 0, text);
  }
}

TEST(BoundedText, ContainsIsCaseSensitive) {
  EXPECT_TRUE(ContainsText(L"x--silent", "--silent"));
  EXPECT_TRUE(ContainsText(L"KestrovaBeta", "Kestrova"));
  EXPECT_FALSE(ContainsText(L"kestrova", "Kestrova"));
  EXPECT_FALSE(ContainsText(L"--sil", "--silent"));
  EXPECT_TRUE(ContainsText(L"anything", ""));
  EXPECT_TRUE(ContainsText(L"", ""));
  EXPECT_FALSE(ContainsText(L"", "x"));
}

// The first occurrence, and where it ends: the log's name follows "--log=".
TEST(BoundedText, FindTextEndsAfterTheFirstOccurrence) {
  const WCHAR *text = L"a--log=one--log=two";
  EXPECT_EQ(FindText(text, "--log="), text + 7);
  EXPECT_EQ(FindText(text, "two"), text + 19);
  EXPECT_EQ(FindText(text, "--log=x"), nullptr);
  EXPECT_EQ(FindText(text, ""), text);
}

}  // namespace
