// The emulated version functions (platform/version.h): the version resource
// of a Windows program file in the sandbox, read from its bytes.
//
// Data model: nothing is kept. A program file is read whole, its resource
// directory followed to the first version resource (type 16), and that
// resource, as Windows keeps it (UTF-16 texts), handed out at the start of
// the caller's block. As on Windows, the size asked for is three times the
// resource's (and a few bytes to align them): the rest of the block takes
// the texts a query hands out, here in the host's own wide characters, each
// at a place of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/internal.h"
#include "platform/version.h"

namespace host {
namespace {

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
const uint16_t kVersionResource = 16;

uint32_t Read16(const std::string &data, size_t at) {
  return at + 2 <= data.size() ? static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8 : 0;
}
uint32_t Read32(const std::string &data, size_t at) { return Read16(data, at) | Read16(data, at + 2) << 16; }

// The file offset of a relative address of the image, by its sections; 0
// when none holds it.
size_t OffsetOf(const std::string &image, size_t sections, uint32_t count, uint32_t address) {
  for (uint32_t i = 0; i < count; i++) {
    size_t section = sections + i * 40;
    uint32_t start = Read32(image, section + 12), size = Read32(image, section + 16);
    if (address >= start && address < start + size) return Read32(image, section + 20) + (address - start);
  }
  return 0;
}

// The version resource of a program file's bytes: true with the resource,
// false with the Win32 error, as Windows gives them.
bool VersionResource(const std::string &image, std::string *resource, DWORD *error) {
  *error = ERROR_RESOURCE_DATA_NOT_FOUND;
  if (Read16(image, 0) != 0x5A4D) return false;  // "MZ"
  size_t pe = Read32(image, 0x3C);
  if (Read32(image, pe) != 0x4550) return false;  // "PE\0\0"
  uint32_t sectionCount = Read16(image, pe + 6);
  size_t optional = pe + 24;
  uint32_t magic = Read16(image, optional);
  size_t directories = optional + (magic == 0x20B ? 112 : 96);
  size_t sections = optional + Read16(image, pe + 20);
  uint32_t rva = Read32(image, directories + 2 * 8);
  size_t root = rva != 0 ? OffsetOf(image, sections, sectionCount, rva) : 0;
  if (root == 0) return false;
  // Three levels: the type, then the first name, then the first language.
  size_t directory = root;
  for (int level = 0; level < 3; level++) {
    uint32_t named = Read16(image, directory + 12), ids = Read16(image, directory + 14);
    size_t found = 0;
    for (uint32_t i = 0; i < named + ids && found == 0; i++) {
      size_t entry = directory + 16 + i * 8;
      if (level > 0 || (i >= named && Read32(image, entry) == kVersionResource)) found = entry;
    }
    if (found == 0) return false;
    uint32_t target = Read32(image, found + 4);
    if ((level < 2) != ((target & 0x80000000u) != 0)) return false;
    directory = root + (target & 0x7FFFFFFFu);
  }
  size_t data = OffsetOf(image, sections, sectionCount, Read32(image, directory));
  uint32_t size = Read32(image, directory + 4);
  if (data == 0 || data + size > image.size() || size < 6) return false;
  resource->assign(image, data, size);
  return true;
}

// The version resource of the program file at a Windows path.
bool ReadVersion(LPCWSTR file, std::string *resource) {
  std::string hostPath;
  DWORD error = ERROR_INVALID_PARAMETER;
  if (!file || !MapPath(file, &hostPath, &error, nullptr)) return FailWith(error, false);
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailWith(errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorOf(errno), false);
  std::string image;
  char buffer[65536];
  ssize_t n;
  // A program file larger than this holds no resource the installer reads.
  while (image.size() < (256u << 20) && (n = read(fd, buffer, sizeof buffer)) > 0) image.append(buffer, n);
  close(fd);
  if (!VersionResource(image, resource, &error)) return FailWith(error, false);
  return true;
}

// A node of the resource: its length, the length of its value, whether the
// value is text, its key and where its value and children begin.
struct Node {
  size_t start, end, value, children;
  uint32_t valueLength;
  bool text;
  std::wstring key;
};

size_t Aligned(size_t at, size_t base) { return base + ((at - base + 3) & ~size_t(3)); }

bool NodeAt(const uint8_t *block, size_t base, size_t at, size_t limit, Node *node) {
  auto u16 = [&](size_t i) { return static_cast<uint32_t>(block[i] | block[i + 1] << 8); };
  if (at + 6 > limit) return false;
  node->start = at;
  node->end = at + u16(at);
  node->valueLength = u16(at + 2);
  node->text = u16(at + 4) == 1;
  if (node->end > limit || node->end < at + 6) return false;
  node->key.clear();
  size_t i = at + 6;
  for (; i + 1 < node->end && u16(i) != 0; i += 2) node->key += static_cast<wchar_t>(u16(i));
  node->value = Aligned(i + 2, base);
  size_t valueBytes = node->text ? node->valueLength * 2 : node->valueLength;
  node->children = Aligned(node->value + valueBytes, base);
  return node->value + valueBytes <= node->end;
}

}  // namespace
}  // namespace host

using namespace host;

DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
  FAULT_GATE("GetFileVersionInfoSizeW", FailWith(fault_error, 0u));
  if (handle) *handle = 0;
  std::string resource;
  if (!ReadVersion(file, &resource)) return 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(resource.size() * 3 + 4);
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD length, LPVOID data) {
  FAULT_GATE("GetFileVersionInfoW", FailWith(fault_error, FALSE));
  std::string resource;
  if (!data) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  if (!ReadVersion(file, &resource)) return FALSE;
  std::memset(data, 0, length);
  std::memcpy(data, resource.data(), std::min<size_t>(length, resource.size()));
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID *buffer, UINT *length) {
  FAULT_GATE("VerQueryValueW", FailWith(fault_error, FALSE));
  if (!block || !subBlock || !buffer) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  const auto *bytes = static_cast<const uint8_t *>(block);
  size_t size = bytes[0] | bytes[1] << 8;
  Node node;
  if (!NodeAt(bytes, 0, 0, size, &node)) return FailWith(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
  // Down the path, a name at a time, among each node's children.
  std::wstring path = subBlock;
  size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && path[at] == L'\\') at++;
    if (at == path.size()) break;
    size_t next = path.find(L'\\', at);
    std::wstring name = path.substr(at, next == std::wstring::npos ? std::wstring::npos : next - at);
    at = next == std::wstring::npos ? path.size() : next;
    Node child;
    bool found = false;
    for (size_t c = node.children; !found && c < node.end && NodeAt(bytes, 0, c, node.end, &child);
         c = Aligned(child.end, 0))
      found = SameName(child.key, name);
    if (!found) return FailWith(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
    node = child;
  }
  if (!node.text || node.valueLength == 0) {
    *buffer = const_cast<uint8_t *>(bytes + node.value);
    if (length) *length = node.valueLength;
    return TRUE;
  }
  // A text, in the host's wide characters, where the block has room for it.
  auto *text = reinterpret_cast<wchar_t *>(const_cast<uint8_t *>(bytes) + ((size + 3) & ~size_t(3)) + node.value * 2);
  for (uint32_t i = 0; i < node.valueLength; i++)
    text[i] = static_cast<wchar_t>(bytes[node.value + 2 * i] | bytes[node.value + 2 * i + 1] << 8);
  text[node.valueLength - 1] = 0;
  *buffer = text;
  if (length) *length = node.valueLength;
  return TRUE;
}
