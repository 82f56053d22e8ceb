/*
 * Gives tests one set of helpers for files, folders, registry keys and windows that work both on
 * Windows and in the host build, where Windows paths map into a sandbox. Under _WIN32 each helper
 * calls the Windows API directly. Otherwise files go through std::filesystem on the mapped host
 * path, windows and keys through the host layer, and PrepareEnvironment opens one sandbox per
 * process that is removed at exit. The shared code builds test inputs without the platform: Narrow
 * for messages, and VersionedProgram, which writes a minimal 32-bit PE image with an optional
 * version resource naming a product. The registry helpers at the end use whichever registry
 * functions the build links.
 */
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

// UnixLinks uses each name twice: for a real file under user and for the symbolic link to it under
// links.
const wchar_t *const kUnixLinkNames[6] = {L"look.txt", L"delete.txt", L"move.txt",
                                          L"away.txt", L"mark.txt",   L"folder.txt"};

// Returns an empty string when the query fails. The union gives the structure room for a name of
// about a thousand characters, and FileNameLength counts bytes, hence the division.
std::wstring NameOfOpenFile(HANDLE file) {
  union {
    FILE_NAME_INFORMATION information;
    WCHAR room[1024];
  } name;
  IO_STATUS_BLOCK status;
  if (NtQueryInformationFile(file, &status, &name, sizeof name, FileNameInformation) != STATUS_SUCCESS) return L"";
  return std::wstring(name.information.FileName, name.information.FileNameLength / sizeof(WCHAR));
}

namespace {

// Little-endian, low byte first, as the PE and resource formats store numbers.
void Put16(std::string *out, unsigned value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>(value >> 8 & 0xFF));
}
void Put32(std::string *out, unsigned value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
// Writes UTF-16 units followed by a zero unit.
void PutText(std::string *out, const std::wstring &text) {
  for (wchar_t c : text) Put16(out, static_cast<unsigned>(c));
  Put16(out, 0);
}
// Pads with zeros up to the next multiple of to; with to 4, a size of 6 gets 2 bytes, and a size
// of 8 gets none because of the outer modulo.
void Align(std::string *out, size_t to = 4) { out->append((to - out->size() % to) % to, '\0'); }

// A node of a version resource: its length, its value's length (characters
// for a text), whether it is text, its key, value and children, each on a
// 4-byte boundary.
std::string Node(const std::wstring &key, const std::string &value, unsigned valueLength, bool text,
                 const std::vector<std::string> &children = {}) {
  std::string node;
  // The length is written as 0 here and patched at the end, once every child is in; only its low
  // 16 bits are kept.
  Put16(&node, 0);
  // The caller gives the value length: bytes for binary values, characters with the terminator for
  // text, which is why ProductName passes size + 1.
  Put16(&node, valueLength);
  Put16(&node, text ? 1 : 0);
  PutText(&node, key);
  Align(&node);
  node += value;
  for (const auto &child : children) {
    Align(&node);
    node += child;
  }
  node[0] = static_cast<char>(node.size() & 0xFF);
  node[1] = static_cast<char>(node.size() >> 8);
  return node;
}

}  // namespace

// An empty product gives an image with no resource directory. The filler goes after the resources:
// it counts toward the section's size but not toward the resource directory's size.
std::string VersionedProgram(const std::wstring &product, const std::string &filler) {
  std::string resource;
  if (!product.empty()) {
    std::string fixed;
    // Thirteen 32-bit values, 52 bytes, the fixed file information that VS_VERSION_INFO holds as
    // its value; hence the value length 52 passed below.
    for (unsigned v : {0xFEEF04BDu, 0x00010000u, 0x007E0000u, 0x1950u << 16 | 0x100u, 0x007E0000u,
                       0x1950u << 16 | 0x100u, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
      Put32(&fixed, v);
    std::string name;
    PutText(&name, product);
    std::string translation;
    // The two 16-bit numbers whose hex digits also form the string table's key 040904B0.
    Put16(&translation, 0x409);
    Put16(&translation, 1200);
    std::string table =
        Node(L"040904B0", "", 0, true, {Node(L"ProductName", name, static_cast<unsigned>(product.size() + 1), true)});
    resource = Node(L"VS_VERSION_INFO", fixed, 52, false,
                    {Node(L"StringFileInfo", "", 0, true, {table}),
                     Node(L"VarFileInfo", "", 0, true, {Node(L"Translation", translation, 4, false)})});
  }
  // One section of resources at 0x1000: the type (16), name (1) and language
  // (0x409) directories, the data entry, then the resource.
  const unsigned rva = 0x1000;
  std::string section;
  if (!resource.empty()) {
    // Each level is a 16-byte directory with one ID entry of 8 bytes, so the levels sit at 0, 24
    // and 48. The high bit marks an entry that points to a further directory. The leaf's 72 points
    // to the 16-byte data entry, and the resource itself starts at 88.
    const unsigned levels[][2] = {{16, 24 | 0x80000000u}, {1, 48 | 0x80000000u}, {0x409, 72}};
    for (const auto &level : levels) {
      for (unsigned v : {0u, 0u}) Put32(&section, v);
      for (unsigned v : {0u, 0u, 0u, 1u}) Put16(&section, v);
      Put32(&section, level[0]);
      Put32(&section, level[1]);
    }
    for (unsigned v : {rva + 88, static_cast<unsigned>(resource.size()), 0u, 0u}) Put32(&section, v);
    section += resource;
  }
  // Taken before the filler so the data directory below names the resources alone.
  const size_t resources = section.size();
  section += filler;
  // Rounds the section up to the file alignment of 0x200 declared in the optional header.
  Align(&section, 0x200);
  // The MZ start, zeros up to offset 60, then the offset 0x40 of the PE header, which therefore
  // follows at once.
  std::string image = "MZ";
  image.append(58, '\0');
  Put32(&image, 0x40);
  image += std::string("PE\0\0", 4);
  // Machine 0x14C and one section, then the time stamp and symbol fields, all zero.
  for (unsigned v : {0x14Cu, 1u}) Put16(&image, v);
  for (unsigned v : {0u, 0u, 0u}) Put32(&image, v);
  // 0xE0 is the size of the optional header: 96 bytes of fields plus 16 data directories of 8
  // bytes each.
  for (unsigned v : {0xE0u, 0x0102u}) Put16(&image, v);
  // The optional header of a 32-bit program: its sizes and places, and the data directories.
  Put16(&image, 0x10B);
  Put16(&image, 40 << 8 | 2);
  // Code size 0, initialized data as large as the section, no uninitialized data, entry point 0,
  // code and data bases at the section, image base 0x400000, then section alignment 0x1000 and
  // file alignment 0x200.
  for (unsigned v : {0u, static_cast<unsigned>(section.size()), 0u, 0u, rva, rva, 0x400000u, 0x1000u, 0x200u})
    Put32(&image, v);
  for (unsigned v : {5u, 1u, 0u, 0u, 5u, 1u}) Put16(&image, v);
  // The image size is the section's address plus its size rounded up to 0x1000, so a 0x200-byte
  // section gives 0x2000; the headers take 0x200.
  for (unsigned v : {0u, rva + static_cast<unsigned>((section.size() + 0xFFF) & ~0xFFFu), 0x200u, 0u}) Put32(&image, v);
  for (unsigned v : {2u, 0x8540u}) Put16(&image, v);
  for (unsigned v : {0x100000u, 0x1000u, 0x100000u, 0x1000u, 0u, 16u}) Put32(&image, v);
  // Only the third directory, the resource table, is filled, and only when resources exist.
  for (unsigned i = 0; i < 16; i++) {
    Put32(&image, i == 2 && resources != 0 ? rva : 0);
    Put32(&image, i == 2 ? static_cast<unsigned>(resources) : 0);
  }
  image += std::string(".rsrc\0\0\0", 8);
  // The virtual size is at least 1, so an empty section still has a size; its raw data starts at
  // file offset 0x200.
  for (unsigned v : {static_cast<unsigned>(std::max<size_t>(section.size(), 1)), rva,
                     static_cast<unsigned>(section.size()), 0x200u, 0u, 0u})
    Put32(&image, v);
  Put32(&image, 0);
  Put32(&image, 0x40000040);
  // Pads the headers so the section's bytes start at the 0x200 declared for them.
  image.resize(0x200, '\0');
  return image + section;
}

#ifdef _WIN32

// On Windows the tests run on the real machine: there is no sandbox to prepare, and UnixLinks only
// names its folder.
bool OnHost() { return false; }
void PrepareEnvironment() {}
void Pause(unsigned milliseconds) { Sleep(milliseconds); }
std::wstring UnixLinks() { return L"C:\\unix-links"; }
void PlayUnixLinks(bool) {}

// Class names longer than 255 characters are cut; the style is read through GWL_STYLE.
WindowFacts FactsOf(HWND window) {
  WCHAR name[256] = {0};
  GetClassNameW(window, name, 256);
  return {name, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), GetDlgCtrlID(window)};
}

HINSTANCE ThisModule() { return GetModuleHandleW(nullptr); }

// Changes only the Shift entry of this thread's keyboard state; every other key keeps what
// GetKeyboardState gave.
void HoldShift(bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

// False also when the folder already exists.
bool MakeFolder(const std::wstring &path) { return CreateDirectoryW(path.c_str(), nullptr) != 0; }

// CREATE_ALWAYS replaces an existing file. A failed ASSERT returns from WriteFile alone; the test
// is marked failed and the caller goes on.
void WriteFile(const std::wstring &path, const std::string &content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

// Other readers may keep the file open; the loop stops at the first read that fails or returns no
// bytes.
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

// An empty list means either an empty folder or one that could not be opened; "." and ".." are
// left out.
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

// Works depth first, contents before their folder, because a folder must be empty to be removed;
// attributes are reset so a read-only file can be deleted. A missing path is ignored.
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

// Takes the existing file first, the reverse of CreateHardLinkW's order.
bool MakeHardLink(const std::wstring &existing, const std::wstring &link) {
  return CreateHardLinkW(link.c_str(), existing.c_str(), nullptr) != 0;
}

// Lives under the user's temp folder; a folder left from an earlier call is removed first, so each
// call starts empty.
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
void Pause(unsigned milliseconds) { usleep(milliseconds * 1000); }

WindowFacts FactsOf(HWND window) {
  host::WindowInfo info{};
  if (!host::DescribeWindow(window, &info)) return {L"", 0, 0};
  return {info.className, info.style, info.id};
}

// A function-local static's address: the same non-null handle on every call.
HINSTANCE ThisModule() {
  static int module;
  return reinterpret_cast<HINSTANCE>(&module);
}

void HoldShift(bool down) { host::HoldKey(VK_SHIFT, down); }

// Runs once per process. The static copy of the root gives the captureless atexit lambda a path to
// remove, and the error_code form keeps remove_all from throwing at exit.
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
// EXPECT lets the test go on after a path the sandbox cannot map, which then yields an empty host
// path.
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

// The error_code form yields no entries for a folder that is missing or cannot be read, instead of
// throwing.
std::vector<std::wstring> ListFolder(const std::wstring &path) {
  std::vector<std::wstring> names;
  std::error_code e;
  for (const auto &entry : std::filesystem::directory_iterator(HostPath(path), e))
    names.push_back(host::FromUtf8(entry.path().filename().string()));
  return names;
}

// A path the sandbox cannot map is skipped without marking the test failed, unlike helpers that go
// through HostPath.
void RemoveTree(const std::wstring &path) {
  std::string hostPath;
  if (!host::MapPath(path, &hostPath)) return;
  std::error_code e;
  std::filesystem::remove_all(hostPath, e);
}

// POSIX hard link, existing file first, both paths mapped into the sandbox.
bool MakeHardLink(const std::wstring &existing, const std::wstring &link) {
  return ::link(HostPath(existing).c_str(), HostPath(link).c_str()) == 0;
}

void PlayUnixLinks(bool on) { host::SetUnixFileLinks(on); }

// Builds user with six real files and links with a symbolic link to each, made on the host paths,
// then turns on the host's handling of such links. RemoveTree first makes every call start from
// nothing.
std::wstring UnixLinks() {
  PrepareEnvironment();
  const std::wstring folder = L"C:\\unix-links";
  RemoveTree(folder);
  MakeFolder(folder);
  MakeFolder(folder + L"\\user");
  MakeFolder(folder + L"\\links");
  for (const wchar_t *name : kUnixLinkNames) {
    WriteFile(folder + L"\\user\\" + name, "the user's " + Narrow(name));
    std::filesystem::create_symlink(HostPath(folder + L"\\user\\" + name),
                                    HostPath(folder + L"\\links") + "/" + Narrow(name));
  }
  PlayUnixLinks(true);
  return folder;
}

// Kept in the sandbox under C:\kestrova-tests and emptied by removal and re-creation on each call.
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

// True for a file and for a folder alike.
bool Exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::wstring &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Stops at the first index that does not return ERROR_SUCCESS.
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

// Names are collected and the key closed before recursing, so no handle stays open on a key being
// deleted. Subkeys go first because RegDeleteKeyW removes only a key without subkeys.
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

// An empty name reads the key's default value, and only REG_SZ counts. The size leaves the last
// unit of the zeroed buffer untouched, so the text always has a zero after it; the length comes
// from the returned size, with one stored terminator dropped.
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

// Succeeds only for a REG_DWORD value of at most four bytes.
bool ReadNumber(HKEY root, const std::wstring &path, const std::wstring &name, DWORD *number) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = sizeof *number, type = 0;
  LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(number), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD;
}

}  // namespace test
