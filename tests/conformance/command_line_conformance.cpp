// The Windows rules for splitting a command line, on both backends.
#include <gtest/gtest.h>

#include "platform/shell.h"
#include "support/test_support.h"

namespace {

struct SplitCase {
  const wchar_t *line;
  std::vector<std::wstring> arguments;
};

const SplitCase kCases[] = {
    {L"setup.exe", {L"setup.exe"}},
    {L"\"C:\\Program Files\\setup.exe\" --silent", {L"C:\\Program Files\\setup.exe", L"--silent"}},
    {L"setup.exe   --silent\t--path=C:\\K  ", {L"setup.exe", L"--silent", L"--path=C:\\K"}},
    {L"setup.exe --path=\"C:\\Program Files\\K\"", {L"setup.exe", L"--path=C:\\Program Files\\K"}},
    {L"setup.exe \"--path=C:\\My Apps\\K\"", {L"setup.exe", L"--path=C:\\My Apps\\K"}},
    {L"setup.exe --path=C:\\My Apps", {L"setup.exe", L"--path=C:\\My", L"Apps"}},
    // Backslashes are literal unless a quote follows them.
    {L"setup.exe C:\\a\\\\b\\", {L"setup.exe", L"C:\\a\\\\b\\"}},
    {L"setup.exe \"C:\\K\\\\\"", {L"setup.exe", L"C:\\K\\"}},
    {L"setup.exe a\\\"b", {L"setup.exe", L"a\"b"}},
    {L"setup.exe a\\\\\\\"b", {L"setup.exe", L"a\\\"b"}},
    {L"setup.exe \"\"", {L"setup.exe", L""}},
    {L"setup.exe \"a\"\"b\"", {L"setup.exe", L"a\"b"}},
    // The program path ends at its closing quote, with no escapes.
    {L"\"C:\\dir\\\"setup.exe --x", {L"C:\\dir\\", L"setup.exe", L"--x"}},
};

TEST(CommandLine, SplitsByTheWindowsRules) {
  for (const auto &c : kCases) {
    int count = 0;
    LPWSTR *argv = CommandLineToArgvW(c.line, &count);
    ASSERT_NE(argv, nullptr) << test::Narrow(c.line);
    std::vector<std::wstring> got(argv, argv + count);
    LocalFree(argv);
    EXPECT_EQ(got, c.arguments) << test::Narrow(c.line);
  }
}

TEST(CommandLine, TheProgramsOwnLineSplitsWithItsPathFirst) {
  int count = 0;
  LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &count);
  ASSERT_NE(argv, nullptr);
  ASSERT_GE(count, 1);
  EXPECT_NE(std::wstring(argv[0]).find(L"conformance_tests"), std::wstring::npos) << test::Narrow(argv[0]);
  LocalFree(argv);
}

}  // namespace

// The program's messages are texts of its own with inserts, formatted by
// Windows: what the user reads is what these rules make of them.
TEST(Messages, FormatMessageFillsInsertsAndMakesEveryLineBreakCrLf) {
  // As Windows takes them: an array of pointer-sized values.
  ULONG_PTR inserts[3] = {reinterpret_cast<ULONG_PTR>(L"one"), reinterpret_cast<ULONG_PTR>(L"two%1"),
                          reinterpret_cast<ULONG_PTR>(L"three")};
  const struct {
    const wchar_t *format;
    const wchar_t *formatted;
  } kCases[] = {
      {L"a \"%1\"\nb %2.", L"a \"one\"\r\nb two%1."}, {L"x\r\ny", L"x\r\ny"}, {L"p%nq", L"p\r\nq"},
      {L"100%% %3 %1!s!", L"100% three one"},         {L"%1%0rest", L"one"},
  };
  for (const auto &c : kCases) {
    wchar_t out[64];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, c.format, 0, 0, out, 64,
                                  reinterpret_cast<va_list *>(inserts));
    EXPECT_EQ(std::wstring(out, length), c.formatted) << test::Narrow(c.format);
    EXPECT_EQ(out[length], 0);
  }
  wchar_t small[8];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, L"abcdef %1", 0, 0, small, 8,
                           reinterpret_cast<va_list *>(inserts)),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}
