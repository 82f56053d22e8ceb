/*
 * Turns registry trees into text lines so tests can compare what is stored with an expected table.
 * DumpTree takes every key and value under a path from host::RegistryTree and renders them with
 * KeyLine, or with ValueLine and ShownData. DumpRegistry gathers both hives into one sorted set,
 * and Difference reports what one set lacks or adds, formatted by Lines. Folded and StoredName let
 * tests match key names without regard to case.
 */
#include "registry_dump.h"

#include <algorithm>
#include <cwctype>

#include "platform/host/sandbox.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace test {

std::string KeyLine(const std::wstring &path) { return host::ToUtf8(path); }

std::string ValueLine(const std::wstring &path, const std::wstring &name, const std::string &data) {
  // The unnamed value has an empty name and shows as @, so path HKCU\A, no name and data sz:x give
  // "HKCU\A : @ = sz:x".
  return host::ToUtf8(path) + " : " + (name.empty() ? "@" : host::ToUtf8(name)) + " = " + data;
}

std::string Text(const std::wstring &text) { return "sz:" + host::ToUtf8(text); }

std::string Number(DWORD number) { return "dword:" + std::to_string(number); }

std::string ShownData(DWORD type, const std::vector<uint8_t> &bytes) {
  // Text shows as sz: only for an even, nonzero byte count whose UTF-16 holds exactly one NUL, at
  // the end; a missing or embedded terminator falls through to the hex form, so the test sees the
  // raw bytes.
  if (type == REG_SZ && bytes.size() >= 2 && bytes.size() % 2 == 0) {
    std::wstring text = host::FromUtf16Le(bytes.data(), bytes.size());
    if (!text.empty() && text.back() == 0 && text.find(L'\0') == text.size() - 1) {
      text.pop_back();
      return Text(text);
    }
  }
  if (type == REG_DWORD && bytes.size() == 4)
    return Number(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24));
  // Everything else, including a REG_DWORD of the wrong size, becomes the decimal type and
  // lowercase hex pairs: REG_BINARY (3) bytes 0a ff give "type3:0aff".
  std::string out = "type" + std::to_string(type) + ":";
  static const char kDigits[] = "0123456789abcdef";
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::vector<std::string> DumpTree(const std::wstring &keyPath, const std::wstring &shownAs) {
  std::vector<host::RegistryEntry> entries;
  std::vector<std::string> lines;
  if (!host::RegistryTree(keyPath, &entries)) return lines;
  for (const auto &e : entries) {
    // An empty key stands for the root itself, shown as shownAs; deeper entries append their
    // stored relative path after a backslash.
    std::wstring path = e.key.empty() ? shownAs : shownAs + L"\\" + e.key;
    lines.push_back(e.isKey ? KeyLine(path) : ValueLine(path, e.value, ShownData(e.type, e.data)));
  }
  return lines;
}

std::set<std::string> DumpRegistry() {
  std::set<std::string> lines;
  // Each hive name serves both as the path read and as the prefix shown; the set sorts the lines
  // and drops duplicates.
  for (const wchar_t *hive : {L"HKCU", L"HKLM"})
    for (const auto &line : DumpTree(hive, hive)) lines.insert(line);
  return lines;
}

std::string Lines(const std::set<std::string> &lines) {
  std::string out;
  for (const auto &line : lines) out += "  " + line + "\n";
  return out;
}

std::string Difference(const std::set<std::string> &expected, const std::set<std::string> &actual) {
  std::set<std::string> missing, extra;
  for (const auto &line : expected)
    if (!actual.count(line)) missing.insert(line);
  for (const auto &line : actual)
    if (!expected.count(line)) extra.insert(line);
  // An empty result means the sets agree; otherwise both headings appear, even when one of the
  // lists is empty.
  if (missing.empty() && extra.empty()) return "";
  return "missing:\n" + Lines(missing) + "unexpected:\n" + Lines(extra);
}

std::string Folded(const std::string &text) {
  std::string out = text;
  // The cast to unsigned char keeps std::tolower defined for bytes above 127; in the default C
  // locale only ASCII letters change.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::wstring StoredName(HKEY root, const std::wstring &parent, const std::wstring &name) {
  HKEY key;
  // A parent that does not open gives the same empty result as a name with no match.
  if (RegOpenKeyExW(root, parent.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
  std::wstring found;
  // The scan does not stop at a match, so when several subkeys fold to the same name, the last one
  // listed wins.
  for (const auto &candidate : SubkeyNames(key))
    if (Folded(host::ToUtf8(candidate)) == Folded(host::ToUtf8(name))) found = candidate;
  RegCloseKey(key);
  return found;
}

}  // namespace test
