// Bounded texts: every path and command of the program is built with these.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "common/text.h"
#include "platform/shell.h"

namespace {

// A buffer of 32 characters filled with a sentinel, so that a write beyond
// the text's new terminator, one past the capacity above all, shows.
const WCHAR kSentinel = L'#';
struct Sentinelled {
  WCHAR chars[32];
  Sentinelled() { std::wmemset(chars, kSentinel, 32); }
  // Everything after the text's terminator is still the sentinel.
  bool UntouchedAfterText() const {
    for (size_t i = std::wcslen(chars) + 1; i < 32; i++)
      if (chars[i] != kSentinel) return false;
    return true;
  }
};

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
    Sentinelled buffer;
    CopyToPath(buffer.chars, 32, c.start);
    EXPECT_EQ(AppendToPath(buffer.chars, c.capacity, c.text), c.code) << c.capacity;
    EXPECT_STREQ(buffer.chars, c.result) << c.capacity;
    EXPECT_TRUE(buffer.UntouchedAfterText()) << c.capacity;

    std::string ascii(c.text, c.text + wcslen(c.text));
    Sentinelled widened;
    CopyToPath(widened.chars, 32, c.start);
    EXPECT_EQ(AppendAscii(widened.chars, c.capacity, ascii.c_str()), c.code) << c.capacity;
    EXPECT_STREQ(widened.chars, c.result) << c.capacity;
    EXPECT_TRUE(widened.UntouchedAfterText()) << c.capacity;
  }
}

TEST(BoundedText, AppendDecimalCutsLikeText) {
  const struct {
    const wchar_t *start;
    DWORD capacity;
    DWORD number;
    const wchar_t *result;
    HRESULT code;
  } kCases[] = {
      {L"code ", 16, 0, L"code 0", STRSAFE_OK},
      {L"code ", 16, 4294967295u, L"code 4294967295", STRSAFE_OK},  // exactly fills: whole
      {L"code ", 15, 4294967295u, L"code 429496729", STRSAFE_E_INSUFFICIENT_BUFFER},
      {L"code ", 6, 1603, L"code ", STRSAFE_E_INSUFFICIENT_BUFFER},
  };
  for (const auto &c : kCases) {
    Sentinelled buffer;
    CopyToPath(buffer.chars, 32, c.start);
    EXPECT_EQ(AppendDecimal(buffer.chars, c.capacity, c.number), c.code) << c.number;
    EXPECT_STREQ(buffer.chars, c.result) << c.number;
    EXPECT_TRUE(buffer.UntouchedAfterText()) << c.number;
  }
}

TEST(BoundedText, AppendLeavesABufferWithoutTerminatorAlone) {
  Sentinelled buffer;
  std::wmemcpy(buffer.chars, L"abcd", 4);
  EXPECT_EQ(AppendToPath(buffer.chars, 4, L"x"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(AppendAscii(buffer.chars, 4, "x"), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(AppendDecimal(buffer.chars, 4, 7), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(std::wstring(buffer.chars, 32), L"abcd" + std::wstring(28, kSentinel));
}

TEST(BoundedText, CopyCutsAndAlwaysTerminates) {
  const struct {
    DWORD capacity;
    const wchar_t *text;
    const wchar_t *result;
  } kCases[] = {
      {4, L"abcdef", L"abc"}, {4, L"abc", L"abc"}, {4, L"ab", L"ab"}, {1, L"abc", L""}, {8, L"", L""},
  };
  for (const auto &c : kCases) {
    Sentinelled buffer;
    CopyToPath(buffer.chars, c.capacity, c.text);
    EXPECT_STREQ(buffer.chars, c.result) << c.capacity;
    // Beyond the new terminator nothing changes.
    EXPECT_TRUE(buffer.UntouchedAfterText()) << c.capacity;
  }
  // Without room for even the terminator nothing is written.
  Sentinelled none;
  CopyToPath(none.chars, 0, L"abc");
  EXPECT_EQ(std::wstring(none.chars, 32), std::wstring(32, kSentinel));
}

// Win32 error codes, HRESULTs among them, read as unsigned decimal in messages.
TEST(BoundedText, ErrorCodesAreUnsignedDecimal) {
  const struct {
    DWORD code;
    const wchar_t *text;
  } kCases[] = {
      {0, L"0"}, {5, L"5"}, {145, L"145"}, {0x80070005u, L"2147942405"}, {0xFFFFFFFFu, L"4294967295"},
  };
  for (const auto &c : kCases) {
    WCHAR text[16] = {0};
    EXPECT_EQ(AppendDecimal(text, 16, c.code), STRSAFE_OK);
    EXPECT_STREQ(text, c.text);
  }
}

// A path is composed whole or not at all: a text that does not fit leaves
// the buffer as it was, not cut short (which could name another file).
TEST(BoundedText, AppendWholeAppendsAllOrNothing) {
  const struct {
    const wchar_t *start;
    DWORD capacity;
    const wchar_t *result;
    DWORD appended;
  } kCases[] = {
      {L"C:\\P", 14, L"C:\\P\\Kestrova", 1},  // exactly fills
      {L"C:\\P", 13, L"C:\\P", 0},
      {L"C:\\P", 5, L"C:\\P", 0},
      {L"", 1, L"", 0},
  };
  for (const auto &c : kCases) {
    Sentinelled buffer;
    CopyToPath(buffer.chars, 32, c.start);
    EXPECT_EQ(AppendWhole(buffer.chars, c.capacity, L"\\Kestrova"), c.appended) << c.capacity;
    EXPECT_STREQ(buffer.chars, c.result) << c.capacity;
    EXPECT_TRUE(buffer.UntouchedAfterText()) << c.capacity;
  }
  Sentinelled unterminated;
  std::wmemcpy(unterminated.chars, L"abcd", 4);
  EXPECT_EQ(AppendWhole(unterminated.chars, 4, L"x"), 0u);
  EXPECT_EQ(std::wstring(unterminated.chars, 32), L"abcd" + std::wstring(28, kSentinel));
}

// COM's results in the log, as Windows writes them: a Win32 error inside
// one shows at a glance (0x80070005 is error 5).
TEST(BoundedText, HResultsAreEightHexadecimalDigits) {
  const struct {
    DWORD code;
    const wchar_t *text;
  } kCases[] = {
      {0, L"0x00000000"},
      {0x80070005u, L"0x80070005"},
      {0x800401F0u, L"0x800401F0"},
      {0xFFFFFFFFu, L"0xFFFFFFFF"},
  };
  for (const auto &c : kCases) {
    Sentinelled text;
    text.chars[0] = 0;
    EXPECT_EQ(AppendHex(text.chars, 11, c.code), STRSAFE_OK);
    EXPECT_STREQ(text.chars, c.text);
    EXPECT_TRUE(text.UntouchedAfterText());
  }
  WCHAR cut[8] = {0};
  EXPECT_EQ(AppendHex(cut, 8, 0x80070005u), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(cut, L"0x80070");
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
