// Folders as users name them: blanks, letters beyond ASCII, characters beyond
// the Basic Multilingual Plane, and lengths at the 260-character limit.
#include "support/install_fixture.h"
#include "support/refusals.h"

namespace {

class PathsTest : public test::InstallTest {};

struct PathCase {
  const wchar_t *work;    // the working directory holding the payload
  const wchar_t *target;  // where to install
};

TEST_F(PathsTest, InstallsToAndFromFoldersOfAnyName) {
  const PathCase kCases[] = {
      {L"C:\\work", L"C:\\Program Files\\Kestrova Browser"},
      {L"C:\\work", L"C:\\Äpfel und Öl\\Kestrova"},
      {L"C:\\work", L"C:\\漢字\\Kestrova"},
      {L"C:\\work", L"C:\\😀 emoji\\Kestrova"},
      {L"C:\\work dir with blanks", L"C:\\K1"},
      {L"C:\\Arbeit ä 漢字 😀", L"C:\\K2"},
      {L"C:\\Users\\Ünïcødé 😀\\Downloads\\kestrova 126", L"D:\\Ziel 漢字 😀"},
  };
  test::MakeFolder(L"C:\\Users\\Ünïcødé 😀");
  test::MakeFolder(L"C:\\Users\\Ünïcødé 😀\\Downloads");
  std::string drive = root_ + "/drive_d";
  ASSERT_EQ(mkdir(drive.c_str(), 0755), 0);
  for (const auto &c : kCases) {
    std::string label = test::Narrow(c.work) + " -> " + test::Narrow(c.target);
    MakePayload(c.work);
    host::ClearShownBoxes();
    EXPECT_EQ(Install(c.target, 1, 0, 0), 1u) << label;
    EXPECT_TRUE(HoldsPayload(c.target, std::wstring(c.work) + L"\\Kestrova")) << label;
    EXPECT_TRUE(host::ShownBoxes().empty()) << label;
    // Registered with its folder as given.
    std::wstring location;
    EXPECT_TRUE(test::ReadText(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova",
                               L"InstallLocation", &location))
        << label;
    EXPECT_EQ(location, c.target) << label;
    // A reinstall over it clears and copies again.
    EXPECT_EQ(Install(c.target), 1u) << label;
    EXPECT_TRUE(HoldsPayload(c.target, std::wstring(c.work) + L"\\Kestrova")) << label;
  }
}

TEST_F(PathsTest, The260CharacterLimitHoldsForTargetsAndWorkingDirectories) {
  // Target: 246 characters pass the guard (and fail in the copy here, where
  // the payload's files would pass the limit); 247 are refused before
  // anything happens, as the staged copy beside it would not fit.
  std::wstring parent = L"C:\\" + std::wstring(100, L'p');
  test::MakeFolder(parent);
  std::wstring t246 = parent + L"\\" + std::wstring(142, L't');
  ASSERT_EQ(t246.size(), 246u);
  host::ClearShownBoxes();
  EXPECT_EQ(Install(t246), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].text,
            L"Error. Win32 error code is 206\r\nKestrova Setup could not copy \"" + t246 + L"\\locales\\en-US.pak\".");
  host::ClearShownBoxes();
  EXPECT_EQ(Install(t246 + L"t"), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_TRUE(test::IsRefusal(host::ShownBoxes()[0].text, test::Refused::kTooLong));

  // The payload's deepest file, "\resources\inspector\main.js" (28
  // characters), ends at 259 characters below a target of 231 and is copied;
  // below one of 232 it would reach 260, and the copy fails.
  struct {
    size_t length;
    bool fits;
  } kTarget[] = {{231, true}, {232, false}};
  for (const auto &t : kTarget) {
    std::wstring target = parent + L"\\" + std::wstring(t.length - parent.size() - 1, L'd');
    ASSERT_EQ(target.size(), t.length);
    host::ClearShownBoxes();
    EXPECT_EQ(Install(target), t.fits ? 1u : 0u) << t.length;
    if (t.fits) {
      EXPECT_TRUE(HoldsPayload(target)) << t.length;
    } else {
      ASSERT_EQ(host::ShownBoxes().size(), 1u) << t.length;
      EXPECT_EQ(host::ShownBoxes()[0].text, L"Error. Win32 error code is 206\r\nKestrova Setup could not copy \"" +
                                                target + L"\\resources\\inspector\\main.js\".")
          << t.length;
    }
  }

  // Working directory: the payload folder's own path must stay below 260
  // characters; the files in it are read by their raw paths.
  struct {
    size_t length;
    bool fits;
  } kWork[] = {{248, true}, {250, true}, {251, false}, {259, false}};
  for (const auto &w : kWork) {
    std::wstring work = parent + L"\\" + std::wstring(w.length - parent.size() - 1, L'w');
    ASSERT_EQ(work.size(), w.length);
    test::MakeFolder(work);
    if (w.fits) {
      std::wstring payload = L"\\\\?\\" + work + L"\\Kestrova";
      test::MakeFolder(payload);
      test::WriteFile(payload + L"\\chrome.exe", "MZ browser");
      test::WriteFile(payload + L"\\uninstall.exe", "MZ uninstaller");
      test::MakeFolder(payload + L"\\locales");
      test::WriteFile(payload + L"\\locales\\en-US.pak", "pak");
    }
    ASSERT_TRUE(host::SetCurrentDirectoryTo(work));
    host::ClearShownBoxes();
    DWORD result = Install(L"C:\\K");
    if (w.fits) {
      EXPECT_EQ(result, 1u) << w.length;
      EXPECT_TRUE(test::Exists(L"C:\\K\\locales\\en-US.pak")) << w.length;
    } else {
      EXPECT_EQ(result, 0u) << w.length;
      ASSERT_EQ(host::ShownBoxes().size(), 1u) << w.length;
      EXPECT_EQ(
          host::ShownBoxes()[0].text,
          L"Error. Win32 error code is 206\r\nPlease start Kestrova Setup in the folder where Kestrova was unpacked.")
          << w.length;
    }
  }
}

}  // namespace
