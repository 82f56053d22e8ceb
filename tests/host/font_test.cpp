// The emoji font step: where the font goes, and that nothing it meets stops
// the installation.
#include <algorithm>

#include "common/log.h"
#include "support/install_fixture.h"

namespace {

class FontTest : public test::InstallTest {};

const wchar_t kInstalled[] = L"C:\\Windows\\Fonts\\NotoEmoji.ttf";

bool Offered(const std::wstring &path) {
  for (const auto &font : host::SessionFonts())
    if (font == path) return true;
  return false;
}

TEST_F(FontTest, TheFontIsMovedIntoTheFontsFolderAndOffered) {
  std::string font;
  ASSERT_TRUE(test::ReadFile(L"C:\\work\\NotoEmoji.ttf", &font));
  EXPECT_EQ(Install(L"C:\\K", 1), 1u);
  EXPECT_EQ(progress_, (std::vector<int>{10, 50, 70, 85, 100}));
  std::string moved;
  ASSERT_TRUE(test::ReadFile(kInstalled, &moved));
  EXPECT_EQ(moved, font);
  EXPECT_FALSE(test::Exists(L"C:\\work\\NotoEmoji.ttf"));
  EXPECT_TRUE(Offered(kInstalled));
}

TEST_F(FontTest, WithoutTheFlagTheFontsFolderIsNotTouched) {
  EXPECT_EQ(Install(L"C:\\K", 0), 1u);
  EXPECT_FALSE(test::Exists(kInstalled));
  EXPECT_TRUE(test::Exists(L"C:\\work\\NotoEmoji.ttf"));
  EXPECT_TRUE(host::SessionFonts().empty());
  EXPECT_EQ(host::CallCount("GetWindowsDirectoryW"), 0);
  EXPECT_EQ(host::CallCount("AddFontResourceW"), 0);
}

TEST_F(FontTest, AMissingFontStopsNothing) {
  test::RemoveTree(L"C:\\work\\NotoEmoji.ttf");
  EXPECT_EQ(Install(L"C:\\K", 1), 1u);
  EXPECT_EQ(progress_.back(), 100);
  EXPECT_TRUE(host::ShownBoxes().empty());
  // The add is still tried, and finds nothing to offer.
  EXPECT_EQ(host::CallCount("AddFontResourceW"), 1);
  EXPECT_TRUE(host::SessionFonts().empty());
}

TEST_F(FontTest, AFontAlreadyInstalledStaysAndIsOffered) {
  test::WriteFile(kInstalled, std::string("\0\1\0\0older", 9));
  EXPECT_EQ(Install(L"C:\\K", 1), 1u);
  std::string kept;
  ASSERT_TRUE(test::ReadFile(kInstalled, &kept));
  EXPECT_EQ(kept, std::string("\0\1\0\0older", 9));
  EXPECT_TRUE(test::Exists(L"C:\\work\\NotoEmoji.ttf"));
  EXPECT_TRUE(Offered(kInstalled));
  // A second run after a successful move finds no source and offers the font again.
  test::RemoveTree(kInstalled);
  EXPECT_EQ(Install(L"C:\\K", 1), 1u);
  EXPECT_FALSE(test::Exists(L"C:\\work\\NotoEmoji.ttf"));
  EXPECT_EQ(Install(L"C:\\K", 1), 1u);
  EXPECT_TRUE(Offered(kInstalled));
}

TEST_F(FontTest, WithoutTheWindowsFolderTheFontStaysWhereItIs) {
  host::FailCall("GetWindowsDirectoryW", 0, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(Install(L"C:\\K", 1), 1u);
  EXPECT_EQ(progress_.back(), 100);
  EXPECT_TRUE(test::Exists(L"C:\\work\\NotoEmoji.ttf"));
  EXPECT_TRUE(test::ListFolder(L"C:\\Windows\\Fonts").empty());
  EXPECT_EQ(host::CallCount("AddFontResourceW"), 0);
}

TEST_F(FontTest, AFailedMoveOrAddStillEndsTheInstallWell) {
  // A fresh install renames its staged copy into place with the first move;
  // the font's is the second.
  const struct {
    const char *call;
    int occurrence;
  } kFaults[] = {{"MoveFileExW", 2}, {"AddFontResourceW", 1}};
  for (const auto &fault : kFaults) {
    const char *call = fault.call;
    test::RemoveTree(L"C:\\K");
    host::ClearFaults();
    host::FailCall(call, fault.occurrence, host::RealisticError(call));
    EXPECT_EQ(Install(L"C:\\K", 1), 1u) << call;
    EXPECT_EQ(progress_.back(), 100) << call;
    EXPECT_TRUE(host::ShownBoxes().empty()) << call;
  }
}

// The destination is the Windows folder and "\Fonts\NotoEmoji.ttf" whole,
// below 260 characters: a Windows folder the old cut at 130 characters made
// "\Fonts\NotoEmo" of, and the longest that leaves room, get the font whole;
// one character more and the font stays where it is, nothing is offered, and
// the step did not complete.
TEST_F(FontTest, TheFontGoesByItsWholeNameOrStaysWhereItIs) {
  for (size_t length : {115, 239, 240}) {
    SCOPED_TRACE(length);
    FreshMachine();
    const std::wstring windows = L"C:\\" + std::wstring(length - 3, L'w');
    const std::wstring destination = windows + L"\\Fonts\\NotoEmoji.ttf";
    const bool fits = destination.size() < MAX_PATH;
    ASSERT_EQ(fits, length < 240);
    host::SetWindowsFolder(windows);
    test::WriteFile(L"C:\\setup.log", "");
    OpenLog(L"C:\\setup.log");
    EXPECT_EQ(Install(L"C:\\K", 1), 1u);
    CloseLog();
    EXPECT_EQ(progress_.back(), 100);
    EXPECT_EQ(unfinished_, fits ? 0u : static_cast<DWORD>(UNFINISHED_FONT));
    EXPECT_EQ(test::ListFolder(windows + L"\\Fonts"),
              fits ? std::vector<std::wstring>{L"NotoEmoji.ttf"} : std::vector<std::wstring>{});
    EXPECT_EQ(test::Exists(L"C:\\work\\NotoEmoji.ttf"), !fits);
    EXPECT_EQ(host::SessionFonts(), fits ? std::vector<std::wstring>{destination} : std::vector<std::wstring>{});
    const std::vector<std::string> lines = test::LogLines(L"C:\\setup.log");
    const std::string logged = fits ? "font: offered to programs: ok"
                                    : "font: not done, as the folder makes the path too long: " + test::Narrow(windows);
    EXPECT_NE(std::find(lines.begin(), lines.end(), logged), lines.end()) << logged;
  }
}

}  // namespace
