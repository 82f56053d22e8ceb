// The install procedure: its order, its progress, the guard that keeps it
// from deleting what is not Kestrova's, and every way the copy can fail.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/log.h"
#include "common/turn.h"
#include "support/install_fixture.h"
#include "support/refusals.h"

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

// The record of the earlier installation knows what it put there: a file
// the new payload no longer has goes too, and so does a different browser.
TEST_F(InstallTest, AReinstallReplacesTheEarlierInstallation) {
  test::WriteFile(L"C:\\work\\Kestrova\\old-version.dll", "old");
  test::WriteFile(L"C:\\work\\Kestrova\\chrome.exe", "MZ older browser");
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  test::RemoveTree(L"C:\\work\\Kestrova");
  MakePayload();
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_FALSE(test::Exists(L"C:\\K\\old-version.dll"));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

TEST_F(InstallTest, TheRemainsOfAnInterruptedCopyAreCleared) {
  // Staged beside the target: only entries the payload has at the same
  // place, one file shorter than the payload's, and no chrome.exe yet.
  test::MakeFolder(L"C:\\K.kestrova-new");
  test::MakeFolder(L"C:\\K.kestrova-new\\locales");
  test::WriteFile(L"C:\\K.kestrova-new\\locales\\EN-US.pak", "pa");
  test::WriteFile(L"C:\\K.kestrova-new\\UNINSTALL.EXE", "MZ uninstaller");
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
}

struct RefusedFolder {
  std::wstring folder;
  std::wstring says;  // the whole message
  std::function<void()> prepare;
};

// Every refusal message in full, once each, with the folder as typed in it.
TEST_F(InstallTest, RefusesFoldersItMustNotClearAndLosesNothing) {
  const std::wstring tooLong = L"C:\\" + std::wstring(597, L'a');
  const std::string drive = root_ + "/drive_c";
  using test::Refusal;
  using test::Refused;
  const RefusedFolder kRefusals[] = {
      {L"", Refusal(Refused::kNoFolder, L"")},
      {L"Kestrova", Refusal(Refused::kNotFull, L"Kestrova")},
      {L"\\Kestrova", Refusal(Refused::kNotFull, L"\\Kestrova")},
      {L"C:Kestrova", Refusal(Refused::kNotFull, L"C:Kestrova")},
      {L"\\\\?\\C:\\K", Refusal(Refused::kRawForm, L"\\\\?\\C:\\K")},
      // At most 260 characters of the folder are shown.
      {tooLong, Refusal(Refused::kTooLong, tooLong.substr(0, 520) + L"...")},
      {L"C:\\", Refusal(Refused::kDriveRoot, L"C:\\")},
      {L"c:/", Refusal(Refused::kDriveRoot, L"c:/")},
      {L"\\\\server\\share", Refusal(Refused::kDriveRoot, L"\\\\server\\share")},
      {L"\\\\server\\share\\", Refusal(Refused::kDriveRoot, L"\\\\server\\share\\")},
      {L"\\\\server", Refusal(Refused::kDriveRoot, L"\\\\server")},
      {L"C:\\Windows\\..", Refusal(Refused::kDotOrBlank, L"C:\\Windows\\..")},
      {L"C:\\. \\", Refusal(Refused::kDotOrBlank, L"C:\\. \\")},
      {L"C:\\Dat?", Refusal(Refused::kBadCharacter, L"C:\\Dat?")},
      {L"C:\\Apps\\nul.txt", Refusal(Refused::kDevice, L"C:\\Apps\\nul.txt")},
      {L"C:\\work\\Kestrova", Refusal(Refused::kOverlapsStart, L"C:\\work\\Kestrova", L"C:\\work")},
      {L"C:\\Users\\letter.txt", Refusal(Refused::kFile, L"C:\\Users\\letter.txt"),
       [] { test::WriteFile(L"C:\\Users\\letter.txt", "x"); }},
      {L"C:\\Data", Refusal(Refused::kForeign, L"C:\\Data", L"C:\\Data\\chrome.exe"),
       [] {
         test::MakeFolder(L"C:\\Data");
         test::WriteFile(L"C:\\Data\\chrome.exe.txt", "notes");
         test::MakeFolder(L"C:\\Data\\chrome.exe");  // a folder, not the browser
       }},
      {L"C:\\Linked", Refusal(Refused::kLink, L"C:\\Linked"),
       [&] {
         test::MakeFolder(L"C:\\Elsewhere");
         test::WriteFile(L"C:\\Elsewhere\\mine.txt", "mine");
         std::filesystem::create_directory_symlink(drive + "/Elsewhere", drive + "/Linked");
       }},
      // An earlier installation holding a name Windows would read as another.
      {L"C:\\Odd", Refusal(Refused::kOddName, L"C:\\Odd\\locales "),
       [&] {
         std::filesystem::copy(drive + "/work/Kestrova", drive + "/Odd", std::filesystem::copy_options::recursive);
         std::filesystem::create_directory(drive + "/Odd/locales ");
       }},
  };
  for (const auto &r : kRefusals) {
    SCOPED_TRACE(test::Narrow(r.folder));
    if (r.prepare) r.prepare();
    host::ClearShownBoxes();
    EXPECT_EQ(Install(r.folder), 0u);
    EXPECT_EQ(progress_, kFailedRun);
    ASSERT_EQ(host::ShownBoxes().size(), 1u);
    const auto &box = host::ShownBoxes()[0];
    EXPECT_EQ(box.caption, L"Kestrova Setup");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(box.text, r.says);
  }
  EXPECT_TRUE(test::Exists(L"C:\\Users\\letter.txt"));
  EXPECT_TRUE(test::Exists(L"C:\\Data\\chrome.exe.txt"));
  EXPECT_TRUE(test::Exists(L"C:\\Elsewhere\\mine.txt"));
  EXPECT_TRUE(test::Exists(L"C:\\Odd\\chrome.exe"));
  EXPECT_TRUE(test::IsFolder(L"C:\\Windows\\Fonts"));
  std::string browser;
  EXPECT_TRUE(test::ReadFile(L"C:\\work\\Kestrova\\chrome.exe", &browser));
  EXPECT_EQ(browser, "MZ browser");
  EXPECT_FALSE(test::Exists(L"C:\\chrome.exe"));
}

TEST_F(InstallTest, RefusesAPathTooLongForTheStagedCopy) {
  // The new installation is staged beside the target under a name 13
  // characters longer, which must stay below 260 characters too.
  std::wstring parent = L"C:\\" + std::wstring(117, L'k');
  std::wstring longest = parent + L"\\" + std::wstring(125, L'k');
  ASSERT_EQ(longest.size(), 246u);
  ASSERT_TRUE(test::MakeFolder(parent));
  for (size_t extra : {1u, 14u, 40u, 300u}) {
    std::wstring folder = longest + std::wstring(extra, L'k');
    // Past 520 characters the message shows the first 520 and "...".
    std::wstring shown = folder.size() > 520 ? folder.substr(0, 520) + L"..." : folder;
    host::ClearShownBoxes();
    EXPECT_EQ(Install(folder), 0u);
    EXPECT_EQ(progress_, kFailedRun);
    ASSERT_EQ(host::ShownBoxes().size(), 1u);
    EXPECT_EQ(host::ShownBoxes()[0].text, test::Refusal(test::Refused::kTooLong, shown)) << extra;
  }
  // 246 characters pass the guard; here the payload's own files would not
  // fit below 260 characters, and the copy says so before anything changes.
  host::ClearShownBoxes();
  EXPECT_EQ(Install(longest), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].text, L"Error. Win32 error code is 206\r\nKestrova Setup could not copy \"" +
                                            longest + L"\\locales\\en-US.pak\".");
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
  EXPECT_EQ(host::ShownBoxes()[0].text,
            L"Error. Win32 error code is 3\r\nKestrova Setup found no folder Kestrova to install in \"C:\\elsewhere\". "
            L"Please start Kestrova Setup in the folder where Kestrova was unpacked.");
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
    EXPECT_EQ(host::ShownBoxes()[0].text,
              L"Error. Win32 error code is 2\r\nKestrova Setup found no folder Kestrova to install in \"C:\\work\". "
              L"Please start Kestrova Setup in the folder where Kestrova was unpacked.");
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
      L"occurring.\r\nCheck Task Manager's Processes tab for instances of chrome.exe, close them and try again.";
  wchar_t local[MAX_PATH] = {0};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local), S_OK);
  // A write refused for rights says how to go on.
  const std::wstring rights =
      L"Kestrova Setup has no right to write to \"C:\\K\". Please start Kestrova Setup as administrator, or install "
      L"for the current user into a folder of your own, for example " +
      std::wstring(local) + L"\\Kestrova, and try again.";
  const std::wstring unreadable = test::Refusal(test::Refused::kUnreadable, L"C:\\K", L"32");
  const Fault kFaults[] = {
      {"GetCurrentDirectoryW", 1, ERROR_ACCESS_DENIED, L"Error",
       L"Error. Win32 error code is 5\r\nPlease start Kestrova Setup in the folder where Kestrova was unpacked."},
      {"CreateDirectoryW", 1, ERROR_ACCESS_DENIED, L"Kestrova Setup", rights.c_str()},
      {"CopyFileExW", 1, ERROR_DISK_FULL, L"Error",
       L"Error. Win32 error code is 112\r\nThere is not enough free space for \"C:\\K\": Kestrova needs 1 MB. Please "
       L"free some space or choose another drive, and try again."},
      {"CopyFileExW", 3, ERROR_ACCESS_DENIED, L"Kestrova Setup", rights.c_str()},
      // A copy that fails without saying why must not read as success.
      {"CopyFileExW", 2, 0, L"Error",
       L"Error. Win32 error code is 29\r\nKestrova Setup could not copy \"C:\\K\\locales\\en-US.pak\"."},
      // A file of the earlier installation is held open by another program
      // (no call fails: the file is held, below).
      {"(held)", 0, 0, L"Kestrova Setup", clearing.c_str()},
      // Every open failing, even the one that only asks what a folder is:
      // the target cannot be told from the folder started from.
      {"CreateFileW", 0, ERROR_SHARING_VIOLATION, L"Kestrova Setup", unreadable.c_str()},
      // The earlier installation cannot be set aside: held open, or for the user's rights.
      {"MoveFileExW", 1, ERROR_SHARING_VIOLATION, L"Kestrova Setup", clearing.c_str()},
      {"MoveFileExW", 1, ERROR_ACCESS_DENIED, L"Kestrova Setup", rights.c_str()},
      // The new one cannot take its place: the earlier one goes back.
      {"MoveFileExW", 2, ERROR_ACCESS_DENIED, L"Kestrova Setup", rights.c_str()},
      {"MoveFileExW", 2, ERROR_SHARING_VIOLATION, L"Error",
       L"Error. Win32 error code is 32\r\nKestrova Setup could not copy \"C:\\K\"."},
  };
  ASSERT_EQ(Install(L"C:\\K"), 1u);  // the earlier installation, one of its files rewritten
  test::WriteFile(L"C:\\K\\locales\\en-US.pak", "PAK");
  for (const auto &f : kFaults) {
    std::string label = std::string(f.call) + " #" + std::to_string(f.occurrence);
    host::ClearShownBoxes();
    host::ClearFaults();
    HANDLE held = INVALID_HANDLE_VALUE;
    if (std::string(f.call) == "(held)") {
      held = CreateFileW(L"C:\\K\\chrome.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    } else {
      host::FailCall(f.call, f.occurrence, f.error);
    }
    EXPECT_EQ(Install(L"C:\\K"), 0u) << label;
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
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
    EXPECT_TRUE(test::ReadFile(L"C:\\K\\locales\\en-US.pak", &earlier)) << label;
    EXPECT_EQ(earlier, "PAK") << label;
    host::ClearFaults();
  }
}

TEST_F(InstallTest, ACopyThatReportsSuccessButLeftAFileOutFails) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  test::WriteFile(L"C:\\K\\locales\\en-US.pak", "PAK");
  host::ClearShownBoxes();
  host::ClearFaults();
  host::LieCall("CopyFileExW", 2);
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].text,
            L"Error. Win32 error code is 29\r\nKestrova Setup could not copy \"C:\\K\\locales\\en-US.pak\".");
  std::string earlier;
  EXPECT_TRUE(test::ReadFile(L"C:\\K\\locales\\en-US.pak", &earlier));
  EXPECT_EQ(earlier, "PAK");
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
}

TEST_F(InstallTest, ASecondRunAfterAFailureStartsAgain) {
  host::FailCall("CopyFileExW", 1, ERROR_DISK_FULL);
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  host::ClearFaults();
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_EQ(progress_, kFullRun);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

// An unattended run watches nothing: the installation runs all the same,
// and its refusals still come, in boxes of no window.
TEST_F(InstallTest, WithoutAWatchTheInstallationRunsAlone) {
  const InstallOptions other = test::Options(L"C:\\Other");
  const InstallOptions none = test::Options(L"");
  EXPECT_EQ(RunInstall(nullptr, &other, nullptr), static_cast<DWORD>(INSTALL_DONE));
  EXPECT_TRUE(HoldsPayload(L"C:\\Other"));
  EXPECT_EQ(RunInstall(nullptr, &none, nullptr), static_cast<DWORD>(INSTALL_FAILED));
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].owner, nullptr);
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
    const wchar_t *where;  // what could not be examined
    const wchar_t *code;
  } kFaults[] = {
      // The presence of the target itself (after the payload's three).
      {"GetFileAttributesW", 4, L"C:\\K", L"5"},
      // The listing of the target (after the payload's four, and its fifteen
      // looks further, which a watched run walks first for the bar's total).
      {"FindFirstFileW", 5, L"C:\\K", L"5"},
      // A listing cut short is no proof either.
      {"FindNextFileW", 17, L"C:\\K", L"8"},
  };
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  test::WriteFile(L"C:\\K\\locales\\en-US.pak", "PAK");
  for (const auto &f : kFaults) {
    SCOPED_TRACE(testing::Message() << f.call << " #" << f.occurrence);
    host::ClearShownBoxes();
    host::ClearFaults();
    host::FailCall(f.call, f.occurrence, host::RealisticError(f.call));
    EXPECT_EQ(Install(L"C:\\K"), 0u);
    ASSERT_EQ(host::ShownBoxes().size(), 1u);
    EXPECT_EQ(host::ShownBoxes()[0].text, test::Refusal(test::Refused::kUnreadable, f.where, f.code));
    std::string earlier;
    EXPECT_TRUE(test::ReadFile(L"C:\\K\\locales\\en-US.pak", &earlier));
    EXPECT_EQ(earlier, "PAK");
    EXPECT_EQ(host::CallCount("CopyFileExW"), 0);
    host::ClearFaults();
  }
}

// Another installer of the same machine in the middle of its run: a child
// process that holds the turn until it is told to end.
class OtherInstallation {
 public:
  OtherInstallation() {
    if (pipe(ready_) != 0 || pipe(release_) != 0) return;
    child_ = fork();
    if (child_ != 0) return;
    // Without its own copy of the write end, a parent that fails before it
    // lets go still ends this child when it exits.
    close(release_[1]);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\KestrovaSetup");
    char c = WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0 ? 'y' : 'n';
    if (write(ready_[1], &c, 1) != 1 || read(release_[0], &c, 1) != 1) _exit(1);
    _exit(0);  // the turn goes with the process
  }
  // Whether the other installation holds the turn now.
  bool Running() {
    char c = 0;
    return child_ > 0 && read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  // Lets the other installation end, and waits until it has.
  void End() {
    if (child_ <= 0) return;
    int status = 0;
    if (write(release_[1], "x", 1) == 1) waitpid(child_, &status, 0);
    child_ = 0;
  }
  ~OtherInstallation() { End(); }

 private:
  int ready_[2], release_[2];
  pid_t child_ = -1;
};

// Whether any process holds the machine's turn: the lock of the emulated
// mutex, taken through a descriptor of its own.
bool TurnIsFree(const std::string &root) {
  int fd = open((root + "/locks/Global_KestrovaSetup").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// A run killed in the middle of its swap leaves the machine's turn abandoned,
// the earlier installation set aside and the new one staged. The next run
// takes the abandoned turn as its own, holds it while it finishes what the
// killed run left, and lets it go at its end.
TEST_F(InstallTest, ATurnLeftByAKilledRunIsTakenAndWhatItLeftIsFinished) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  test::WriteFile(L"C:\\work\\Kestrova\\chrome.exe", "MZ a newer browser");
  host::ClearFaults();
  pid_t killed = fork();
  if (killed == 0) {
    // Between the swap's two renames.
    host::WhenCalled("MoveFileExW", 2, [] { std::raise(SIGKILL); });
    Install(L"C:\\K");
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_FALSE(test::Exists(L"C:\\K"));
  ASSERT_TRUE(test::Exists(L"C:\\K.kestrova-old") && test::Exists(L"C:\\K.kestrova-new"));

  bool heldMeanwhile = false;
  host::WhenCalled("CopyFileExW", 1, [&] { heldMeanwhile = !TurnIsFree(root_); });
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_TRUE(host::ShownBoxes().empty());
  EXPECT_TRUE(heldMeanwhile);
  EXPECT_TRUE(TurnIsFree(root_));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old") || test::Exists(L"C:\\K.kestrova-new"));
}

// One installation at a time: while another holds the machine's turn, the
// window says so and keeps everything, and an unattended run waits for it,
// saying so in the log.
TEST_F(InstallTest, OneInstallationAtATime) {
  OtherInstallation other;
  ASSERT_TRUE(other.Running());

  static int window;
  HWND owner = reinterpret_cast<HWND>(&window);
  const InstallOptions options = test::Options(L"C:\\K");
  EXPECT_EQ(RunInstall(owner, &options, nullptr), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].text,
            L"Kestrova Setup is already installing Kestrova. Please wait until it has finished and try again.");
  EXPECT_FALSE(test::Exists(L"C:\\K"));

  // The other installation ends only once this run is waiting for it: the
  // first wait is the quick look, the second the real one.
  bool waiting = false;
  host::ClearFaults();
  host::WhenCalled("WaitForSingleObject", 2, [&] {
    waiting = true;
    other.End();
  });
  test::WriteFile(L"C:\\wait.log", "");
  OpenLog(L"C:\\wait.log");
  EXPECT_EQ(RunInstall(nullptr, &options, nullptr), 1u);
  CloseLog();
  host::ClearFaults();
  EXPECT_TRUE(waiting) << "the run did not wait for the other installation";
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  std::string log;
  ASSERT_TRUE(test::ReadFile(L"C:\\wait.log", &log));
  EXPECT_NE(log.find("turn: another installation is running: waiting for it, at most 10 minutes"), std::string::npos)
      << log;
  EXPECT_NE(log.find("turn: taken"), std::string::npos) << log;
}

// An unattended run waits no longer than its limit, then ends with the code
// deployment tools retry (1618), changing nothing.
TEST_F(InstallTest, AnUnattendedRunGivesUpAfterItsLimit) {
  OtherInstallation other;
  ASSERT_TRUE(other.Running());
  const DWORD limit = g_TurnWaitLimit;
  g_TurnWaitLimit = 50;
  int code = RunProgram({L"--silent", L"--path=C:\\K", L"--no_message_boxes", L"--log=C:\\wait.log"});
  g_TurnWaitLimit = limit;
  EXPECT_EQ(code, 1618);
  EXPECT_FALSE(test::Exists(L"C:\\K"));
  std::string log;
  ASSERT_TRUE(test::ReadFile(L"C:\\wait.log", &log));
  for (const char *line :
       {"turn: another installation is running: waiting", "turn: given up, the other installation still runs",
        "message (not shown): Kestrova Setup is already installing Kestrova.", "exit code: 1618"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A box that ends an attempt lets go of the turn first: left open in one
// window, it holds up no other installation on the machine.
TEST_F(InstallTest, ABoxLeftOpenHoldsUpNoOtherInstallation) {
  const struct {
    const char *what;
    std::function<void()> prepare;
  } kFailures[] = {
      {"a refused folder",
       [] {
         test::MakeFolder(L"C:\\K");
         test::WriteFile(L"C:\\K\\letter.txt", "mine");
       }},
      {"a failed copy", [] { host::FailCall("CopyFileExW", 2, ERROR_DISK_FULL); }},
      {"a failed swap", [] { host::FailCall("MoveFileExW", 1, ERROR_ACCESS_DENIED); }},
  };
  static int window;
  const InstallOptions options = test::Options(L"C:\\K");
  for (const auto &failure : kFailures) {
    FreshMachine();
    failure.prepare();
    bool free = false;
    host::WhenCalled("MessageBoxW", 1, [&] { free = TurnIsFree(root_); });
    EXPECT_EQ(RunInstall(reinterpret_cast<HWND>(&window), &options, nullptr), 0u) << failure.what;
    EXPECT_EQ(host::ShownBoxes().size(), 1u) << failure.what;
    EXPECT_TRUE(free) << failure.what << ": the turn was held while the box was open";
    host::ClearFaults();
  }
}

// Two programs started together into one folder: both complete, one after
// the other, and the folder holds the payload.
TEST_F(InstallTest, TwoProgramsAtOnceBothComplete) {
  std::string command = "cd " + root_ + "/drive_c/work && export KESTROVA_SETUP_ROOT=" + root_ + " && (" +
                        KESTROVA_SETUP_BINARY + " --silent '--path=C:\\K' > /dev/null 2>&1; echo $? > " + root_ +
                        "/first) & (" + KESTROVA_SETUP_BINARY +
                        " --silent '--path=C:\\K' > /dev/null 2>&1; echo $? > " + root_ + "/second) & wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string first, second;
  std::ifstream(root_ + "/first") >> first;
  std::ifstream(root_ + "/second") >> second;
  EXPECT_EQ(first + second, "11");
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new") || test::Exists(L"C:\\K.kestrova-old"));
}

}  // namespace
