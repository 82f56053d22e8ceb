// The registry on disk: registry.reg is never replaced or lost by mistake,
// each change is on disk when its call returns, a change cut short is passed
// over, and programs sharing one registry keep each other's changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/host/sandbox.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string &path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return "";
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

const char kSaved[] = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Saved]\n@=\"kept\"\n\n";

DWORD Number(const wchar_t *name) {
  DWORD number = 0xFFFFFFFF;
  test::ReadNumber(HKEY_CURRENT_USER, L"Software\\Store", name, &number);
  return number;
}

LSTATUS SetNumber(const wchar_t *name, DWORD number) {
  HKEY key;
  LSTATUS status = RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Store", &key);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof number);
  RegCloseKey(key);
  return status;
}

class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = "/tmp/kestrova-store-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    host::OpenSandbox(root_);
    host::SetBoxesQuiet(true);
    file_ = root_ + "/registry.reg";
  }
  void TearDown() override {
    host::SetRegistryJournalLimit(0);
    host::ClearFaults();
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
    fs::remove_all(root_ + "-elsewhere");
  }
  // Starts again on a fresh sandbox, as the next case of a table needs.
  void FreshMachine() {
    TearDown();
    SetUp();
  }
  // Runs the host program on this sandbox: "--silent --path=C:\K" with a
  // payload in the working folder; the exit code, its output in out_.
  int RunProgram(const std::string &prefix = "") {
    fs::create_directories(root_ + "/payload/Kestrova");
    WriteAll(root_ + "/payload/Kestrova/chrome.exe", "MZ");
    WriteAll(root_ + "/payload/Kestrova/uninstall.exe", "MZ");
    std::string command = "cd " + root_ + "/payload && " + prefix + " env KESTROVA_SETUP_ROOT=" + root_ + " " +
                          program_ + " --silent '--path=C:\\K' > " + root_ + "/out.txt 2>&1";
    int status = std::system(command.c_str());
    out_ = ReadAll(root_ + "/out.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string root_, file_, out_;
  std::string program_ = KESTROVA_SETUP_BINARY;
};

struct Refused {
  const char *what;
  void (*make)(const std::string &root, const std::string &file);
  const char *reason;  // in the message
};

// Each case leaves registry.reg as found, and the program stops with exit
// code 3 naming it, before it touches anything.
TEST_F(RegistryStore, OnlyAMissingFileStartsAFreshRegistry) {
  const Refused kCases[] = {
      {"a folder", [](const std::string &, const std::string &file) { fs::create_directories(file + "/inside"); },
       "is a folder"},
      {"a read-only file",
       [](const std::string &, const std::string &file) {
         WriteAll(file, kSaved);
         fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       "is read-only"},
      {"a link that leads nowhere",
       [](const std::string &root, const std::string &file) {
         fs::create_symlink(root + "-elsewhere/registry.reg", file);
       },
       "which does not exist"},
      {"a link to itself", [](const std::string &, const std::string &file) { fs::create_symlink(file, file); },
       "cannot be followed"},
      {"a named pipe", [](const std::string &, const std::string &file) { mkfifo(file.c_str(), 0644); },
       "is not a plain file"},
      {"text that does not parse",
       [](const std::string &, const std::string &file) {
         WriteAll(file, "Windows Registry Editor Version 5.00\n\n@=\"orphan\"\n");
       },
       "line 3"},
  };
  for (const Refused &c : kCases) {
    FreshMachine();
    c.make(root_, file_);
    struct stat before;
    ASSERT_EQ(lstat(file_.c_str(), &before), 0) << c.what;
    std::string content = ReadAll(file_);

    host::OpenSandbox(root_);
    std::string error;
    EXPECT_FALSE(host::RegistryLoad(&error)) << c.what;
    EXPECT_NE(error.find(file_), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    // Every call fails alike and nothing is written.
    LSTATUS status = host::RegistryLoadStatus();
    EXPECT_TRUE(status == ERROR_REGISTRY_IO_FAILED || status == ERROR_REGISTRY_CORRUPT) << c.what;
    HKEY key;
    EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\New", &key), status) << c.what;
    EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, L"Software", &key), status) << c.what;
    EXPECT_TRUE(host::SaveRegistry()) << c.what;
    host::OpenSandbox(root_);

    EXPECT_EQ(RunProgram(), 3) << c.what;
    EXPECT_NE(out_.find(file_), std::string::npos) << c.what << ": " << out_;
    EXPECT_NE(out_.find(c.reason), std::string::npos) << c.what << ": " << out_;
    EXPECT_FALSE(fs::exists(root_ + "/drive_c/K")) << c.what;
    struct stat after;
    ASSERT_EQ(lstat(file_.c_str(), &after), 0) << c.what;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": replaced";
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    EXPECT_EQ(ReadAll(file_), content) << c.what;
    EXPECT_FALSE(fs::exists(root_ + "-elsewhere")) << c.what << ": the link's target was made";
    EXPECT_FALSE(fs::exists(host::RegistryJournalPath())) << c.what;
  }
}

// Root reads and writes whatever the permission bits say, so these cases run
// the program as "nobody" when the tests run as root.
TEST_F(RegistryStore, AFileTheUserCannotReadOrWriteStopsTheProgram) {
  struct Case {
    const char *what;
    fs::perms file, folder;
    const char *reason;
    bool needsOtherOwner;  // only another user's file can be writable by its owner alone
  };
  const Case kCases[] = {
      {"unreadable", fs::perms::none, fs::perms::all, "cannot be opened (Permission denied)", false},
      {"not writable by this user", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
       fs::perms::all, "cannot be written (Permission denied)", true},
      {"in a folder this user cannot write", fs::perms::all,
       fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec, "its folder cannot be written", true},
  };
  const bool root = geteuid() == 0;
  if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to run the program as another user";
  for (const Case &c : kCases) {
    if (c.needsOtherOwner && !root) continue;
    FreshMachine();
    // The program where "nobody" may run it.
    fs::create_directories(root_ + "/bin");
    fs::copy_file(KESTROVA_SETUP_BINARY, root_ + "/bin/kestrova-setup");
    program_ = root_ + "/bin/kestrova-setup";
    fs::create_directories(root_ + "/drive_c");
    fs::create_directories(root_ + "/payload/Kestrova");
    WriteAll(root_ + "/payload/Kestrova/chrome.exe", "MZ");
    WriteAll(root_ + "/payload/Kestrova/uninstall.exe", "MZ");
    WriteAll(file_, kSaved);
    fs::permissions(file_, c.file);
    for (const auto &entry : fs::recursive_directory_iterator(root_))
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::all);
    fs::permissions(root_, c.folder);
    EXPECT_EQ(RunProgram(root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : ""), 3) << c.what << out_;
    EXPECT_NE(out_.find(file_), std::string::npos) << c.what << ": " << out_;
    EXPECT_NE(out_.find(c.reason), std::string::npos) << c.what << ": " << out_;
    EXPECT_FALSE(fs::exists(root_ + "/drive_c/K")) << c.what;
    EXPECT_EQ(ReadAll(file_), kSaved) << c.what;
    EXPECT_EQ(fs::status(file_).permissions(), c.file) << c.what;
  }
}

// A link is written through: the link stays, its final target takes the
// change, saved atomically beside it.
TEST_F(RegistryStore, ALinkStaysALinkAndItsTargetTakesTheChanges) {
  const std::string elsewhere = root_ + "-elsewhere";
  fs::create_directories(elsewhere);
  WriteAll(elsewhere + "/real.reg", kSaved);
  fs::create_symlink("real.reg", elsewhere + "/second-link.reg");
  fs::create_symlink("../" + fs::path(elsewhere).filename().string() + "/second-link.reg", file_);
  host::OpenSandbox(root_);
  ASSERT_EQ(SetNumber(L"Value", 7), ERROR_SUCCESS);
  EXPECT_EQ(host::RegistryJournalPath(), elsewhere + "/real.reg.journal");
  ASSERT_TRUE(host::SaveRegistry());

  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_TRUE(fs::is_symlink(elsewhere + "/second-link.reg"));
  std::string text = ReadAll(elsewhere + "/real.reg");
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Saved]\n@=\"kept\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Value\"=dword:00000007"), std::string::npos) << text;
  for (const auto &entry : fs::directory_iterator(root_))
    EXPECT_EQ(entry.path().filename().string().find("registry.reg."), std::string::npos) << entry.path();
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(elsewhere)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"real.reg", "second-link.reg"}));
  host::OpenSandbox(root_);
  EXPECT_EQ(Number(L"Value"), 7u);
}

// A change is on disk when its call returns: a program killed at any point
// after it loses nothing, and the next program reads it.
TEST_F(RegistryStore, EachChangeIsOnDiskWhenTheCallReturns) {
  ASSERT_EQ(SetNumber(L"Value", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetNumber(L"Value", 2), ERROR_SUCCESS);
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Store\\Leaf", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Store\\Leaf"), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, L"Software\\Store", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueW(key, nullptr, REG_SZ, L"unnamed", 0), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string expected = host::RegistryText();
  // Read again as a new program would, without any merge.
  ASSERT_TRUE(host::RegistryLoad(nullptr));
  EXPECT_EQ(host::RegistryText(), expected);
  EXPECT_TRUE(fs::exists(host::RegistryJournalPath()));
  // The merge writes the same registry, and the journal goes.
  ASSERT_TRUE(host::SaveRegistry());
  EXPECT_FALSE(fs::exists(host::RegistryJournalPath()));
  EXPECT_EQ(ReadAll(file_), expected);
}

// A program killed in the middle of its write leaves part of a change: the
// load passes over it (or over the whole journal when the header itself was
// cut), and a later change is still read.
TEST_F(RegistryStore, AChangeCutShortIsPassedOver) {
  ASSERT_EQ(SetNumber(L"Value", 0), ERROR_SUCCESS);
  ASSERT_TRUE(host::SaveRegistry());
  const std::string file = ReadAll(file_);
  const std::string journal = host::RegistryJournalPath();
  ASSERT_EQ(SetNumber(L"Value", 1), ERROR_SUCCESS);
  const size_t first = fs::file_size(journal);
  ASSERT_EQ(SetNumber(L"Value", 2), ERROR_SUCCESS);
  const std::string whole = ReadAll(journal);

  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    WriteAll(file_, file);
    WriteAll(journal, whole.substr(0, cut));
    ASSERT_TRUE(host::RegistryLoad(nullptr)) << "cut at " << cut;
    DWORD expected = cut == whole.size() ? 2 : cut >= first ? 1 : 0;
    ASSERT_EQ(Number(L"Value"), expected) << "cut at " << cut;
    if (cut % 7 == 0) {
      // The next change follows the torn one and is read.
      ASSERT_EQ(SetNumber(L"Later", static_cast<DWORD>(cut)), ERROR_SUCCESS) << "cut at " << cut;
      ASSERT_TRUE(host::RegistryLoad(nullptr));
      EXPECT_EQ(Number(L"Later"), cut) << "cut at " << cut;
      EXPECT_EQ(Number(L"Value"), expected) << "cut at " << cut;
    }
  }
}

// A change whose bytes were damaged (a flipped bit on the disk, an editor)
// no longer matches its checksum, whichever byte it was: the load passes it
// over and keeps the change before it.
TEST_F(RegistryStore, AChangeWithAnyByteFlippedIsPassedOver) {
  ASSERT_EQ(SetNumber(L"Value", 0), ERROR_SUCCESS);
  ASSERT_TRUE(host::SaveRegistry());
  const std::string file = ReadAll(file_);
  const std::string journal = host::RegistryJournalPath();
  ASSERT_EQ(SetNumber(L"Value", 1), ERROR_SUCCESS);
  const size_t first = fs::file_size(journal);
  ASSERT_EQ(SetNumber(L"Value", 2), ERROR_SUCCESS);
  const std::string whole = ReadAll(journal);
  ASSERT_NE(whole.find("\"Value\"=dword:00000002", first), std::string::npos) << whole;

  for (size_t at = first; at < whole.size(); ++at) {
    std::string damaged = whole;
    damaged[at] = static_cast<char>(damaged[at] ^ 1);
    WriteAll(file_, file);
    WriteAll(journal, damaged);
    ASSERT_TRUE(host::RegistryLoad(nullptr)) << "byte " << at << " flipped";
    EXPECT_EQ(Number(L"Value"), 1u) << "byte " << at << " flipped";
  }
}

// A merge notes in the journal the file it writes, then renames that file
// into place and removes the journal. Stopped before the rename, the journal
// still holds changes the file lacks; stopped after it, the journal's changes
// are in the file, and the next change starts a journal of its own.
TEST_F(RegistryStore, AMergeStoppedHalfWayLosesNothing) {
  ASSERT_EQ(SetNumber(L"Value", 1), ERROR_SUCCESS);
  ASSERT_TRUE(host::SaveRegistry());
  const std::string journal = host::RegistryJournalPath();
  ASSERT_EQ(SetNumber(L"Value", 2), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion"), ERROR_SUCCESS);
  const std::string expected = host::RegistryText();

  // Before the rename: the journal names a file that never took its place.
  {
    std::ofstream(journal, std::ios::binary | std::ios::app) << "; merged into device 1 inode 2 size 3 time 4\n";
    WriteAll(file_ + ".tmp.999999999", "a temporary file of the stopped merge");
    ASSERT_TRUE(host::RegistryLoad(nullptr));
    EXPECT_EQ(host::RegistryText(), expected);
    EXPECT_FALSE(fs::exists(file_ + ".tmp.999999999"));
  }
  // After the rename: a second name keeps the journal from removal.
  {
    fs::create_hard_link(journal, journal + ".kept");
    ASSERT_TRUE(host::SaveRegistry());
    fs::rename(journal + ".kept", journal);
    ASSERT_NE(ReadAll(journal).find("; merged into"), std::string::npos);
    ASSERT_TRUE(host::RegistryLoad(nullptr));
    EXPECT_EQ(host::RegistryText(), expected);
    ASSERT_EQ(SetNumber(L"Other", 3), ERROR_SUCCESS);
    std::string fresh = ReadAll(journal);
    EXPECT_EQ(fresh.find("; merged into"), std::string::npos) << fresh;
    EXPECT_EQ(fresh.find("\"Value\""), std::string::npos) << fresh;
    ASSERT_TRUE(host::RegistryLoad(nullptr));
    EXPECT_EQ(Number(L"Value"), 2u);
    EXPECT_EQ(Number(L"Other"), 3u);
    EXPECT_FALSE(test::KeyExists(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion"));
  }
}

// A merge that cannot write the file keeps the journal, which the next load
// reads; the program says so and keeps its exit code.
TEST_F(RegistryStore, AMergeThatFailsKeepsTheChanges) {
  ASSERT_EQ(SetNumber(L"Value", 5), ERROR_SUCCESS);
  const std::string blocker = file_ + ".tmp." + std::to_string(getpid());
  fs::create_directories(blocker + "/inside");
  std::string error;
  EXPECT_FALSE(host::SaveRegistry(&error));
  EXPECT_NE(error.find(file_), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(host::RegistryJournalPath()));
  ASSERT_TRUE(host::RegistryLoad(nullptr));
  EXPECT_EQ(Number(L"Value"), 5u);
  fs::remove_all(blocker);
  ASSERT_TRUE(host::SaveRegistry());
  EXPECT_NE(ReadAll(file_).find("\"Value\"=dword:00000005"), std::string::npos);
  EXPECT_FALSE(fs::exists(host::RegistryJournalPath()));
}

// A merge writes a new registry.reg in place of the old one: it keeps the
// old one's permissions, so a file kept private stays private.
TEST_F(RegistryStore, AMergeKeepsTheFilesPermissions) {
  for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read}) {
    SCOPED_TRACE(testing::Message() << std::oct << static_cast<unsigned>(mode));
    FreshMachine();
    ASSERT_EQ(SetNumber(L"Value", 1), ERROR_SUCCESS);
    ASSERT_TRUE(host::SaveRegistry());
    fs::permissions(file_, mode);
    struct stat before;
    ASSERT_EQ(stat(file_.c_str(), &before), 0);
    ASSERT_EQ(SetNumber(L"Value", 2), ERROR_SUCCESS);
    ASSERT_TRUE(host::SaveRegistry());
    struct stat after;
    ASSERT_EQ(stat(file_.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "merged in place, not replaced";
    EXPECT_EQ(fs::status(file_).permissions(), mode);
    EXPECT_NE(ReadAll(file_).find("\"Value\"=dword:00000002"), std::string::npos);
  }
}

// Quotes and backslashes in the names of keys and values, and in text, come
// back as they were: through the journal, and through registry.reg after a
// merge, where the value names and texts carry them escaped.
TEST_F(RegistryStore, NamesHoldingQuotesComeBackAsTheyWere) {
  const std::wstring keyPath = L"Software\\Say \"hi\"\\back";
  const std::wstring names[] = {L"a \"quoted\" name", L"\"", L"ends in \\", L"\\\"both\\\""};
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, keyPath.c_str(), &key), ERROR_SUCCESS);
  for (const auto &name : names) {
    const std::wstring text = L"C:\\\"" + name + L"\"";
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
  }
  ASSERT_EQ(RegSetValueExW(key, L"gone \"soon\"", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"x"), 2 * sizeof(WCHAR)),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, L"gone \"soon\""), ERROR_SUCCESS);
  RegCloseKey(key);

  auto expectAsWritten = [&](const char *after) {
    SCOPED_TRACE(after);
    HKEY parent;
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, L"Software", &parent), ERROR_SUCCESS);
    std::vector<std::wstring> subkeys = test::SubkeyNames(parent);
    RegCloseKey(parent);
    EXPECT_NE(std::find(subkeys.begin(), subkeys.end(), L"Say \"hi\""), subkeys.end());
    for (const auto &name : names) {
      std::wstring text;
      EXPECT_TRUE(test::ReadText(HKEY_CURRENT_USER, keyPath, name, &text)) << test::Narrow(name);
      EXPECT_EQ(text, L"C:\\\"" + name + L"\"");
    }
    std::wstring gone;
    EXPECT_FALSE(test::ReadText(HKEY_CURRENT_USER, keyPath, L"gone \"soon\"", &gone));
  };
  // Read again as a new program would, from the journal.
  ASSERT_TRUE(fs::exists(host::RegistryJournalPath()));
  ASSERT_TRUE(host::RegistryLoad(nullptr));
  expectAsWritten("from the journal");
  // From registry.reg alone.
  ASSERT_TRUE(host::SaveRegistry());
  ASSERT_FALSE(fs::exists(host::RegistryJournalPath()));
  EXPECT_NE(ReadAll(file_).find("\"a \\\"quoted\\\" name\"=\"C:\\\\\\\"a \\\"quoted\\\" name\\\"\"\n"),
            std::string::npos)
      << ReadAll(file_);
  host::OpenSandbox(root_);
  expectAsWritten("from registry.reg");
}

// The host program merges at its end: registry.reg alone holds the
// registration, ready for regedit.
TEST_F(RegistryStore, TheProgramLeavesEveryChangeInTheFile) {
  ASSERT_EQ(RunProgram(), 1) << out_;
  EXPECT_NE(ReadAll(file_).find("[HKEY_CURRENT_USER\\Software\\Clients\\StartMenuInternet\\Kestova]"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(file_ + ".journal"));
}

// Two programs at once, each writing its own values and one they share: both
// sets stay, whichever merges first, and the shared value is one written.
TEST_F(RegistryStore, TwoProgramsAtOnceKeepEachOthersChanges) {
  const int kChanges = 150;
  ASSERT_EQ(SetNumber(L"Before", 1), ERROR_SUCCESS);
  ASSERT_TRUE(host::SaveRegistry());
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      char byte;
      close(go[1]);
      if (read(go[0], &byte, 1) != 0) _exit(2);
      host::OpenSandbox(root_);
      // Small merges along the way too, so they meet the other's appends.
      host::SetRegistryJournalLimit(c == 0 ? 2048 : 1u << 20);
      for (int i = 0; i < kChanges; ++i) {
        std::wstring name = (c == 0 ? L"A" : L"B") + std::to_wstring(i);
        if (SetNumber(name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) _exit(1);
        if (SetNumber(L"Shared", static_cast<DWORD>(c * 1000 + i)) != ERROR_SUCCESS) _exit(1);
      }
      _exit(host::SaveRegistry() ? 0 : 1);
    }
  }
  close(go[0]);
  close(go[1]);  // both start now
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  host::OpenSandbox(root_);
  EXPECT_FALSE(fs::exists(host::RegistryJournalPath()));
  EXPECT_EQ(Number(L"Before"), 1u);
  int lost = 0;
  for (int i = 0; i < kChanges; ++i)
    for (const wchar_t *prefix : {L"A", L"B"})
      if (Number((prefix + std::to_wstring(i)).c_str()) != static_cast<DWORD>(i)) ++lost;
  EXPECT_EQ(lost, 0);
  DWORD shared = Number(L"Shared");
  EXPECT_TRUE(shared == kChanges - 1 || shared == 1000 + kChanges - 1) << shared;
}

// Someone edits registry.reg while the program runs: the merge keeps the
// edit and the program's changes.
TEST_F(RegistryStore, AnEditOfTheFileDuringTheRunIsKept) {
  ASSERT_EQ(SetNumber(L"Before", 1), ERROR_SUCCESS);
  ASSERT_TRUE(host::SaveRegistry());
  ASSERT_EQ(SetNumber(L"Program", 2), ERROR_SUCCESS);
  std::string text = ReadAll(file_);
  WriteAll(file_, text + "[HKEY_CURRENT_USER\\Software\\Edited]\n@=\"by hand\"\n\n");
  ASSERT_TRUE(host::SaveRegistry());
  host::OpenSandbox(root_);
  EXPECT_EQ(Number(L"Before"), 1u);
  EXPECT_EQ(Number(L"Program"), 2u);
  std::wstring edited;
  EXPECT_TRUE(test::ReadText(HKEY_CURRENT_USER, L"Software\\Edited", L"", &edited));
  EXPECT_EQ(edited, L"by hand");
}

}  // namespace
