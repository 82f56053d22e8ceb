// Every platform call a full installation makes, failed once each with a
// realistic error: the program must survive each one without a crash, touch
// nothing outside what it installs, report success only for a complete copy,
// say why when it stops, and leave the machine fit for the next install.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "registry_dump.h"
#include "support/install_fixture.h"

namespace {

using test::InstallTest;

// Everything in the sandbox by path, with its content.
std::map<std::string, std::string> Snapshot(const std::string &root) { return test::FolderContents(root); }

// The failed assertions of the running test so far: HasFailure() stays true
// after the first, so each run of a sweep counts its own by the difference.
int FailedParts() {
  const testing::TestResult *result = testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); i++) failed += result->GetTestPartResult(i).failed();
  return failed;
}

// What an installation may change: its target and its own folders beside it
// (a staged copy or the earlier installation set aside, which a run cut short
// leaves for the next, and what an update keeps beside it), the font it
// moves, its links, and the sandbox's own registry (the file and its
// journal), font list and locks.
bool MayChange(const std::string &path) {
  static const char *const kAllowed[] = {
      "/drive_c/K/",
      "/drive_c/K",
      "/drive_c/K.kestrova-new/",
      "/drive_c/K.kestrova-old/",
      "/drive_c/K.kestrova-kept/",
      "/drive_c/work/NotoEmoji.ttf",
      "/drive_c/Windows/Fonts/NotoEmoji.ttf",
      "/registry.reg",
      "/registry.reg.journal",
      "/fonts.txt",
      "/locks/",
  };
  for (const char *allowed : kAllowed)
    if (path == allowed || (allowed[std::strlen(allowed) - 1] == '/' && path.rfind(allowed, 0) == 0)) return true;
  return path.size() > 13 && path.compare(path.size() - 13, 13, "/Kestrova.lnk") == 0;
}

class FaultSweep : public InstallTest {
 protected:
  // An earlier installation, so the swap and the removal have work to do,
  // and a newer payload that differs from it; with `keeping`, the earlier
  // installation has gained a log and a user's file since, which the update
  // keeps in place, and a file written over, which it keeps beside.
  void Prepare() {
    InstallOptions options = test::Options(L"C:\\K");
    options.Shortcuts = 1;
    ASSERT_EQ(RunInstall(nullptr, &options, nullptr), 1u);
    if (keeping_) {
      test::WriteFile(L"C:\\K\\debug.log", "the browser's log");
      test::WriteFile(L"C:\\K\\locales\\notes.txt", "the user's notes");
      test::WriteFile(L"C:\\K\\locales\\en-US.pak", "the user's own translation");
    }
    earlier_ = Snapshot(root_ + "/drive_c/K");
    test::WriteFile(L"C:\\work\\Kestrova\\chrome.exe", "MZ browser, newer");
    test::MakeFolder(L"C:\\work\\Kestrova\\127.0.1.0");
    test::WriteFile(L"C:\\work\\Kestrova\\127.0.1.0\\new.dll", "new");
    newer_ = Snapshot(root_ + "/drive_c/work/Kestrova");
    test::WriteFile(L"C:\\work\\NotoEmoji.ttf", std::string("\0\1\0\0font", 8));
    host::ClearShownBoxes();
  }
  std::map<std::string, std::string> Installed() { return Snapshot(root_ + "/drive_c/K"); }
  // The new installation: the payload's files, byte for byte, and its
  // record; and what an update kept in it (`kept`: all of it).
  bool HoldsNewer(bool kept = false) {
    auto installed = Installed();
    if (keeping_ && kept &&
        (installed["/debug.log"] != "the browser's log" || installed["/locales/notes.txt"] != "the user's notes"))
      return false;
    installed.erase("/debug.log");
    installed.erase("/locales/notes.txt");
    return installed.erase("/kestrova-setup.record") == 1 && installed == newer_;
  }
  // What an update keeps beside the installation, there alone and once.
  bool KeptBeside() {
    auto beside = Snapshot(root_ + "/drive_c/K.kestrova-kept");
    return !keeping_ ||
           (beside == std::map<std::string, std::string>{{"/locales/", ""},
                                                         {"/locales/en-US.pak", "the user's own translation"}} &&
            !test::Exists(L"C:\\K.kestrova-kept1"));
  }
  std::map<std::string, std::string> Snapshot(const std::string &folder) {
    return std::filesystem::exists(folder) ? test::FolderContents(folder) : std::map<std::string, std::string>{};
  }
  void SweepFullInstall();
  std::map<std::string, std::string> earlier_, newer_;
  bool keeping_ = false;
  DWORD FullInstall() { return Install(L"C:\\K", 1, 1, 0, 1, 1); }
};

TEST_F(FaultSweep, EveryCallOfAFullInstallCanFailSafely) { SweepFullInstall(); }

// The same for an update that keeps what is not Kestrova's: nothing of it is
// lost or doubled whatever call fails, and the next install puts it all in place.
TEST_F(FaultSweep, EveryCallOfAnUpdateThatKeepsCanFailSafely) {
  keeping_ = true;
  SweepFullInstall();
}

void FaultSweep::SweepFullInstall() {
  Prepare();
  host::ClearFaults();
  ASSERT_EQ(FullInstall(), 1u);
  const long calls = host::CallsMade();
  ASSERT_GT(calls, 10);
  // The registration a fault-free install leaves: whatever a fault cut short,
  // the next install removes and writes again.
  const auto registered = test::DumpRegistry();

  long passed = 0;
  for (long n = 1; n <= calls; ++n) {
    const int failedBefore = FailedParts();
    // The same machine every time: a fresh sandbox with an earlier install.
    FreshMachine();
    Prepare();
    auto before = Snapshot(root_);
    host::ClearFaults();
    host::LogCalls(true);
    host::FailNthCall(n);
    DWORD result = FullInstall();
    std::string failed = n <= static_cast<long>(host::CallLog().size()) ? host::CallLog()[n - 1] : "(none)";
    host::LogCalls(false);
    std::string label = "fault " + std::to_string(n) + " in " + failed;

    auto after = Snapshot(root_);
    for (const auto &entry : after)
      if (!MayChange(entry.first)) {
        auto old = before.find(entry.first);
        EXPECT_TRUE(old != before.end() && old->second == entry.second) << label << ": changed " << entry.first;
      }
    for (const auto &entry : before)
      if (!MayChange(entry.first)) {
        EXPECT_TRUE(after.count(entry.first)) << label << ": removed " << entry.first;
      }

    // One whole installation at the target, byte for byte: the earlier one
    // after a failure, the new one after success.
    if (result == 1) {
      EXPECT_TRUE(HoldsNewer()) << label << ": success without the whole new installation";
    }
    if (result == 0) {
      EXPECT_TRUE(Installed() == earlier_) << label << ": the earlier installation did not survive";
      EXPECT_FALSE(host::ShownBoxes().empty()) << label << ": stopped without a word";
    }
    EXPECT_TRUE(result == 1 || progress_.back() == 0) << label;

    // The next clean install succeeds.
    host::ClearFaults();
    host::ClearShownBoxes();
    EXPECT_EQ(FullInstall(), 1u) << label << ": the next install failed";
    EXPECT_TRUE(HoldsNewer(true)) << label;
    EXPECT_TRUE(KeptBeside()) << label << ": what was kept beside is not there once";
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new") || test::Exists(L"C:\\K.kestrova-old"))
        << label << ": the next install left its own folders behind";
    EXPECT_TRUE(host::ShownBoxes().empty()) << label;
    EXPECT_TRUE(test::DumpRegistry() == registered) << label << ": the next install left another registration";
    if (FailedParts() == failedBefore) ++passed;
  }
  std::printf("fault sweep: %ld injected faults, %ld passed\n", calls, passed);
  RecordProperty("injected_faults", static_cast<int>(calls));
  EXPECT_EQ(passed, calls);
}

TEST_F(FaultSweep, EveryCallOfTheEntryCanFailSafely) {
  const std::vector<std::wstring> arguments = {L"--silent",    L"--path=C:\\K", L"--install_emoji",
                                               L"--shortcuts", L"--ungoogled",  L"--classic_theme"};
  host::ClearFaults();
  ASSERT_EQ(RunProgram(arguments), 1);
  const long calls = host::CallsMade();
  for (long n = 1; n <= calls; ++n) {
    FreshMachine();
    host::ClearFaults();
    host::FailNthCall(n);
    int code = RunProgram(arguments);
    std::string label = "fault " + std::to_string(n);
    if (code == 0) {
      // Only when the command line could not be read at all.
      ASSERT_EQ(host::ShownBoxes().size(), 1u) << label;
      EXPECT_EQ(host::ShownBoxes()[0].text, L"Failed to allocate memory.") << label;
    } else if (code == 1) {
      EXPECT_TRUE(HoldsPayload(L"C:\\K")) << label << ": success without the payload";
    } else {
      // A failed installation says so, to the user and to whoever started it.
      EXPECT_EQ(code, 1603) << label;
      EXPECT_FALSE(host::ShownBoxes().empty()) << label;
    }
  }
  std::printf("entry fault sweep: %ld injected faults\n", calls);
}

}  // namespace
