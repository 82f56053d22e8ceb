// Registry trees as lines of text, for tests that compare what the program
// wrote or left with a table: one line per key and one per value.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/types.h"

namespace test {

// "HKLM\SOFTWARE\Clients" for a key, "HKLM\SOFTWARE\Clients : Name = sz:text"
// for a value (@ for the unnamed one). REG_SZ shows as sz: only when its bytes
// are UTF-16LE text with exactly one terminator at the end.
std::string KeyLine(const std::wstring &path);
std::string ValueLine(const std::wstring &path, const std::wstring &name, const std::string &data);
std::string Text(const std::wstring &text);  // sz:text
std::string Number(DWORD number);            // dword:decimal
std::string ShownData(DWORD type, const std::vector<uint8_t> &bytes);

// The key at `keyPath` ("HKLM\..." or "HKCU\...") and everything below it, its
// own path shown as `shownAs` and the paths below as stored. Empty when missing.
std::vector<std::string> DumpTree(const std::wstring &keyPath, const std::wstring &shownAs);
// Both hives whole.
std::set<std::string> DumpRegistry();

// Dump lines one to a line, indented, for a failure message.
std::string Lines(const std::set<std::string> &lines);
// What is missing from `actual` and what it has beyond `expected`, as Lines;
// empty when the two agree.
std::string Difference(const std::set<std::string> &expected, const std::set<std::string> &actual);

// Lower case, for comparing paths as the registry does.
std::string Folded(const std::string &text);

// The name under which a key is stored, looked up without regard to case in
// its parent; empty when there is none.
std::wstring StoredName(HKEY root, const std::wstring &parent, const std::wstring &name);

}  // namespace test
