// What the installer proves before it deletes: the install record and what
// makes one whole, the leftovers of earlier runs, the folders of Windows, one
// folder under two names, and the log.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "support/install_fixture.h"
#include "support/refusals.h"

namespace {

class GuardTest : public test::InstallTest {};

const wchar_t kRecord[] = L"C:\\K\\kestrova-setup.record";

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const auto &line : lines) text += line + "\n";
  return text;
}

bool Has(const std::wstring &text, const std::wstring &part) { return text.find(part) != std::wstring::npos; }

// The record lists every entry the installation put there, each file with
// its size, the time it was last written and its identity, which tell the
// very file the install wrote from any other put at its path; its header
// holds the record's own identity, and it ends with the count and sum of its
// lines.
TEST_F(GuardTest, TheRecordListsEveryEntryWithItsFacts) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  auto facts = [](const std::wstring &path) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_TRUE(GetFileInformationByHandle(file, &information)) << test::Narrow(path);
    CloseHandle(file);
    auto text = [](DWORD a, DWORD b) { return std::to_string(a) + ":" + std::to_string(b); };
    return std::make_pair(text(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime),
                          std::to_string(information.dwVolumeSerialNumber) + ":" +
                              text(information.nFileIndexHigh, information.nFileIndexLow));
  };
  std::string record;
  ASSERT_TRUE(test::ReadFile(kRecord, &record));
  std::vector<std::string> lines = Lines(record);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.front(), "Kestrova install record 2 " + facts(kRecord).second + " \r");
  std::set<std::string> entries(lines.begin() + 1, lines.end() - 1);
  std::set<std::string> expected = {"d 0 locales\r", "d 0 resources\r", "d 0 resources\\inspector\r"};
  for (const auto &file :
       {std::make_pair("10", L"chrome.exe"), std::make_pair("14", L"uninstall.exe"),
        std::make_pair("3", L"locales\\en-US.pak"), std::make_pair("2", L"resources\\inspector\\main.js")}) {
    auto f = facts(std::wstring(L"C:\\K\\") + file.second);
    expected.insert(std::string("f ") + file.first + " " + f.first + " " + f.second + " " + test::Narrow(file.second) +
                    "\r");
  }
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(lines.back().rfind("e 8:", 0), 0u) << lines.back();
}

// A record is believed only whole: one cut short or altered is no record,
// and the folder is then judged by the payload's rules alone. A file at its
// name whose header is not the record's own is no record of Kestrova's but a
// user's file, which those rules refuse to delete.
TEST_F(GuardTest, ARecordCutShortOrAlteredIsNoRecord) {
  struct Case {
    const char *what;
    std::function<void(std::vector<std::string> *record)> change;
    bool userFile;           // notes.txt beside the browser
    const wchar_t *refused;  // the entry a refusal names, or null: installed
  };
  const wchar_t *notes = L"C:\\K\\notes.txt";
  const Case kCases[] = {
      {"a line added for the user's file",
       [](std::vector<std::string> *record) { record->insert(record->end() - 1, "f 5 notes.txt\r"); }, true, notes},
      {"a size changed", [](std::vector<std::string> *record) { (*record)[1][2] = '9'; }, false, nullptr},
      {"the end line cut off", [](std::vector<std::string> *record) { record->pop_back(); }, true, notes},
      {"the end line cut off, nothing else there", [](std::vector<std::string> *record) { record->pop_back(); }, false,
       nullptr},
      {"another header", [](std::vector<std::string> *record) { (*record)[0][24] = '9'; }, false, kRecord},
      {"whole", [](std::vector<std::string> *) {}, false, nullptr},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    ASSERT_EQ(Install(L"C:\\K"), 1u);
    std::string text;
    ASSERT_TRUE(test::ReadFile(kRecord, &text));
    std::vector<std::string> record = Lines(text);
    c.change(&record);
    test::WriteFile(kRecord, Joined(record));
    if (c.userFile) test::WriteFile(notes, "notes");
    host::ClearShownBoxes();
    EXPECT_EQ(Install(L"C:\\K"), c.refused == nullptr ? 1u : 0u);
    if (c.refused == nullptr) {
      EXPECT_TRUE(HoldsPayload(L"C:\\K"));
      continue;
    }
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(Has(BoxTexts()[0], L"such as \"" + std::wstring(c.refused) + L"\"")) << test::Narrow(BoxTexts()[0]);
    EXPECT_TRUE(test::Exists(c.refused));
  }
}

// An installation made before records is deleted by a record written into it
// first: a delete cut short anywhere, even between its chrome.exe and its
// uninstall.exe, leaves a folder the next run proves and finishes.
TEST_F(GuardTest, AnInstallationWithoutARecordIsRecordedBeforeItIsDeleted) {
  std::filesystem::copy(root_ + "/drive_c/work/Kestrova", root_ + "/drive_c/K",
                        std::filesystem::copy_options::recursive);
  // The new payload's uninstall.exe differs from the one installed.
  test::WriteFile(L"C:\\work\\Kestrova\\uninstall.exe", "MZ a newer uninstaller");
  // Deleting the earlier installation set aside: its record written, then
  // chrome.exe, en-US.pak and main.js go, and uninstall.exe does not.
  host::FailCall("DeleteFileW", 4, ERROR_SHARING_VIOLATION);
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  host::ClearFaults();
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  std::vector<std::wstring> left = test::ListFolder(L"C:\\K.kestrova-old");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::wstring>{L"kestrova-setup.record", L"uninstall.exe"}));
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old"));
}

// A leftover of an earlier run that cannot be deleted now stays for a later
// run, and the earlier installation is set aside under the next name.
TEST_F(GuardTest, ALeftoverThatCannotBeDeletedIsLeftForALaterRun) {
  // A second installation, set aside as a run cut short leaves one: renamed,
  // so its files and record are the very ones it wrote.
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  ASSERT_EQ(Install(L"C:\\Other"), 1u);
  std::filesystem::rename(root_ + "/drive_c/Other", root_ + "/drive_c/K.kestrova-old");
  HANDLE held =
      CreateFileW(L"C:\\K.kestrova-old\\chrome.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  test::WriteFile(L"C:\\work\\Kestrova\\chrome.exe", "MZ a newer browser");
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_TRUE(host::ShownBoxes().empty());
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_TRUE(test::Exists(L"C:\\K.kestrova-old\\chrome.exe"));
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old1"));
  CloseHandle(held);
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old"));
}

// Everything at the installation's paths is proven before anything changes:
// a refusal of the last one leaves the first ones as they were.
TEST_F(GuardTest, ARefusedLeftoverLeavesEveryOtherAsItWas) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  ASSERT_EQ(Install(L"C:\\Other"), 1u);
  std::filesystem::rename(root_ + "/drive_c/Other", root_ + "/drive_c/K.kestrova-old");
  test::MakeFolder(L"C:\\K.kestrova-new");
  test::WriteFile(L"C:\\K.kestrova-new\\chrome.exe", "MZ browser");
  test::MakeFolder(L"C:\\K.kestrova-old9");
  test::WriteFile(L"C:\\K.kestrova-old9\\thesis.docx", "the user's");
  auto before = test::FolderContents(root_ + "/drive_c");
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_TRUE(Has(BoxTexts()[0], L"such as \"C:\\K.kestrova-old9\\thesis.docx\"")) << test::Narrow(BoxTexts()[0]);
  EXPECT_TRUE(test::FolderContents(root_ + "/drive_c") == before);
}

// Only a whole line of the record names an entry: a user's entry whose
// name, kind and size begin a recorded line (locales\en beside
// locales\en-US.pak, chrome beside chrome.exe, locale beside locales) is
// not the record's, and keeps its bytes.
TEST_F(GuardTest, AnEntryNamedAsTheStartOfARecordedOneIsNotInTheRecord) {
  const struct {
    const char *what;
    const wchar_t *path;
    const char *bytes;  // null: an empty folder
  } kEntries[] = {
      {"a file named as the start of a locale, of its size", L"C:\\K\\locales\\en", "abc"},
      {"a file named as the start of the browser, of its size", L"C:\\K\\chrome", "0123456789"},
      {"an empty folder named as the start of the locales", L"C:\\K\\locale", nullptr},
  };
  for (const auto &e : kEntries) {
    SCOPED_TRACE(e.what);
    FreshMachine();
    ASSERT_EQ(Install(L"C:\\K"), 1u);
    if (e.bytes != nullptr) {
      test::WriteFile(e.path, e.bytes);
    } else {
      test::MakeFolder(e.path);
    }
    Install(L"C:\\K");
    std::string bytes;
    if (e.bytes != nullptr) {
      EXPECT_TRUE(test::ReadFile(e.path, &bytes));
      EXPECT_EQ(bytes, e.bytes);
    } else {
      EXPECT_TRUE(test::IsFolder(e.path));
    }
  }
}

// What stands at a record's name and is not a whole record of its own is a
// user's file, even a second name of one (a hard link): never written
// through, never deleted. An earlier installation keeps it beside the new
// one; a copy a run cut short left staged is refused with it, unchanged.
TEST_F(GuardTest, ASecondNameAtTheRecordsNameLeavesTheUsersFileAsItWas) {
  const struct {
    const char *what;
    const wchar_t *record;  // the second name, in a folder of ours
    std::function<void(const std::string &drive)> prepare;
    DWORD installed;
    const wchar_t *after;  // where the second name is afterwards
  } kCases[] = {
      {"an installation made before records", L"C:\\K\\kestrova-setup.record",
       [](const std::string &drive) {
         std::filesystem::copy(drive + "/work/Kestrova", drive + "/K", std::filesystem::copy_options::recursive);
       },
       1, L"C:\\K.kestrova-kept\\kestrova-setup.record"},
      {"a copy a run cut short left staged", L"C:\\K.kestrova-new\\kestrova-setup.record",
       [](const std::string &drive) {
         std::filesystem::create_directory(drive + "/K.kestrova-new");
         std::filesystem::copy(drive + "/work/Kestrova/uninstall.exe", drive + "/K.kestrova-new/uninstall.exe");
       },
       0, L"C:\\K.kestrova-new\\kestrova-setup.record"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    // Programs that name their product, so that a folder of them made
    // before records is an earlier installation.
    test::WriteFile(L"C:\\work\\Kestrova\\chrome.exe", test::VersionedProgram(L"Kestrova", "the browser"));
    test::WriteFile(L"C:\\work\\Kestrova\\uninstall.exe", test::VersionedProgram(L"Kestrova", "its uninstaller"));
    c.prepare(root_ + "/drive_c");
    test::WriteFile(L"C:\\notes.txt", "the user's notes");
    ASSERT_TRUE(test::MakeHardLink(L"C:\\notes.txt", c.record));
    EXPECT_EQ(Install(L"C:\\K"), c.installed);
    EXPECT_EQ(HoldsPayload(L"C:\\K"), c.installed == 1);
    for (const wchar_t *name : {L"C:\\notes.txt", c.after}) {
      std::string notes;
      EXPECT_TRUE(test::ReadFile(name, &notes)) << test::Narrow(name);
      EXPECT_EQ(notes, "the user's notes") << test::Narrow(name);
    }
  }
}

// Without a record, only the payload's rules tell an installation: both of
// the browser's programs at its top, version folders named as versions, and
// the payload's files with their sizes. A folder that only looks like one is
// refused, and keeps every byte.
TEST_F(GuardTest, AFolderThatOnlyLooksLikeAnInstallationIsRefusedAndKept) {
  const struct {
    const char *what;
    std::function<void()> prepare;  // C:\K, beside a payload with a version folder
  } kCases[] = {
      {"the browser without its uninstaller, and another version's folder",
       [] {
         test::MakeFolder(L"C:\\K");
         test::WriteFile(L"C:\\K\\chrome.exe", "MZ browser");
         test::MakeFolder(L"C:\\K\\125.0.6422.141");
         test::WriteFile(L"C:\\K\\125.0.6422.141\\chrome.dll", "an older version's library");
       }},
      {"a year's empty photo folder beside both programs",
       [] {
         test::MakeFolder(L"C:\\K");
         test::WriteFile(L"C:\\K\\chrome.exe", "MZ browser");
         test::WriteFile(L"C:\\K\\uninstall.exe", "MZ uninstaller");
         test::MakeFolder(L"C:\\K\\2023");
       }},
      {"a payload file shorter than the payload's, without the programs",
       [] {
         test::MakeFolder(L"C:\\K");
         test::MakeFolder(L"C:\\K\\locales");
         test::WriteFile(L"C:\\K\\locales\\en-US.pak", "pa");
       }},
      {"a payload file longer than the payload's, without the programs",
       [] {
         test::MakeFolder(L"C:\\K");
         test::MakeFolder(L"C:\\K\\locales");
         test::WriteFile(L"C:\\K\\locales\\en-US.pak", "the user's own pack");
       }},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    test::MakeFolder(L"C:\\work\\Kestrova\\126.0.6478.256");
    test::WriteFile(L"C:\\work\\Kestrova\\126.0.6478.256\\chrome.dll", "the library");
    c.prepare();
    auto before = test::FolderContents(root_ + "/drive_c");
    EXPECT_EQ(Install(L"C:\\K"), 0u);
    std::vector<std::wstring> boxes = BoxTexts();
    EXPECT_TRUE(boxes.size() == 1 && test::IsRefusal(boxes[0], test::Refused::kForeign))
        << (boxes.empty() ? "no box" : test::Narrow(boxes[0]));
    EXPECT_TRUE(test::FolderContents(root_ + "/drive_c") == before);
  }
}

// An earlier installation present only set aside goes back in place of the
// target, so it is what is replaced: a file of it in use (the browser
// running from there) refuses the install before anything changes, and once
// the file is let go the next run goes on.
TEST_F(GuardTest, AnInstallationSetAsideWithAFileInUseIsNotMovedBack) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  std::filesystem::rename(root_ + "/drive_c/K", root_ + "/drive_c/K.kestrova-old");
  HANDLE held =
      CreateFileW(L"C:\\K.kestrova-old\\chrome.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  test::WriteFile(L"C:\\work\\Kestrova\\chrome.exe", "MZ a newer browser");
  auto before = test::FolderContents(root_ + "/drive_c");
  host::ClearShownBoxes();
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind(L"Clearing of target directory failed. Kestrova is likely running", 0), 0u)
      << test::Narrow(BoxTexts()[0]);
  EXPECT_TRUE(test::FolderContents(root_ + "/drive_c") == before);
  CloseHandle(held);
  EXPECT_EQ(Install(L"C:\\K"), 1u);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old"));
}

// A payload holding the record's name is broken: its copy fails, and nothing
// of the earlier installation changes.
TEST_F(GuardTest, APayloadHoldingTheRecordsNameIsRefused) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  std::string earlier;
  ASSERT_TRUE(test::ReadFile(kRecord, &earlier));
  test::WriteFile(L"C:\\work\\Kestrova\\kestrova-setup.record", "not a record");
  host::ClearShownBoxes();
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Error. Win32 error code is 80\r\nKestrova Setup could not copy "
                                                  L"\"C:\\K\\kestrova-setup.record\"."});
  std::string record;
  EXPECT_TRUE(test::ReadFile(kRecord, &record));
  EXPECT_EQ(record, earlier);
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
}

// The folders Windows and the shell keep, and any folder holding one or lying
// in the Windows folder, are never a target, empty or not, whatever name
// reaches them.
TEST_F(GuardTest, NoFolderOfWindowsIsATarget) {
  struct Case {
    const char *what;
    DWORD major;
    std::function<std::wstring()> target;
  };
  auto known = [](int csidl) {
    return [csidl] {
      WCHAR path[MAX_PATH] = {0};
      SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
      return std::wstring(path);
    };
  };
  const Case kCases[] = {
      {"the Windows folder", 10, known(CSIDL_WINDOWS)},
      {"a folder inside it, not there yet", 10, [] { return std::wstring(L"C:\\Windows\\Temp"); }},
      {"the system folder", 10, known(CSIDL_SYSTEM)},
      {"the fonts", 10, known(CSIDL_FONTS)},
      {"Program Files", 10, known(CSIDL_PROGRAM_FILES)},
      {"Common Files", 10, known(CSIDL_PROGRAM_FILES_COMMON)},
      {"the profile", 10, known(CSIDL_PROFILE)},
      {"the folder of the profiles", 10, [] { return std::wstring(L"C:\\Users"); }},
      {"the desktop", 10, known(CSIDL_DESKTOPDIRECTORY)},
      {"the documents", 10, known(CSIDL_PERSONAL)},
      {"the application data", 10, known(CSIDL_APPDATA)},
      {"the local application data", 10, known(CSIDL_LOCAL_APPDATA)},
      {"the Start menu", 10, known(CSIDL_STARTMENU)},
      {"the Programs menu", 10, known(CSIDL_PROGRAMS)},
      {"the public desktop", 10, known(CSIDL_COMMON_DESKTOPDIRECTORY)},
      {"the public folder", 10, [] { return std::wstring(L"C:\\Users\\Public"); }},
      {"the data of all users", 10, known(CSIDL_COMMON_APPDATA)},
      {"the temp folder", 10,
       [] {
         WCHAR path[MAX_PATH] = {0};
         GetTempPathW(MAX_PATH, path);
         return std::wstring(path);
       }},
      {"the documents, in other letters and with a separator", 10,
       [known] {
         std::wstring path = known(CSIDL_PERSONAL)();
         for (auto &c : path) c = towupper(c);
         return path + L"\\";
       }},
      {"the desktop through another drive letter", 10,
       [known] { return L"D:" + known(CSIDL_DESKTOPDIRECTORY)().substr(2); }},
      {"the all users folder of Windows XP", 5, [] { return std::wstring(L"C:\\Documents and Settings\\All Users"); }},
      {"My Documents of Windows XP", 5, known(CSIDL_PERSONAL)},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    host::SetWindowsVersion(c.major, c.major == 5 ? 1 : 0, c.major == 5 ? 2600 : 19045);
    ASSERT_TRUE(host::MapDriveLetter(L'D', L"C:\\"));
    std::wstring target = c.target();
    auto before = test::FolderContents(root_ + "/drive_c");
    EXPECT_EQ(Install(target), 0u) << test::Narrow(target);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(test::IsRefusal(BoxTexts()[0], test::Refused::kSystemFolder)) << test::Narrow(BoxTexts()[0]);
    EXPECT_TRUE(test::FolderContents(root_ + "/drive_c") == before);
  }
  // Inside them a target is Kestrova's own.
  FreshMachine();
  for (const wchar_t *folder : {L"C:\\Program Files\\Kestrova", L"C:\\Users\\Public\\Kestrova"}) {
    EXPECT_EQ(Install(folder), 1u) << test::Narrow(folder);
    EXPECT_TRUE(HoldsPayload(folder));
  }
}

// One folder under two names: another drive letter for the working folder
// is the working folder.
TEST_F(GuardTest, TheWorkingFolderUnderAnotherLetterIsTheWorkingFolder) {
  ASSERT_TRUE(host::MapDriveLetter(L'D', L"C:\\work"));
  for (const wchar_t *target : {L"D:\\", L"D:\\Kestrova", L"D:\\Kestrova\\locales", L"D:\\Sub"}) {
    SCOPED_TRACE(test::Narrow(target));
    host::ClearShownBoxes();
    auto before = test::FolderContents(root_ + "/drive_c");
    EXPECT_EQ(Install(target), 0u);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(test::IsRefusal(BoxTexts()[0], test::Refused::kOverlapsStart) ||
                test::IsRefusal(BoxTexts()[0], test::Refused::kDriveRoot))
        << test::Narrow(BoxTexts()[0]);
    EXPECT_TRUE(test::FolderContents(root_ + "/drive_c") == before);
  }
}

// Where what stands at a path cannot be identified, the names' text still
// tells an overlap, in whatever letters it is written.
TEST_F(GuardTest, TheTextTellsAnOverlapInAnyLettersWhereNothingCanBeIdentified) {
  const struct {
    std::wstring target;
    test::Refused refused;
  } kCases[] = {
      {L"C:\\WORK\\KESTROVA", test::Refused::kOverlapsStart}, {L"c:\\Work", test::Refused::kOverlapsStart},
      {L"C:\\WORK\\New", test::Refused::kOverlapsStart},      {L"c:\\windows\\Kestrova", test::Refused::kSystemFolder},
      {L"C:\\PROGRAM FILES", test::Refused::kSystemFolder},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(test::Narrow(c.target));
    FreshMachine();
    host::FailCall("GetFileInformationByHandle", 0, ERROR_ACCESS_DENIED);
    auto before = test::FolderContents(root_ + "/drive_c");
    EXPECT_EQ(Install(c.target), 0u);
    std::vector<std::wstring> boxes = BoxTexts();
    EXPECT_TRUE(boxes.size() == 1 && test::IsRefusal(boxes[0], c.refused))
        << (boxes.empty() ? "no box" : test::Narrow(boxes[0]));
    EXPECT_TRUE(test::FolderContents(root_ + "/drive_c") == before);
  }
}

// What stands at a path and cannot be identified may be the very folder it
// is compared with, under another name: the target is refused, naming it,
// rather than taken for another folder.
TEST_F(GuardTest, WhatCannotBeIdentifiedIsNeverTakenForAnotherFolder) {
  const struct {
    const char *what;
    std::wstring target;
  } kCases[] = {
      {"the payload through another letter", L"D:\\work\\Kestrova"},
      {"the desktop through another letter",
       [] {
         WCHAR path[MAX_PATH] = {0};
         SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
         return L"D:" + std::wstring(path).substr(2);
       }()},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    ASSERT_TRUE(host::MapDriveLetter(L'D', L"C:\\"));
    host::FailCall("GetFileInformationByHandle", 0, ERROR_ACCESS_DENIED);
    auto before = test::FolderContents(root_ + "/drive_c");
    EXPECT_EQ(Install(c.target), 0u);
    std::vector<std::wstring> boxes = BoxTexts();
    EXPECT_EQ(boxes, std::vector<std::wstring>{test::Refusal(test::Refused::kUnreadable, c.target, L"5")});
    EXPECT_TRUE(test::FolderContents(root_ + "/drive_c") == before);
    // Identified, the same folder is refused as what it is.
    host::ClearFaults();
    host::ClearShownBoxes();
    EXPECT_EQ(Install(c.target), 0u);
    boxes = BoxTexts();
    EXPECT_TRUE(boxes.size() == 1 && (test::IsRefusal(boxes[0], test::Refused::kOverlapsStart) ||
                                      test::IsRefusal(boxes[0], test::Refused::kSystemFolder)))
        << (boxes.empty() ? "no box" : test::Narrow(boxes[0]));
  }
}

// The log is no file the installation reads or replaces: named in the
// payload, as the font, in the target or the folders beside it, or reaching
// one of them by another name, it is refused before anything is written.
TEST_F(GuardTest, TheLogIsNoFileOfTheInstallation) {
  struct Case {
    const wchar_t *log;
    std::function<void()> prepare;
  };
  const Case kCases[] = {
      {L"C:\\work\\Kestrova\\chrome.exe", nullptr},
      {L"Kestrova\\setup.log", nullptr},
      {L"C:\\work\\NotoEmoji.ttf", nullptr},
      {L"C:\\K\\setup.log", nullptr},
      {L"C:\\K\\locales\\setup.log", nullptr},
      {L"C:\\K.kestrova-new\\setup.log", [] { test::MakeFolder(L"C:\\K.kestrova-new"); }},
      {L"C:\\K.kestrova-old3\\setup.log", [] { test::MakeFolder(L"C:\\K.kestrova-old3"); }},
      {L"D:\\Kestrova\\chrome.exe", [] { ASSERT_TRUE(host::MapDriveLetter(L'D', L"C:\\work")); }},
      {L"C:\\logs\\font.log",
       [] {
         test::MakeFolder(L"C:\\logs");
         ASSERT_TRUE(test::MakeHardLink(L"C:\\work\\NotoEmoji.ttf", L"C:\\logs\\font.log"));
       }},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(test::Narrow(c.log));
    FreshMachine();
    ASSERT_EQ(RunProgram({L"--silent", L"--path=C:\\K", L"--no_registry_writes"}), 1);
    if (c.prepare) c.prepare();
    auto before = test::FolderContents(root_ + "/drive_c");
    host::ClearShownBoxes();
    EXPECT_EQ(RunProgram({L"--silent", L"--path=C:\\K", std::wstring(L"--log=") + c.log}), 1603);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].rfind(std::wstring(L"The log file \"") + c.log + L"\" is in \"", 0), 0u)
        << test::Narrow(BoxTexts()[0]);
    EXPECT_TRUE(test::IsRefusal(BoxTexts()[0], test::Refused::kLogPlace));
    EXPECT_TRUE(test::FolderContents(root_ + "/drive_c") == before);
  }
}

// A log whose folder cannot be identified may lie in the payload under
// another name: it is refused before anything is written, naming that folder.
TEST_F(GuardTest, ALogWhoseFolderCannotBeIdentifiedIsRefused) {
  ASSERT_TRUE(host::MapDriveLetter(L'D', L"C:\\"));
  const std::vector<std::wstring> run = {L"--silent", L"--path=C:\\K", L"--log=D:\\work\\Kestrova\\setup.log"};
  auto before = test::FolderContents(root_ + "/drive_c");
  host::FailCall("GetFileInformationByHandle", 0, ERROR_ACCESS_DENIED);
  EXPECT_EQ(RunProgram(run), 1603);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::wstring>{test::Refusal(test::Refused::kUnreadable, L"D:\\work\\Kestrova", L"5")});
  EXPECT_TRUE(test::FolderContents(root_ + "/drive_c") == before);
  // Identified, it is the payload.
  host::ClearFaults();
  host::ClearShownBoxes();
  EXPECT_EQ(RunProgram(run), 1603);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_TRUE(test::IsRefusal(BoxTexts()[0], test::Refused::kLogPlace)) << test::Narrow(BoxTexts()[0]);
  EXPECT_TRUE(test::FolderContents(root_ + "/drive_c") == before);
}

}  // namespace
