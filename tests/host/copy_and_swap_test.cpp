// The copy and the swap: a copy is not taken at its word, and a rename that
// fails without saying why still fails, with a code the user can look up.
#include "support/install_fixture.h"

namespace {

class CopyAndSwapTest : public test::InstallTest {};

const std::vector<int> kFailedRun = {10, 0};

// Marks the earlier installation at C:\K without making it anything but
// Kestrova's: its chrome.exe keeps its size and changes its bytes.
void MarkEarlier() {
  std::string bytes;
  ASSERT_TRUE(test::ReadFile(L"C:\\K\\chrome.exe", &bytes));
  ASSERT_FALSE(bytes.empty());
  test::WriteFile(L"C:\\K\\chrome.exe", std::string(bytes.size(), 'E'));
}

bool EarlierStands() {
  std::string bytes;
  return test::ReadFile(L"C:\\K\\chrome.exe", &bytes) && !bytes.empty() && bytes == std::string(bytes.size(), 'E');
}

// The payload's four files are copied in turn; each of them, copied only in
// part by a call that reports success, fails the install before the swap.
TEST_F(CopyAndSwapTest, ACopyThatReportsSuccessButWroteAShorterFileFails) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  MarkEarlier();
  for (int occurrence = 1; occurrence <= 4; occurrence++) {
    SCOPED_TRACE(testing::Message() << "copy " << occurrence << " cut short");
    host::ClearShownBoxes();
    host::ClearFaults();
    host::ShortenCall("CopyFileExW", occurrence);
    EXPECT_EQ(Install(L"C:\\K"), 0u);
    EXPECT_EQ(progress_, kFailedRun);
    // The box names the file cut short, where it was to go.
    ASSERT_EQ(BoxTexts().size(), 1u);
    const std::wstring start = L"Error. Win32 error code is 29\r\nKestrova Setup could not copy \"C:\\K\\";
    EXPECT_EQ(BoxTexts()[0].substr(0, start.size()), start);
    EXPECT_EQ(BoxTexts()[0].substr(BoxTexts()[0].size() - 2), L"\".");
    EXPECT_EQ(host::CallCount("CopyFileExW"), occurrence);
    // The earlier installation stays whole, and nothing staged is left.
    EXPECT_TRUE(EarlierStands());
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old"));
  }
  host::ClearFaults();
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

struct FailedRename {
  const char *what;
  bool earlier;    // an earlier installation stands at the target
  int occurrence;  // the MoveFileExW call that fails
  DWORD error;     // what it says
  const wchar_t *shown;
};

// The swap renames the earlier installation aside (when there is one), then
// the staged copy into its place. The second rename failing puts the earlier
// installation back; a failure that gives no reason (error 0) is shown as a
// write fault, never as "error code is 0", which would read as success.
TEST_F(CopyAndSwapTest, TheSwapsRenameFailingWithoutAReasonStillShowsAnError) {
  const wchar_t *fault = L"Error. Win32 error code is 29\r\nKestrova Setup could not copy \"C:\\K\".";
  const FailedRename kCases[] = {
      {"the second rename, error 0", true, 2, 0, fault},
      {"the second rename, sharing violation", true, 2, ERROR_SHARING_VIOLATION,
       L"Error. Win32 error code is 32\r\nKestrova Setup could not copy \"C:\\K\"."},
      {"the only rename of a fresh install, error 0", false, 1, 0, fault},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    if (c.earlier) {
      ASSERT_EQ(Install(L"C:\\K"), 1u);
      MarkEarlier();
    }
    host::ClearShownBoxes();
    host::ClearFaults();
    host::FailCall("MoveFileExW", c.occurrence, c.error);
    EXPECT_EQ(Install(L"C:\\K"), 0u);
    EXPECT_EQ(host::CallCount("MoveFileExW"), c.earlier ? 3 : 1);
    EXPECT_EQ(progress_, kFailedRun);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{c.shown});
    EXPECT_EQ(EarlierStands(), c.earlier);
    EXPECT_EQ(test::Exists(L"C:\\K"), c.earlier);
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old"));
  }
}

// The install record is read back once written, as every copied file is
// checked: any of its writes reporting success without storing its bytes
// fails the install before the swap, and the earlier installation stays.
TEST_F(CopyAndSwapTest, ARecordWriteThatReportsSuccessButStoredNothingFails) {
  const struct {
    const char *what;
    int occurrence;  // of WriteFile: the record's header, its seven entries, its end line
  } kWrites[] = {
      {"the header", 1},
      {"an entry", 4},
      {"the end line", 9},
      {"every line", 0},
  };
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  MarkEarlier();
  for (const auto &w : kWrites) {
    SCOPED_TRACE(w.what);
    host::ClearShownBoxes();
    host::ClearFaults();
    host::LieCall("WriteFile", w.occurrence);
    EXPECT_EQ(Install(L"C:\\K"), 0u);
    EXPECT_EQ(progress_, kFailedRun);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::wstring>{L"Error. Win32 error code is 29\r\nKestrova Setup could not copy \"C:\\K\"."});
    EXPECT_TRUE(EarlierStands());
    // With every write lying, the staged copy cannot be recorded for its
    // delete either: it stays for the next run.
    if (w.occurrence != 0) {
      EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
    }
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old"));
  }
  host::ClearFaults();
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
}

}  // namespace
