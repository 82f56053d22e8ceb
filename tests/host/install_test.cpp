// The install procedure: its order, its progress, the guard that keeps it
// from deleting what is not Kestrova's, and every way the copy can fail.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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
  // Only entries the payload has at the same place, and no chrome.exe yet.
  test::MakeFolder(L"C:\\K");
  test::MakeFolder(L"C:\\K\\locales");
  test::WriteFile(L"C:\\K\\locales\\EN-US.pak", "half");
  test::WriteFile(L"C:\\K\\UNINSTALL.EXE", "partial");
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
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
      {L"C:\\Windows\\..", L"which Windows would change", nullptr},
      {L"C:\\. \\", L"which Windows would change", nullptr},
      {L"\\\\server\\share", L"is the root of a drive or share", nullptr},
      {L"\\\\server\\share\\", L"is the root of a drive or share", nullptr},
      {L"\\\\server", L"is the root of a drive or share", nullptr},
      {L"C:\\Users\\letter.txt", L"is a file, not a folder", [] { test::WriteFile(L"C:\\Users\\letter.txt", "x"); }},
      {L"C:\\Users", L"holds files that are not part of Kestrova, such as", nullptr},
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

TEST_F(InstallTest, RefusesAPathTooLongForTheStagedCopy) {
  // The new installation is staged beside the target under a name 13
  // characters longer, which must stay below 260 characters too.
  std::wstring parent = L"C:\\" + std::wstring(117, L'k');
  std::wstring longest = parent + L"\\" + std::wstring(125, L'k');
  ASSERT_EQ(longest.size(), 246u);
  ASSERT_TRUE(test::MakeFolder(parent));
  for (size_t extra : {1u, 14u, 40u}) {
    host::ClearShownBoxes();
    EXPECT_EQ(Install(longest + std::wstring(extra, L'k')), 0u);
    EXPECT_EQ(progress_, kFailedRun);
    ASSERT_EQ(host::ShownBoxes().size(), 1u);
    EXPECT_NE(host::ShownBoxes()[0].text.find(L"is too long"), std::wstring::npos);
  }
  // 246 characters pass the guard; here the payload's own files would not
  // fit below 260 characters, and the copy says so before anything changes.
  host::ClearShownBoxes();
  EXPECT_EQ(Install(longest), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].text, L"Error. Win32 error code is 206");
  EXPECT_EQ(test::ListFolder(parent), std::vector<std::wstring>{});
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

TEST_F(InstallTest, APayloadWithoutItsProgramFilesDeletesNothing) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  for (const wchar_t *missing : {L"chrome.exe", L"uninstall.exe"}) {
    test::RemoveTree(L"C:\\work\\Kestrova");
    MakePayload();
    test::RemoveTree(std::wstring(L"C:\\work\\Kestrova\\") + missing);
    host::ClearShownBoxes();
    EXPECT_EQ(Install(L"C:\\K"), 0u);
    ASSERT_EQ(host::ShownBoxes().size(), 1u);
    EXPECT_EQ(host::ShownBoxes()[0].text, L"Error. Win32 error code is 2");
    EXPECT_TRUE(test::Exists(std::wstring(L"C:\\K\\") + missing));
  }
  // An empty payload folder is no payload either.
  test::RemoveTree(L"C:\\work\\Kestrova");
  test::MakeFolder(L"C:\\work\\Kestrova");
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  EXPECT_TRUE(test::Exists(L"C:\\K\\locales\\en-US.pak"));
}

struct Fault {
  const char *call;
  int occurrence;
  DWORD error;
  const wchar_t *caption;
  const wchar_t *text;
};

// Faults in the copy and the swap, with an earlier installation in place:
// each is shown, ends the run, and leaves the earlier installation as it was.
TEST_F(InstallTest, EveryFailureOfTheCopyOrTheSwapKeepsTheEarlierInstallation) {
  const std::wstring clearing =
      L"Clearing of target directory failed. Kestrova is likely running or a file permission issue is "
      L"occurring.\nCheck Task Manager's Processes tab for instances of chrome.exe, close them and try again.";
  const Fault kFaults[] = {
      {"GetCurrentDirectoryW", 1, ERROR_ACCESS_DENIED, L"Error", L"Error. Win32 error code is 5"},
      {"CreateDirectoryW", 1, ERROR_ACCESS_DENIED, L"Error", L"Error. Win32 error code is 5"},
      {"CopyFileW", 1, ERROR_DISK_FULL, L"Error", L"Error. Win32 error code is 112"},
      {"CopyFileW", 3, ERROR_ACCESS_DENIED, L"Error", L"Error. Win32 error code is 5"},
      // A copy that fails without saying why must not read as success.
      {"CopyFileW", 2, 0, L"Error", L"Error. Win32 error code is 29"},
      // A file of the earlier installation that another program holds open.
      {"CreateFileW", 2, ERROR_SHARING_VIOLATION, L"Kestrova Setup", clearing.c_str()},
      // The earlier installation cannot be set aside.
      {"MoveFileExW", 1, ERROR_SHARING_VIOLATION, L"Kestrova Setup", clearing.c_str()},
      // The new one cannot take its place: the earlier one goes back.
      {"MoveFileExW", 2, ERROR_ACCESS_DENIED, L"Error", L"Error. Win32 error code is 5"},
  };
  ASSERT_EQ(Install(L"C:\\K"), 1u);  // the earlier installation
  test::WriteFile(L"C:\\K\\earlier.txt", "of the earlier installation");
  for (const auto &f : kFaults) {
    std::string label = std::string(f.call) + " #" + std::to_string(f.occurrence);
    host::ClearShownBoxes();
    host::ClearFaults();
    host::FailCall(f.call, f.occurrence, f.error);
    EXPECT_EQ(Install(L"C:\\K"), 0u) << label;
    EXPECT_EQ(progress_, kFailedRun) << label;
    ASSERT_EQ(host::ShownBoxes().size(), 1u) << label;
    EXPECT_EQ(host::ShownBoxes()[0].caption, f.caption) << label;
    EXPECT_EQ(host::ShownBoxes()[0].text, f.text) << label;
    // No later step ran, and nothing of ours is left beside the target.
    EXPECT_EQ(host::CallCount("RegCreateKeyW"), 0) << label;
    EXPECT_EQ(host::CallCount("RegDeleteKeyW"), 0) << label;
    EXPECT_EQ(host::CallCount("CoInitialize"), 0) << label;
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new")) << label;
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old")) << label;
    std::string earlier;
    EXPECT_TRUE(test::ReadFile(L"C:\\K\\earlier.txt", &earlier)) << label;
    host::ClearFaults();
  }
}

TEST_F(InstallTest, ACopyThatReportsSuccessButLeftAFileOutFails) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  test::WriteFile(L"C:\\K\\earlier.txt", "of the earlier installation");
  host::ClearShownBoxes();
  host::ClearFaults();
  host::LieCall("CopyFileW", 2);
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].text, L"Error. Win32 error code is 29");
  EXPECT_TRUE(test::Exists(L"C:\\K\\earlier.txt"));
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
}

TEST_F(InstallTest, ASecondRunAfterAFailureStartsAgain) {
  host::FailCall("CopyFileW", 1, ERROR_DISK_FULL);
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

namespace {

using test::InstallTest;

// Whatever cannot be examined is not deleted: a failed query or listing
// refuses with its Win32 code, and nothing changes.
TEST_F(InstallTest, AnythingThatCannotBeExaminedIsRefused) {
  const struct {
    const char *call;
    int occurrence;
    const wchar_t *says;
  } kFaults[] = {
      // The presence of the target itself (after the two folders beside it).
      {"GetFileAttributesW", 6, L"could not examine \"C:\\K\" (Win32 error code 5)"},
      // The listing of the target.
      {"FindFirstFileW", 1, L"could not examine \"C:\\K\" (Win32 error code 5)"},
      // A listing cut short is no proof either.
      {"FindNextFileW", 2, L"(Win32 error code 8)"},
  };
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  test::WriteFile(L"C:\\K\\earlier.txt", "of the earlier installation");
  for (const auto &f : kFaults) {
    std::string label = std::string(f.call) + " #" + std::to_string(f.occurrence);
    host::ClearShownBoxes();
    host::ClearFaults();
    host::FailCall(f.call, f.occurrence, host::RealisticError(f.call));
    EXPECT_EQ(Install(L"C:\\K"), 0u) << label;
    ASSERT_EQ(host::ShownBoxes().size(), 1u) << label;
    EXPECT_NE(host::ShownBoxes()[0].text.find(f.says), std::wstring::npos) << test::Narrow(host::ShownBoxes()[0].text);
    EXPECT_TRUE(test::Exists(L"C:\\K\\earlier.txt")) << label;
    EXPECT_EQ(host::CallCount("CopyFileW"), 0) << label;
    host::ClearFaults();
  }
}

// One installation at a time: while another holds the machine's turn, the
// window says so and keeps everything, and an unattended run waits.
TEST_F(InstallTest, OneInstallationAtATime) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // Another installer of the same machine, in the middle of its run.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\KestrovaSetup");
    char c = WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) != 1) _exit(1);
    usleep(200000);
    _exit(0);  // the turn goes with the process
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  static int window;
  HWND owner = reinterpret_cast<HWND>(&window);
  EXPECT_EQ(RunInstall(owner, L"C:\\K", 0, 0, 0, 0, 0), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].text,
            L"Kestrova Setup is already installing Kestrova. Please wait until it has finished and try again.");
  EXPECT_FALSE(test::Exists(L"C:\\K"));

  // Unattended, the run waits for the other to end, then installs.
  ASSERT_EQ(write(release[1], "x", 1), 1);
  EXPECT_EQ(RunInstall(nullptr, L"C:\\K", 0, 0, 0, 0, 0), 1u);
  int status = 0;
  EXPECT_EQ(waitpid(other, &status, WNOHANG), other) << "the install did not wait for the other";
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

// Two programs started together into one folder: both complete, one after
// the other, and the folder holds the payload.
TEST_F(InstallTest, TwoProgramsAtOnceBothComplete) {
  std::string command = "cd " + root_ + "/drive_c/work && export KESTROVA_SETUP_ROOT=" + root_ + " && (" +
                        KESTROVA_SETUP_BINARY + " --silent '--path=C:\\K' > /dev/null 2>&1; echo $? > " + root_ +
                        "/first) & (" + KESTROVA_SETUP_BINARY + " --silent '--path=C:\\K' > /dev/null 2>&1; echo $? > " +
                        root_ + "/second) & wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string first, second;
  std::ifstream(root_ + "/first") >> first;
  std::ifstream(root_ + "/second") >> second;
  EXPECT_EQ(first + second, "11");
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new") || test::Exists(L"C:\\K.kestrova-old"));
}

}  // namespace
