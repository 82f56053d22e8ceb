// What the host remembers of its folders (names by case, whether a folder is
// inside the sandbox) must never be older than the folder: every change made
// behind the program's back, however soon after its own, is seen at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/host/sandbox.h"
#include "platform/com.h"
#include "platform/shell.h"
#include "support/install_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Host(const std::wstring &path) {
  std::string out;
  EXPECT_TRUE(host::MapPath(path, &out)) << test::Narrow(path);
  return out;
}

void MakeHostFile(const std::string &path, const std::string &content) { std::ofstream(path) << content; }

DWORD ErrorOf(BOOL result) { return result ? 0 : GetLastError(); }

TEST(HostFolders, NamesChangedBehindTheProgramsBackAreFoundWithoutRegardToCase) {
  std::wstring folder = test::ScratchFolder(L"case-behind");
  std::string hostFolder = Host(folder);
  // Each round the program looks, another program changes the folder at
  // once, and the program looks again: no change may go unseen, not even
  // one within the same tick of the clock as the program's own.
  for (int round = 0; round < 50; round++) {
    std::wstring mine = folder + L"\\mine" + std::to_wstring(round) + L".txt";
    ASSERT_TRUE(test::MakeFolder(folder + L"\\Sub" + std::to_wstring(round)));
    test::WriteFile(mine, "mine");
    EXPECT_FALSE(test::Exists(folder + L"\\THEIRS" + std::to_wstring(round) + L".TXT"));
    MakeHostFile(hostFolder + "/Theirs" + std::to_string(round) + ".txt", "theirs");
    EXPECT_TRUE(test::Exists(folder + L"\\THEIRS" + std::to_wstring(round) + L".TXT")) << round;
    // Renamed and deleted behind its back.
    fs::rename(hostFolder + "/mine" + std::to_string(round) + ".txt",
               hostFolder + "/Renamed" + std::to_string(round) + ".TXT");
    EXPECT_FALSE(test::Exists(mine)) << round;
    EXPECT_TRUE(test::Exists(folder + L"\\renamed" + std::to_wstring(round) + L".txt")) << round;
    fs::remove(hostFolder + "/Theirs" + std::to_string(round) + ".txt");
    EXPECT_FALSE(test::Exists(folder + L"\\theirs" + std::to_wstring(round) + L".txt")) << round;
  }
  // A folder moved away and another made in its place is another folder.
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\Place").c_str(), nullptr));
  test::WriteFile(folder + L"\\Place\\Old.txt", "old");
  EXPECT_TRUE(test::Exists(folder + L"\\PLACE\\OLD.TXT"));
  fs::rename(hostFolder + "/Place", hostFolder + "/Moved");
  fs::create_directory(hostFolder + "/Place");
  MakeHostFile(hostFolder + "/Place/New.txt", "new");
  EXPECT_FALSE(test::Exists(folder + L"\\PLACE\\OLD.TXT"));
  EXPECT_TRUE(test::Exists(folder + L"\\PLACE\\NEW.TXT"));
  EXPECT_TRUE(test::Exists(folder + L"\\moved\\old.txt"));
}

TEST(HostFolders, ANameDifferingOnlyInCaseIsTheSameFileAndNewNamesKeepTheirCase) {
  std::wstring folder = test::ScratchFolder(L"case-same");
  std::string hostFolder = Host(folder);
  // Many names in one folder, made by the program and looked up in another case.
  const int kFiles = 2000;
  test::WriteFile(folder + L"\\Source.Bin", "bytes");
  for (int i = 0; i < kFiles; i++) {
    std::wstring name = folder + L"\\Copy" + std::to_wstring(i) + L".Bin";
    ASSERT_TRUE(CopyFileW((folder + L"\\source.bin").c_str(), name.c_str(), TRUE)) << i;
  }
  for (int i = 0; i < kFiles; i += 7) {
    std::wstring other = folder + L"\\COPY" + std::to_wstring(i) + L".bIN";
    EXPECT_TRUE(test::Exists(other)) << i;
    EXPECT_EQ(ErrorOf(CopyFileW((folder + L"\\source.bin").c_str(), other.c_str(), TRUE)),
              static_cast<DWORD>(ERROR_FILE_EXISTS))
        << i;
  }
  EXPECT_TRUE(fs::exists(hostFolder + "/Copy1999.Bin"));
  EXPECT_FALSE(fs::exists(hostFolder + "/COPY1999.bIN"));
  EXPECT_EQ(ErrorOf(CreateDirectoryW((folder + L"\\SOURCE.BIN").c_str(), nullptr)),
            static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Deleted in another case, the name is free for a new one in its own case.
  ASSERT_TRUE(DeleteFileW((folder + L"\\COPY5.BIN").c_str()));
  EXPECT_FALSE(fs::exists(hostFolder + "/Copy5.Bin"));
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\cOPY5.bin").c_str(), nullptr));
  EXPECT_TRUE(fs::is_directory(hostFolder + "/cOPY5.bin"));
  // Renamed by the program, found by its new name in any case.
  ASSERT_TRUE(MoveFileExW((folder + L"\\copy6.bin").c_str(), (folder + L"\\Sixth.Bin").c_str(), 0));
  EXPECT_FALSE(test::Exists(folder + L"\\COPY6.BIN"));
  EXPECT_TRUE(test::Exists(folder + L"\\SIXTH.BIN"));
}

TEST(HostFolders, RawPathsSeeEveryChangeMadeBetweenTwoCalls) {
  // Raw paths are the walker's: the same folder call after call, each call
  // as soon after the one before as the machine allows.
  std::wstring folder = L"\\\\?\\" + test::ScratchFolder(L"raw-behind");
  std::string hostFolder = Host(folder);
  std::wstring source = folder + L"\\Source.bin";
  test::WriteFile(source, "bytes");
  const DWORD exists = ERROR_FILE_EXISTS, missing = ERROR_FILE_NOT_FOUND;
  for (int round = 0; round < 20; round++) {
    std::string n = std::to_string(round);
    std::wstring w = std::to_wstring(round);
    ASSERT_TRUE(CopyFileW(source.c_str(), (folder + L"\\copy" + w + L".bin").c_str(), TRUE)) << round;
    // Made by another program in another case: the next call finds it.
    MakeHostFile(hostFolder + "/Theirs" + n + ".txt", "theirs");
    EXPECT_EQ(GetFileAttributesW((folder + L"\\THEIRS" + w + L".TXT").c_str()), DWORD{FILE_ATTRIBUTE_ARCHIVE}) << round;
    EXPECT_EQ(ErrorOf(CopyFileW(source.c_str(), (folder + L"\\theirs" + w + L".TXT").c_str(), TRUE)), exists) << round;
    // Removed by another program: gone at once, and free for a new copy.
    fs::remove(hostFolder + "/copy" + n + ".bin");
    EXPECT_EQ(GetFileAttributesW((folder + L"\\copy" + w + L".bin").c_str()), INVALID_FILE_ATTRIBUTES) << round;
    EXPECT_EQ(GetLastError(), missing) << round;
    EXPECT_TRUE(CopyFileW(source.c_str(), (folder + L"\\COPY" + w + L".BIN").c_str(), TRUE)) << round;
    EXPECT_TRUE(fs::exists(hostFolder + "/COPY" + n + ".BIN")) << round;
  }
  // A path one folder deeper than the last lands in that folder, and one
  // beside it in its own.
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\Sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\Sub\\Deeper").c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(source.c_str(), (folder + L"\\sub\\inner.bin").c_str(), TRUE));
  ASSERT_TRUE(CopyFileW(source.c_str(), (folder + L"\\SUB\\deeper\\innermost.bin").c_str(), TRUE));
  ASSERT_TRUE(CopyFileW(source.c_str(), (folder + L"\\outer.bin").c_str(), TRUE));
  EXPECT_TRUE(fs::exists(hostFolder + "/Sub/inner.bin"));
  EXPECT_TRUE(fs::exists(hostFolder + "/Sub/Deeper/innermost.bin"));
  EXPECT_TRUE(fs::exists(hostFolder + "/outer.bin"));
  // A name the quick way cannot take, in a folder it just took, fails as
  // Windows fails it.
  EXPECT_EQ(ErrorOf(CopyFileW(source.c_str(), (folder + L"\\sub\\a?b").c_str(), TRUE)), DWORD{ERROR_INVALID_NAME});
  EXPECT_EQ(GetFileAttributesW((folder + L"\\sub\\..").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_NAME});
}

TEST(HostFolders, ARawPathMapsIntoTheSandboxOpenNow) {
  test::PrepareEnvironment();
  const std::string first = host::SandboxRoot();
  const std::string second = first + "-second";
  fs::remove_all(second);
  fs::create_directories(second + "/drive_c/Kestrova");
  fs::create_directories(first + "/drive_c/Kestrova");
  // Two names of one folder each time: the second is mapped from what the first left.
  const std::wstring folder = L"\\\\?\\C:\\Kestrova\\";
  for (const std::string &root : {first, second, first}) {
    if (root != host::SandboxRoot()) host::OpenSandbox(root);
    host::SetBoxesQuiet(true);
    for (const char *name : {"chrome.exe", "uninstall.exe"})
      EXPECT_EQ(Host(folder + host::FromUtf8(name)), root + "/drive_c/Kestrova/" + name) << root;
  }
  fs::remove_all(second);
}

struct LinkCase {
  const char *what;
  // Turns the folder a\b\inside, already written to, into a way out.
  void (*lead_out)(const std::string &folder, const std::string &outside);
};

TEST(HostFolders, AWriteThroughALinkLeadingOutFailsEvenWhereItWasAllowedBefore) {
  const LinkCase kCases[] = {
      {"the folder replaced by a link to a copy outside",
       [](const std::string &folder, const std::string &outside) {
         fs::copy(folder + "/a/b/inside", outside + "/copy", fs::copy_options::recursive);
         fs::remove_all(folder + "/a/b/inside");
         fs::create_directory_symlink(outside + "/copy", folder + "/a/b/inside");
       }},
      {"a folder above it moved out and a link left in its place",
       [](const std::string &folder, const std::string &outside) {
         fs::rename(folder + "/a", outside + "/a");
         fs::create_directory_symlink(outside + "/a", folder + "/a");
       }},
      {"the folder itself moved out and a link left in its place",
       [](const std::string &folder, const std::string &outside) {
         fs::rename(folder + "/a/b/inside", outside + "/inside");
         fs::create_directory_symlink(outside + "/inside", folder + "/a/b/inside");
       }},
  };
  test::PrepareEnvironment();
  std::string outside = host::SandboxRoot() + "-outside";
  for (const auto &c : kCases) {
    fs::remove_all(outside);
    fs::create_directories(outside);
    std::wstring folder = test::ScratchFolder(L"links");
    std::wstring inside = folder + L"\\a\\b\\inside";
    // Made by another program, so that only the program's own writes in it
    // make it look at the folders on the way.
    fs::create_directories(Host(folder) + "/a/b/inside");
    test::WriteFile(folder + L"\\source.txt", "source");
    // Allowed while the folder is inside.
    ASSERT_TRUE(CopyFileW((folder + L"\\source.txt").c_str(), (inside + L"\\before.txt").c_str(), TRUE)) << c.what;
    ASSERT_TRUE(CreateDirectoryW((inside + L"\\made").c_str(), nullptr)) << c.what;
    c.lead_out(Host(folder), outside);
    auto before = [&outside] {
      std::vector<std::string> names;
      for (const auto &e : fs::recursive_directory_iterator(outside)) names.push_back(e.path().string());
      std::sort(names.begin(), names.end());
      return names;
    };
    std::vector<std::string> was = before();
    const DWORD denied = ERROR_ACCESS_DENIED;
    EXPECT_EQ(ErrorOf(CopyFileW((folder + L"\\source.txt").c_str(), (inside + L"\\after.txt").c_str(), TRUE)), denied)
        << c.what;
    EXPECT_EQ(ErrorOf(CopyFileW((folder + L"\\source.txt").c_str(), (inside + L"\\BEFORE.TXT").c_str(), FALSE)), denied)
        << c.what;
    EXPECT_EQ(ErrorOf(CreateDirectoryW((inside + L"\\new").c_str(), nullptr)), denied) << c.what;
    EXPECT_EQ(ErrorOf(DeleteFileW((inside + L"\\before.txt").c_str())), denied) << c.what;
    EXPECT_EQ(ErrorOf(RemoveDirectoryW((inside + L"\\made").c_str())), denied) << c.what;
    HANDLE file = CreateFileW((inside + L"\\opened.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.what;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    EXPECT_EQ(before(), was) << c.what << ": something changed outside the sandbox";
    // Reading through the link is still allowed.
    EXPECT_TRUE(test::Exists(inside + L"\\before.txt")) << c.what;
    fs::remove_all(Host(L"C:\\kestrova-tests"));
  }
  fs::remove_all(outside);
  // Z: is the machine itself.
  std::string temp = fs::temp_directory_path().string();
  EXPECT_EQ(
      ErrorOf(CreateDirectoryW(host::WindowsPathOf(temp + "/kestrova-z-" + std::to_string(getpid())).c_str(), nullptr)),
      static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(fs::exists(temp + "/kestrova-z-" + std::to_string(getpid())));
}

TEST(HostFolders, ALinkToAFileOutsideIsNotWrittenThrough) {
  std::wstring folder = test::ScratchFolder(L"file-links");
  std::string outside = host::SandboxRoot() + "-outside-files";
  fs::remove_all(outside);
  fs::create_directories(outside);
  MakeHostFile(outside + "/kept.txt", "kept");
  fs::create_symlink(outside + "/kept.txt", Host(folder) + "/to-file");
  fs::create_symlink(outside + "/missing.txt", Host(folder) + "/to-nothing");
  test::WriteFile(folder + L"\\source.txt", "source");
  for (const wchar_t *name : {L"\\to-file", L"\\TO-NOTHING"}) {
    std::wstring link = folder + name;
    EXPECT_EQ(ErrorOf(CopyFileW((folder + L"\\source.txt").c_str(), link.c_str(), FALSE)),
              static_cast<DWORD>(ERROR_ACCESS_DENIED))
        << test::Narrow(link);
    for (DWORD creation : {CREATE_ALWAYS, OPEN_ALWAYS, OPEN_EXISTING, TRUNCATE_EXISTING}) {
      HANDLE file = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
      EXPECT_EQ(file, INVALID_HANDLE_VALUE) << test::Narrow(link) << " " << creation;
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  }
  std::ifstream in(outside + "/kept.txt");
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "kept");
  EXPECT_FALSE(fs::exists(outside + "/missing.txt"));
  // The links themselves are the program's to delete.
  EXPECT_TRUE(DeleteFileW((folder + L"\\to-file").c_str()));
  EXPECT_TRUE(fs::exists(outside + "/kept.txt"));
  fs::remove_all(outside);
}

TEST(HostFolders, AShortcutIsNotSavedOutsideTheSandbox) {
  test::PrepareEnvironment();
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IShellLinkW *link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void **>(&link)),
            S_OK);
  IPersistFile *file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)), S_OK);
  link->SetPath(L"C:\\Kestrova\\chrome.exe");
  std::string outside = fs::temp_directory_path().string() + "/kestrova-link-" + std::to_string(getpid()) + ".lnk";
  EXPECT_EQ(file->Save(host::WindowsPathOf(outside).c_str(), TRUE), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(fs::exists(outside));
  std::wstring inside = test::ScratchFolder(L"shortcut") + L"\\Kestrova.lnk";
  EXPECT_EQ(file->Save(inside.c_str(), TRUE), S_OK);
  EXPECT_TRUE(test::Exists(inside));
  file->Release();
  link->Release();
  CoUninitialize();
}

// The shell hands out a folder in a buffer of MAX_PATH characters: a profile
// folder whose path does not fit (a very long user name) is not handed out,
// and nothing is written past the buffer's first character.
TEST(HostFolders, AKnownFolderPastMaxPathIsNotHandedOut) {
  test::PrepareEnvironment();
  test::UserNamed user(std::string(200, 'u'));
  WCHAR path[MAX_PATH + 8];
  std::fill(std::begin(path), std::end(path), L'#');
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::wstring(path), L"C:\\Users\\" + std::wstring(200, L'u') + L"\\Desktop");
  std::fill(std::begin(path), std::end(path), L'#');
  // "C:\Users\", the name and "\AppData\Roaming\Microsoft\Windows\Start Menu\Programs": 263 characters.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, path),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(std::wstring(path + 1, MAX_PATH + 7), std::wstring(MAX_PATH + 7, L'#'));
}

}  // namespace
