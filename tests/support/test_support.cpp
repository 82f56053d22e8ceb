#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/host/sandbox.h"
#include "platform/window.h"
#endif

namespace test {

std::string Narrow(const std::wstring &text) {
  std::string out;
  for (wchar_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

#ifdef _WIN32

bool OnHost() { return false; }
void PrepareEnvironment() {}

WindowFacts FactsOf(HWND window) {
  WCHAR name[256] = {0};
  GetClassNameW(window, name, 256);
  return {name, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), GetDlgCtrlID(window)};
}

HINSTANCE ThisModule() { return GetModuleHandleW(nullptr); }

void HoldShift(bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

bool MakeFolder(const std::wstring &path) { return CreateDirectoryW(path.c_str(), nullptr) != 0; }

void WriteFile(const std::wstring &path, const std::string &content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

bool ReadFile(const std::wstring &path, std::string *content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  content->clear();
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content->append(buffer, got);
  CloseHandle(file);
  return true;
}

std::vector<std::wstring> ListFolder(const std::wstring &path) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

void RemoveTree(const std::wstring &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    for (const auto &name : ListFolder(path)) RemoveTree(path + L"\\" + name);
    RemoveDirectoryW(path.c_str());
  } else {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
}

bool MakeHardLink(const std::wstring &existing, const std::wstring &link) {
  return CreateHardLinkW(link.c_str(), existing.c_str(), nullptr) != 0;
}

std::wstring ScratchFolder(const std::wstring &name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring base = std::wstring(temp) + L"kestrova-tests";
  CreateDirectoryW(base.c_str(), nullptr);
  std::wstring folder = base + L"\\" + name;
  RemoveTree(folder);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

#else

bool OnHost() { return true; }

WindowFacts FactsOf(HWND window) {
  host::WindowInfo info{};
  if (!host::DescribeWindow(window, &info)) return {L"", 0, 0};
  return {info.className, info.style, info.id};
}

HINSTANCE ThisModule() {
  static int module;
  return reinterpret_cast<HINSTANCE>(&module);
}

void HoldShift(bool down) { host::HoldKey(VK_SHIFT, down); }

void PrepareEnvironment() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string root = "/tmp/kestrova-tests-" + std::to_string(getpid());
  std::filesystem::remove_all(root);
  host::OpenSandbox(root);
  static std::string removeAtExit = root;
  std::atexit([] {
    std::error_code e;
    std::filesystem::remove_all(removeAtExit, e);
  });
  host::SetBoxesQuiet(true);
}

namespace {
std::string HostPath(const std::wstring &path) {
  std::string out;
  EXPECT_TRUE(host::MapPath(path, &out)) << Narrow(path);
  return out;
}
}  // namespace

bool MakeFolder(const std::wstring &path) {
  std::error_code e;
  return std::filesystem::create_directory(HostPath(path), e);
}

void WriteFile(const std::wstring &path, const std::string &content) {
  std::ofstream out(HostPath(path), std::ios::binary);
  ASSERT_TRUE(out.good()) << Narrow(path);
  out << content;
}

bool ReadFile(const std::wstring &path, std::string *content) {
  std::ifstream in(HostPath(path), std::ios::binary);
  if (!in) return false;
  content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::vector<std::wstring> ListFolder(const std::wstring &path) {
  std::vector<std::wstring> names;
  std::error_code e;
  for (const auto &entry : std::filesystem::directory_iterator(HostPath(path), e))
    names.push_back(host::FromUtf8(entry.path().filename().string()));
  return names;
}

void RemoveTree(const std::wstring &path) {
  std::string hostPath;
  if (!host::MapPath(path, &hostPath)) return;
  std::error_code e;
  std::filesystem::remove_all(hostPath, e);
}

bool MakeHardLink(const std::wstring &existing, const std::wstring &link) {
  return ::link(HostPath(existing).c_str(), HostPath(link).c_str()) == 0;
}

std::wstring ScratchFolder(const std::wstring &name) {
  PrepareEnvironment();
  std::wstring base = L"C:\\kestrova-tests";
  MakeFolder(base);
  std::wstring folder = base + L"\\" + name;
  RemoveTree(folder);
  MakeFolder(folder);
  return folder;
}

#endif

bool Exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::wstring &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> SubkeyNames(HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  return names;
}

void DeleteKeyTree(HKEY root, const std::wstring &path) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<std::wstring> names = SubkeyNames(key);
  RegCloseKey(key);
  for (const auto &name : names) DeleteKeyTree(root, path + L"\\" + name);
  RegDeleteKeyW(root, path.c_str());
}

bool KeyExists(HKEY root, const std::wstring &path) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool ReadText(HKEY root, const std::wstring &path, const std::wstring &name, std::wstring *text) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  WCHAR buffer[2048] = {0};
  DWORD size = sizeof buffer - sizeof(WCHAR), type = 0;
  LSTATUS status = RegQueryValueExW(key, name.empty() ? nullptr : name.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE *>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return false;
  *text = std::wstring(buffer, size / sizeof(WCHAR));
  if (!text->empty() && text->back() == 0) text->pop_back();
  return true;
}

bool ReadNumber(HKEY root, const std::wstring &path, const std::wstring &name, DWORD *number) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = sizeof *number, type = 0;
  LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(number), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD;
}

}  // namespace test
