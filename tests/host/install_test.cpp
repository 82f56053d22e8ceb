// The install procedure: its order, its progress, the guard that keeps it
// from deleting what is not Kestrova's, and every way the copy can fail.
#include "support/install_fixture.h"

namespace {

using test::InstallTest;

const std::vector<int> kFullRun = {10, 50, 70, 85, 100};
const std::vector<int> kFailedRun = {10, 0};

TEST_F(InstallTest, AFreshInstallCopiesThePayloadAndReportsEveryStep) {
  EXPECT_EQ(Install(L"C:\\Program Files\\Kestrova"), 1u);
  EXPECT_EQ(progress_, kFullRun);
  EXPECT_TRUE(HoldsPayload(L"C:\\Program Files\\Kestrova"));
  EXPECT_TRUE(host::ShownBoxes().empty());
  // The payload is copied, not moved.
  EXPECT_TRUE(test::Exists(L"C:\\work\\Kestrova\\chrome.exe"));
}

TEST_F(InstallTest, BothCopyFormsGiveTheSameFolder) {
  for (DWORD major : {5u, 6u, 10u}) {
    host::SetWindowsVersion(major, major == 5 ? 1 : 0, major == 5 ? 2600 : 7601);
    test::RemoveTree(L"C:\\K");
    EXPECT_EQ(Install(L"C:\\K"), 1u) << major;
    EXPECT_TRUE(HoldsPayload(L"C:\\K")) << major;
    EXPECT_FALSE(test::Exists(L"C:\\K\\Kestrova")) << major;
  }
}

TEST_F(InstallTest, AReinstallReplacesTheEarlierInstallation) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  test::WriteFile(L"C:\\K\\old-version.dll", "old");
  test::WriteFile(L"C:\\K\\Chrome.exe", "older browser");
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_FALSE(test::Exists(L"C:\\K\\old-version.dll"));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

TEST_F(InstallTest, TheRemainsOfAnInterruptedCopyAreCleared) {
  // Only names the payload has too, and no chrome.exe yet.
  test::MakeFolder(L"C:\\K");
  test::MakeFolder(L"C:\\K\\locales");
  test::WriteFile(L"C:\\K\\locales\\half.pak", "half");
  test::WriteFile(L"C:\\K\\UNINSTALL.EXE", "partial");
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_FALSE(test::Exists(L"C:\\K\\locales\\half.pak"));
}

struct Refusal {
  const wchar_t *folder;
  const wchar_t *says;
  void (*prepare)();
};

TEST_F(InstallTest, RefusesFoldersItMustNotClearAndLosesNothing) {
  const Refusal kRefusals[] = {
      {L"", L"No installation folder was given.", nullptr},
      {L"Kestrova", L"is not a full path", nullptr},
      {L"\\Kestrova", L"is not a full path", nullptr},
      {L"C:Kestrova", L"is not a full path", nullptr},
      {L"C:\\", L"is the root of a drive or share", nullptr},
      {L"c:/", L"is the root of a drive or share", nullptr},
      {L"C:\\Windows\\..", L"is the root of a drive or share", nullptr},
      {L"C:\\. \\", L"is the root of a drive or share", nullptr},
      {L"\\\\server\\share", L"is the root of a drive or share", nullptr},
      {L"\\\\server\\share\\", L"is the root of a drive or share", nullptr},
      {L"\\\\server", L"is not a full path", nullptr},
      {L"C:\\Users\\letter.txt", L"is a file, not a folder", [] { test::WriteFile(L"C:\\Users\\letter.txt", "x"); }},
      {L"C:\\Users", L"holds files that are not part of Kestrova", nullptr},
      {L"C:\\Data", L"holds files that are not part of Kestrova",
       [] {
         test::MakeFolder(L"C:\\Data");
         test::WriteFile(L"C:\\Data\\chrome.exe.txt", "notes");
         test::MakeFolder(L"C:\\Data\\chrome.exe");  // a folder, not the browser
       }},
  };
  for (const auto &r : kRefusals) {
    if (r.prepare) r.prepare();
    std::string before = test::Narrow(r.folder);
    host::ClearShownBoxes();
    EXPECT_EQ(Install(r.folder), 0u) << before;
    EXPECT_EQ(progress_, kFailedRun) << before;
    ASSERT_EQ(host::ShownBoxes().size(), 1u) << before;
    const auto &box = host::ShownBoxes()[0];
    EXPECT_EQ(box.caption, L"Kestrova Setup");
    EXPECT_NE(box.text.find(r.says), std::wstring::npos) << test::Narrow(box.text);
    if (*r.folder) {
      EXPECT_NE(box.text.find(r.folder), std::wstring::npos) << test::Narrow(box.text);
    }
  }
  EXPECT_TRUE(test::Exists(L"C:\\Users\\letter.txt"));
  EXPECT_TRUE(test::Exists(L"C:\\Data\\chrome.exe.txt"));
  EXPECT_TRUE(test::IsFolder(L"C:\\Windows\\Fonts"));
  EXPECT_FALSE(test::Exists(L"C:\\chrome.exe"));
}

TEST_F(InstallTest, RefusesAPathOf260CharactersOrMore) {
  // The delete and the copy would act on the first 259 characters: another folder.
  std::wstring parent = L"C:\\" + std::wstring(120, L'k');
  std::wstring cut = parent + L"\\" + std::wstring(135, L'k');  // 259 characters
  ASSERT_TRUE(test::MakeFolder(parent));
  ASSERT_TRUE(test::MakeFolder(cut));
  for (size_t extra : {1u, 40u}) {
    host::ClearShownBoxes();
    EXPECT_EQ(Install(cut + std::wstring(extra, L'k')), 0u);
    EXPECT_EQ(progress_, kFailedRun);
    ASSERT_EQ(host::ShownBoxes().size(), 1u);
    EXPECT_NE(host::ShownBoxes()[0].text.find(L"is too long"), std::wstring::npos);
    EXPECT_TRUE(test::IsFolder(cut));
  }
  // 259 characters pass the guard; here the payload's own files do not fit.
  host::ClearShownBoxes();
  EXPECT_EQ(Install(cut), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].caption, L"Error");
}

TEST_F(InstallTest, AMissingPayloadDeletesNothing) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  test::MakeFolder(L"C:\\elsewhere");
  ASSERT_TRUE(host::SetCurrentDirectoryTo(L"C:\\elsewhere"));
  host::ClearShownBoxes();
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  EXPECT_EQ(progress_, kFailedRun);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].caption, L"Error");
  EXPECT_EQ(host::ShownBoxes()[0].text, L"Error. Win32 error code is 3");
  EXPECT_EQ(host::ShownBoxes()[0].type, static_cast<UINT>(MB_ICONERROR));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

TEST_F(InstallTest, AWorkingDirectoryTooLongForThePayloadDeletesNothing) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  // 249 characters: the folder and "\\Kestrova" fit in 259, "\\Kestrova\\*" does not.
  std::wstring deep = L"C:\\" + std::wstring(246, L'w');
  ASSERT_TRUE(test::MakeFolder(deep));
  ASSERT_TRUE(test::MakeFolder(deep + L"\\Kestrova"));
  ASSERT_TRUE(host::SetCurrentDirectoryTo(deep));
  host::ClearShownBoxes();
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].text, L"Error. Win32 error code is 206");
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

struct Fault {
  const char *call;
  int occurrence;
  DWORD error;
  const wchar_t *caption;
  const wchar_t *text;
};

TEST_F(InstallTest, EveryFailureOfTheCopyStepsIsShownAndEndsTheRun) {
  const std::wstring clearing =
      L"Clearing of target directory failed. Kestrova is likely running or a file permission issue is "
      L"occurring.\nCheck Task Manager's Processes tab for instances of chrome.exe, close them and try again.";
  const Fault kFaults[] = {
      {"SHFileOperationW", 1, ERROR_SHARING_VIOLATION, L"Kestrova Setup", clearing.c_str()},
      {"RemoveDirectoryW", 1, ERROR_DIR_NOT_EMPTY, L"Kestrova Setup", clearing.c_str()},
      {"SHFileOperationW", 2, ERROR_DISK_FULL, L"Error", L"Error. Win32 error code is 112"},
      {"GetCurrentDirectoryW", 1, ERROR_ACCESS_DENIED, L"Error", L"Error. Win32 error code is 5"},
  };
  for (const auto &f : kFaults) {
    ASSERT_EQ(Install(L"C:\\K"), 1u);  // an earlier installation to clear
    host::ClearShownBoxes();
    host::ClearFaults();
    host::FailCall(f.call, f.occurrence, f.error);
    EXPECT_EQ(Install(L"C:\\K"), 0u) << f.call;
    EXPECT_EQ(progress_, kFailedRun) << f.call;
    ASSERT_EQ(host::ShownBoxes().size(), 1u) << f.call;
    EXPECT_EQ(host::ShownBoxes()[0].caption, f.caption) << f.call;
    EXPECT_EQ(host::ShownBoxes()[0].text, f.text) << f.call;
    // No later step ran.
    EXPECT_EQ(host::CallCount("RegOpenKeyExW"), 0) << f.call;
    EXPECT_EQ(host::CallCount("CoInitialize"), 0) << f.call;
    host::ClearFaults();
  }
}

TEST_F(InstallTest, ASecondRunAfterAFailureStartsAgainWithTheClearing) {
  host::FailCall("SHFileOperationW", 1, ERROR_DISK_FULL);
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  host::ClearFaults();
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_EQ(progress_, kFullRun);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

TEST_F(InstallTest, WithoutAProgressBarTheReportsGoNowhere) {
  ProgressBar = nullptr;
  EXPECT_EQ(RunInstall(nullptr, L"C:\\K", 0, 0, 0, 0, 0), 1u);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

}  // namespace
