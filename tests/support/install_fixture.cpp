/*
 * Prepares and drives a simulated machine for one install test. SetUp opens a sandbox named after
 * the process and the test, silences message boxes, makes the clock advance one millisecond per
 * look and writes the payload into C:\work. TearDown undoes those host settings and deletes the
 * sandbox. RunProgram enters through wWinMain with a built command line, while Install calls
 * RunInstall directly with callbacks that store progress and the unfinished count in fields the
 * test then reads. The free helpers read logs and host folders back for assertions.
 */
#include "support/install_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/message.h"

namespace test {

// Returns an empty list when the file cannot be read. Each line first loses a trailing carriage
// return, so CRLF and LF logs compare alike, and then its first 20 characters, taken as the time
// stamp; a line of 20 characters or fewer is kept whole rather than emptied.
std::vector<std::string> LogLines(const std::wstring &file) {
  std::string content;
  std::vector<std::string> lines;
  if (!ReadFile(file, &content)) return lines;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.size() > 20 ? line.substr(20) : line);
  }
  return lines;
}

// Keys are full paths with hostFolder's length cut off, so hostFolder given without a trailing
// slash makes every key start with "/". Folders get a trailing "/" and an empty value, so an empty
// folder still shows in a comparison; files are read whole in binary.
std::map<std::string, std::string> FolderContents(const std::string &hostFolder) {
  std::map<std::string, std::string> files;
  for (auto it = std::filesystem::recursive_directory_iterator(hostFolder); it != std::filesystem::end(it); ++it) {
    std::string path = it->path().string().substr(hostFolder.size());
    if (it->is_directory()) {
      files[path + "/"] = "";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      files[path] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  return files;
}

void InstallTest::SetUp() {
  // The process id and the test's name keep the sandboxes of parallel runs and of different tests
  // apart; remove_all clears one that an interrupted earlier run left behind.
  root_ = "/tmp/kestrova-install-" + std::to_string(getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::remove_all(root_);
  host::OpenSandbox(root_);
  host::SetBoxesQuiet(true);
  // A clock that moves a millisecond a look: what the program does between
  // two looks at it is the same from run to run.
  host::SetTickStep(1);
  // A run of the program before, in this process, may have left its boxes off.
  g_NoMessageBoxes = 0;
  // Comes last because it writes through the sandbox just opened and moves the current directory
  // into it.
  MakePayload();
}

void InstallTest::TearDown() {
  // Resets host state that the test may have changed, so an injected fault or a switched-off
  // administrator does not carry into the next test.
  host::SetTickStep(0);
  host::ClearFaults();
  host::SetAdministrator(true);
  // Leave the process where the next test can start from.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(root_);
}

// Folders are made before the files in them. A failing ASSERT_TRUE at the end returns from this
// function only: SetUp goes on, with the test marked failed.
void InstallTest::MakePayload(const std::wstring &work) {
  MakeFolder(work);
  std::wstring payload = work + L"\\Kestrova";
  MakeFolder(payload);
  WriteFile(payload + L"\\chrome.exe", "MZ browser");
  WriteFile(payload + L"\\uninstall.exe", "MZ uninstaller");
  MakeFolder(payload + L"\\locales");
  WriteFile(payload + L"\\locales\\en-US.pak", "pak");
  MakeFolder(payload + L"\\resources");
  MakeFolder(payload + L"\\resources\\inspector");
  WriteFile(payload + L"\\resources\\inspector\\main.js", "js");
  // Eight bytes that start with a NUL; the explicit length keeps them all, where the bare literal
  // would give an empty string.
  WriteFile(work + L"\\NotoEmoji.ttf", std::string("\0\1\0\0font", 8));
  ASSERT_TRUE(host::SetCurrentDirectoryTo(work));
}

int InstallTest::RunProgram(const std::vector<std::wstring> &arguments) {
  // The program's path comes first, as on any Windows command line; CommandLineFromArguments joins
  // the list into the single line that GetCommandLineW then returns.
  std::vector<std::wstring> line{L"C:\\setup\\kestrova-setup.exe"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  host::SetCommandLine(host::CommandLineFromArguments(line));
  // A static's address gives a handle that is non-null and the same on every call; the show value
  // 1 is SW_SHOWNORMAL.
  static int module;
  return wWinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, GetCommandLineW(), 1);
}

UserNamed::UserNamed(const std::string &name) {
  const char *before = std::getenv("USER");
  // Records whether USER existed at all, so the destructor can tell an absent variable from an
  // empty one.
  had_ = before != nullptr;
  before_ = had_ ? before : "";
  setenv("USER", name.c_str(), 1);
}

UserNamed::~UserNamed() {
  // Restores the earlier value, or removes USER when there was none, so the tests that follow see
  // the environment as it was.
  if (had_) {
    setenv("USER", before_.c_str(), 1);
  } else {
    unsetenv("USER");
  }
}

// Fills the scope and zeroes every other field, so emoji, shortcuts, noRegistry, ungoogled and
// classic are all off.
InstallOptions Options(const wchar_t *folder, DWORD perUser) { return {folder, perUser, 0, 0, 0, 0, 0}; }

DWORD InstallTest::Install(const std::wstring &folder, DWORD emoji, DWORD shortcuts, DWORD noRegistry, DWORD ungoogled,
                           DWORD classic) {
  const InstallOptions options = {folder.c_str(), perUser_, emoji, shortcuts, noRegistry, ungoogled, classic};
  // The fixture goes in as the context pointer, which the captureless lambdas cast back. Answer
  // always returns 0 and Committed does nothing, so only Progress and Completed record anything.
  InstallWatch watch = {this, nullptr, nullptr, nullptr, nullptr};
  watch.Progress = [](void *self, int position) { static_cast<InstallTest *>(self)->progress_.push_back(position); };
  watch.Answer = [](void *) -> DWORD { return 0; };
  watch.Committed = [](void *) {};
  watch.Completed = [](void *self, const InstallOutcome *outcome) {
    static_cast<InstallTest *>(self)->unfinished_ = outcome->Unfinished;
  };
  // Cleared before each run so the fields describe this run alone; unfinished_ stays 0 when
  // Completed is never called.
  progress_.clear();
  unfinished_ = 0;
  return RunInstall(nullptr, &options, &watch);
}

// Each of the four payload files must exist in both places with equal bytes. Then the record must
// exist, and the top level must hold exactly one entry more than the payload; subfolders are
// checked only through the files named here.
bool InstallTest::HoldsPayload(const std::wstring &folder, const std::wstring &payload) {
  std::string a, b;
  for (const wchar_t *name : {L"chrome.exe", L"uninstall.exe", L"locales\\en-US.pak", L"resources\\inspector\\main.js"})
    if (!ReadFile(folder + L"\\" + name, &a) || !ReadFile(payload + L"\\" + name, &b) || a != b) return false;
  // The payload's entries and the install record beside them.
  return ReadFile(folder + L"\\kestrova-setup.record", &a) &&
         ListFolder(folder).size() == ListFolder(payload).size() + 1;
}

std::vector<std::wstring> InstallTest::BoxTexts() {
  std::vector<std::wstring> texts;
  // Keeps only the text of each box the host recorded as shown.
  for (const auto &box : host::ShownBoxes()) texts.push_back(box.text);
  return texts;
}

}  // namespace test
