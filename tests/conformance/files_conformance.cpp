// What the program relies on from the shell and file functions, checked
// against the host backend and, under Wine, against the real functions.
#include <gtest/gtest.h>

#include "platform/shell.h"
#include "support/test_support.h"

namespace {

// A small tree: top.txt, sub\inner.txt, sub\deeper\leaf.txt.
void MakeTree(const std::wstring &folder) {
  ASSERT_TRUE(test::MakeFolder(folder));
  test::WriteFile(folder + L"\\top.txt", "top");
  ASSERT_TRUE(test::MakeFolder(folder + L"\\sub"));
  test::WriteFile(folder + L"\\sub\\inner.txt", "inner");
  ASSERT_TRUE(test::MakeFolder(folder + L"\\sub\\deeper"));
  test::WriteFile(folder + L"\\sub\\deeper\\leaf.txt", "leaf");
}

void ExpectTree(const std::wstring &folder) {
  std::string content;
  ASSERT_TRUE(test::ReadFile(folder + L"\\top.txt", &content)) << test::Narrow(folder);
  EXPECT_EQ(content, "top");
  ASSERT_TRUE(test::ReadFile(folder + L"\\sub\\deeper\\leaf.txt", &content));
  EXPECT_EQ(content, "leaf");
}

// A one-entry path list: the path, its terminator and a second one.
std::wstring List(const std::wstring &path) { return path + L'\0'; }

int Shell(UINT operation, const std::wstring &from, const std::wstring *to) {
  std::wstring fromList = List(from), toList = to ? List(*to) : L"";
  SHFILEOPSTRUCTW op = {};
  op.wFunc = operation;
  op.pFrom = fromList.c_str();
  op.pTo = to ? toList.c_str() : nullptr;
  op.fFlags = FOF_NO_UI;
  return SHFileOperationW(&op);
}

TEST(Files, CopyOfAFoldersEntriesCreatesTheDestination) {
  std::wstring scratch = test::ScratchFolder(L"copy-entries");
  MakeTree(scratch + L"\\Kestrova");
  std::wstring target = scratch + L"\\Target";
  ASSERT_EQ(Shell(FO_COPY, scratch + L"\\Kestrova\\*", &target), 0);
  ExpectTree(target);
  // The source stays.
  ExpectTree(scratch + L"\\Kestrova");
}

TEST(Files, CopyOfAFolderToAMissingDestinationMakesItTheCopy) {
  std::wstring scratch = test::ScratchFolder(L"copy-folder");
  MakeTree(scratch + L"\\Kestrova");
  std::wstring target = scratch + L"\\Target";
  ASSERT_EQ(Shell(FO_COPY, scratch + L"\\Kestrova", &target), 0);
  ExpectTree(target);
  EXPECT_FALSE(test::Exists(target + L"\\Kestrova"));
  // Into an existing folder it lands below it.
  std::wstring existing = scratch + L"\\Existing";
  ASSERT_TRUE(test::MakeFolder(existing));
  ASSERT_EQ(Shell(FO_COPY, scratch + L"\\Kestrova", &existing), 0);
  ExpectTree(existing + L"\\Kestrova");
}

TEST(Files, CopyFromAMissingSourceFails) {
  std::wstring scratch = test::ScratchFolder(L"copy-missing");
  std::wstring target = scratch + L"\\Target";
  EXPECT_NE(Shell(FO_COPY, scratch + L"\\Kestrova", &target), 0);
  // Windows also fails the entries of a missing folder; Wine reports success
  // for a pattern that matches nothing, so this is the host's alone.
  if (test::OnHost()) EXPECT_NE(Shell(FO_COPY, scratch + L"\\Kestrova\\*", &target), 0);
}

TEST(Files, DeleteRemovesAWholeTree) {
  std::wstring scratch = test::ScratchFolder(L"delete");
  MakeTree(scratch + L"\\Old");
  ASSERT_EQ(Shell(FO_DELETE, scratch + L"\\old", nullptr), 0);
  EXPECT_FALSE(test::Exists(scratch + L"\\Old"));
  test::WriteFile(scratch + L"\\file.txt", "x");
  ASSERT_EQ(Shell(FO_DELETE, scratch + L"\\file.txt", nullptr), 0);
  EXPECT_FALSE(test::Exists(scratch + L"\\file.txt"));
  EXPECT_NE(Shell(FO_DELETE, scratch + L"\\never", nullptr), 0);
}

TEST(Files, RemoveDirectoryReportsAFolderThatIsNotEmpty) {
  std::wstring scratch = test::ScratchFolder(L"rmdir");
  MakeTree(scratch + L"\\Full");
  SetLastError(0);
  EXPECT_FALSE(RemoveDirectoryW((scratch + L"\\Full").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW((scratch + L"\\Gone").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(test::MakeFolder(scratch + L"\\Empty"));
  EXPECT_TRUE(RemoveDirectoryW((scratch + L"\\EMPTY").c_str()));
}

TEST(Files, AttributesTellFoldersFilesAndNothing) {
  std::wstring scratch = test::ScratchFolder(L"attributes");
  test::WriteFile(scratch + L"\\File.txt", "x");
  EXPECT_TRUE(GetFileAttributesW(scratch.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  DWORD file = GetFileAttributesW((scratch + L"\\file.TXT").c_str());
  ASSERT_NE(file, INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(file & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW((scratch + L"\\none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((scratch + L"\\none\\deeper").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Files, MoveFailsWhenTheDestinationExists) {
  std::wstring scratch = test::ScratchFolder(L"move");
  test::WriteFile(scratch + L"\\a.ttf", "font");
  ASSERT_TRUE(MoveFileExW((scratch + L"\\a.ttf").c_str(), (scratch + L"\\b.ttf").c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_FALSE(test::Exists(scratch + L"\\a.ttf"));
  test::WriteFile(scratch + L"\\c.ttf", "other");
  EXPECT_FALSE(MoveFileExW((scratch + L"\\c.ttf").c_str(), (scratch + L"\\b.ttf").c_str(), MOVEFILE_COPY_ALLOWED));
  std::string content;
  ASSERT_TRUE(test::ReadFile(scratch + L"\\b.ttf", &content));
  EXPECT_EQ(content, "font");
  EXPECT_FALSE(MoveFileExW((scratch + L"\\missing").c_str(), (scratch + L"\\d").c_str(), MOVEFILE_COPY_ALLOWED));
  // Folders move on one volume.
  MakeTree(scratch + L"\\Folder");
  ASSERT_TRUE(MoveFileExW((scratch + L"\\Folder").c_str(), (scratch + L"\\Moved").c_str(), MOVEFILE_COPY_ALLOWED));
  ExpectTree(scratch + L"\\Moved");
}

TEST(Files, ListingsShowDotEntriesAndEveryName) {
  std::wstring scratch = test::ScratchFolder(L"listing");
  test::WriteFile(scratch + L"\\chrome.exe", "x");
  ASSERT_TRUE(test::MakeFolder(scratch + L"\\locales"));
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((scratch + L"\\*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> names;
  do {
    names.push_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"chrome.exe", L"locales"}));
  ASSERT_TRUE(test::MakeFolder(scratch + L"\\empty"));
  find = FindFirstFileW((scratch + L"\\empty\\*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);  // "." and ".."
  FindClose(find);
  EXPECT_EQ(FindFirstFileW((scratch + L"\\none\\*").c_str(), &data), INVALID_HANDLE_VALUE);
}

TEST(Files, CurrentDirectoryReportsTheLengthItNeeds) {
  WCHAR buffer[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  ASSERT_GT(length, 2u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  EXPECT_EQ(buffer[1], L':');
  EXPECT_EQ(GetCurrentDirectoryW(2, buffer), length + 1);
  EXPECT_TRUE(test::IsFolder(buffer));
}

TEST(Files, KnownFoldersExistWithoutATrailingBackslash) {
  for (int folder : {CSIDL_PROGRAM_FILES, CSIDL_APPDATA, CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS,
                     CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS}) {
    WCHAR path[MAX_PATH] = {0};
    ASSERT_EQ(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << folder;
    std::wstring text = path;
    ASSERT_GT(text.size(), 3u);
    EXPECT_NE(text.back(), L'\\') << test::Narrow(text);
    EXPECT_TRUE(test::IsFolder(text)) << test::Narrow(text);
  }
  WCHAR temp[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, temp);
  ASSERT_GT(length, 3u);
  EXPECT_EQ(temp[length - 1], L'\\');
  WCHAR windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 2u);
  EXPECT_TRUE(test::IsFolder(std::wstring(windows) + L"\\Fonts"));
}

}  // namespace
