/*
 * Parses shell link bytes field by field: a fixed header of 0x4C bytes checked by size and class
 * identifier, then the ID list, LinkInfo and strings that the header's flags announce, then extra
 * data blocks up to a terminal block, where the data must end. Reader keeps the position and turns
 * a read past the end into a dropped ok flag rather than an out-of-range access. ReadLinkInfo
 * takes its own copy of the LinkInfo block apart and builds the target paths. Each failure returns
 * false with a short reason in why.
 */
#include "support/shell_link_file.h"

#include <cstring>

#include "support/test_support.h"

namespace test {
namespace {

// A bounded reader: every read is checked against the end of the data.
struct Reader {
  const std::string &data;
  size_t at = 0;
  bool ok = true;

  // False once ok has dropped, so after one failed read every later check fails too; it compares
  // the bytes left instead of at + count, which cannot overflow.
  bool Has(size_t count) const { return ok && at <= data.size() && data.size() - at >= count; }
  // Reads count bytes, at most 4, little-endian; a short read clears ok and returns 0 without
  // moving at.
  uint32_t U(size_t count) {
    if (!Has(count)) {
      ok = false;
      return 0;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])) << (8 * i);
    at += count;
    return value;
  }
};

// No bounds check of its own; each caller checks the block size before reading at that offset.
uint32_t U32At(const std::string &data, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])) << (8 * i);
  return value;
}

// Units are little-endian; a high surrogate with a unit after it is joined to it, so D83D DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the last place is kept as it
// is.
std::wstring Utf16(const std::string &data, size_t at, size_t units) {
  std::wstring out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = static_cast<uint8_t>(data[at + 2 * i]) | (static_cast<uint8_t>(data[at + 2 * i + 1]) << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      uint32_t v = static_cast<uint8_t>(data[at + 2 * i + 2]) | (static_cast<uint8_t>(data[at + 2 * i + 3]) << 8);
      out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(u));
    }
  }
  return out;
}

// A NUL-terminated text inside [0, end) of a structure; false when unterminated.
bool AnsiAt(const std::string &block, size_t at, std::string *out) {
  // An offset at or past the end fails. The text runs to the first NUL after at, which is not
  // included.
  if (at >= block.size()) return false;
  size_t end = block.find('\0', at);
  if (end == std::string::npos) return false;
  *out = block.substr(at, end - at);
  return true;
}

// Steps two bytes at a time from at, so the zero unit found keeps at's parity; false when none
// comes before the end.
bool UnicodeAt(const std::string &block, size_t at, std::wstring *out) {
  for (size_t i = at; i + 1 < block.size(); i += 2)
    if (block[i] == 0 && block[i + 1] == 0) {
      *out = Utf16(block, at, (i - at) / 2);
      return true;
    }
  return false;
}

// The 16 bytes that must follow the header size for the data to count as a shell link.
const uint8_t kClassId[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

// A header size of 0x24 or more means the block also carries UTF-16 offsets at 28 and 32 beside
// the ANSI ones at 16 and 24. The target is the base path followed by the common suffix. Flag bit
// 1 selects a volume with a local base path, bit 2 a network share.
bool ReadLinkInfo(const std::string &info, ShellLinkFile *link, std::string *why) {
  if (info.size() < 0x1C) return (*why = "LinkInfo too short", false);
  uint32_t headerSize = U32At(info, 4), flags = U32At(info, 8);
  bool unicode = headerSize >= 0x24;
  if (unicode && info.size() < 0x24) return (*why = "LinkInfo header cut", false);
  std::string suffixAnsi, baseAnsi;
  std::wstring suffix, base;
  if (!AnsiAt(info, U32At(info, 24), &suffixAnsi)) return (*why = "no common path suffix", false);
  if (unicode && !UnicodeAt(info, U32At(info, 32), &suffix)) return (*why = "no UTF-16 suffix", false);
  if (flags & 1) {
    uint32_t volume = U32At(info, 12);
    // The VolumeID must lie wholly inside the block and state a size of at least 0x10.
    if (volume + 0x10 > info.size() || U32At(info, volume) < 0x10) return (*why = "bad VolumeID", false);
    if (!AnsiAt(info, U32At(info, 16), &baseAnsi)) return (*why = "no local base path", false);
    if (unicode && !UnicodeAt(info, U32At(info, 28), &base)) return (*why = "no UTF-16 base path", false);
  } else if (flags & 2) {
    uint32_t at = U32At(info, 20);
    if (at + 0x14 > info.size()) return (*why = "bad network link", false);
    // Cut to the size the network structure states for itself, so its own offsets are checked
    // against that.
    std::string network = info.substr(at, U32At(info, at));
    if (network.size() < 0x14) return (*why = "network link cut", false);
    uint32_t nameOffset = U32At(network, 8);
    if (!AnsiAt(network, nameOffset, &baseAnsi)) return (*why = "no network name", false);
    // A name offset above 0x14 means the structure also carries a UTF-16 name offset at 20.
    if (nameOffset > 0x14 && !UnicodeAt(network, U32At(network, 20), &base))
      return (*why = "no UTF-16 network name", false);
    // The share name gets a backslash so that joining it with the suffix gives a full path.
    baseAnsi += "\\";
    base += L"\\";
    link->onShare = true;
  } else {
    return (*why = "LinkInfo names no target", false);
  }
  link->targetAnsi = baseAnsi + suffixAnsi;
  // Without UTF-16 copies the target is widened byte by byte from the ANSI text.
  link->target = unicode ? base + suffix : std::wstring(link->targetAnsi.begin(), link->targetAnsi.end());
  return true;
}

}  // namespace

bool ParseShellLink(const std::string &bytes, ShellLinkFile *link, std::string *why) {
  *link = ShellLinkFile();
  Reader r{bytes};
  if (r.U(4) != 0x4C) return (*why = "header size is not 0x4C", false);
  if (!r.Has(16) || std::memcmp(bytes.data() + 4, kClassId, 16) != 0) return (*why = "not the shell link class", false);
  r.at += 16;
  link->flags = r.U(4);
  r.U(4);      // attributes
  r.at += 24;  // times
  link->targetSize = r.U(4);
  r.U(4);  // icon index
  link->showCommand = r.U(4);
  link->hotKey = static_cast<uint16_t>(r.U(2));
  r.at += 10;
  // ok catches any field read past the end; the position must land exactly on 0x4C, where the
  // header ends.
  if (!r.ok || r.at != 0x4C) return (*why = "header cut", false);
  if (link->flags & 0x1) {  // target ID list: skipped whole
    // The two-byte size counts only the list that follows it.
    uint32_t size = r.U(2);
    if (!r.Has(size)) return (*why = "ID list cut", false);
    r.at += size;
  }
  if (link->flags & 0x2) {
    // The size field belongs to the block and counts itself, so the position steps back over it
    // and ReadLinkInfo gets the whole block.
    uint32_t size = r.U(4);
    r.at -= 4;
    if (size < 4 || !r.Has(size)) return (*why = "LinkInfo cut", false);
    if (!ReadLinkInfo(bytes.substr(r.at, size), link, why)) return false;
    r.at += size;
  }
  bool unicode = (link->flags & 0x80) != 0;
  std::wstring *strings[] = {&link->description, &link->relativePath, &link->workingDirectory, &link->arguments,
                             &link->iconLocation};
  for (int i = 0; i < 5; ++i) {
    // Flag bits 0x4 to 0x40 select, in the order of strings, the description, relative path,
    // working directory, arguments and icon location. Each string is a two-byte count of
    // characters, not bytes, then the characters with no terminator; bit 0x80 makes them UTF-16.
    if (!(link->flags & (0x4u << i))) continue;
    uint32_t count = r.U(2);
    size_t size = unicode ? count * 2 : count;
    if (!r.Has(size)) return (*why = "string data cut", false);
    *strings[i] =
        unicode ? Utf16(bytes, r.at, count) : std::wstring(bytes.begin() + r.at, bytes.begin() + r.at + count);
    r.at += size;
  }
  // Extra data blocks, up to the terminal block.
  for (;;) {
    uint32_t size = r.U(4);
    if (!r.ok) return (*why = "no terminal block", false);
    // Any size below 4 is taken as the terminal block.
    if (size < 4) break;
    r.at -= 4;
    if (!r.Has(size)) return (*why = "extra data cut", false);
    r.at += size;
  }
  // The terminal block must be the last thing in the data.
  if (r.at != bytes.size()) return (*why = "bytes after the terminal block", false);
  return true;
}

bool ReadShellLink(const std::wstring &path, ShellLinkFile *link, std::string *why) {
  std::string bytes;
  if (!ReadFile(path, &bytes)) {
    *why = Narrow(path) + " is missing";
    return false;
  }
  return ParseShellLink(bytes, link, why);
}

// Tests compare a link's arguments field with these texts word for word.
const wchar_t kUngoogledArguments[] = L"--ungoogled-kestrova";
const wchar_t kClassicArguments[] =
    L"--classic-omnibox --classic-omnibox-border --compact-ui "
    L"--disable-features=DownloadBubble,TabHoverCards,PowerBookmarksSidePanel --enable-features=KestrovaCustomTabs";

}  // namespace test
