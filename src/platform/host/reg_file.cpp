// The registry's data model and its .reg text form: escaping, hex, the
// table-driven parser and the writer. Used by the registry module and its
// store, and by the fuzzer through ParseRegistryText.
#include "platform/host/reg_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host/internal.h"
#include "platform/registry.h"

namespace host {
namespace reg {

// Indexed by the Hive values kUser and kMachine, so the order must match the enum: NewHive,
// PathText, Serialise and ParseKeyLine all index it that way.
const wchar_t *const kHiveNames[2] = {L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE"};
// Serialise writes this line followed by a blank line. Parse compares the first non-blank line of
// a full file to it in full, after stripping a CR and a leading BOM.
const char kFileHeader[] = "Windows Registry Editor Version 5.00";

namespace {

// These components are put in front of the rest of the path when a key line names
// HKEY_CLASSES_ROOT, so such keys live under HKEY_LOCAL_MACHINE\Software\Classes and are written
// back under that name.
const std::vector<std::wstring> kClasses = {L"Software", L"Classes"};

// A hive root gets no parent here. HiveOf and PathOf stop at the first key without a parent, and
// PathOf leaves the root's own name out.
std::shared_ptr<Key> NewHive(Hive hive) {
  auto root = std::make_shared<Key>();
  root->name = kHiveNames[hive];
  root->folded = Folded(root->name);
  return root;
}

// Comparator for lower_bound over subkeys, which are kept sorted by folded name; comparing against
// the folded string avoids building a Key just to search.
bool NameLess(const std::shared_ptr<Key> &a, const std::wstring &folded) { return a->folded < folded; }

// Inserting at the lower_bound position keeps subkeys sorted by folded name, which FindChild's
// binary search and the writer's output order rely on. It does not check for an existing child
// with the same folded name; MakePath calls FindChild first.
std::shared_ptr<Key> AddChild(Key &parent, const std::wstring &name) {
  auto child = std::make_shared<Key>();
  child->name = name;
  child->folded = Folded(name);
  child->parent = &parent;
  auto it = std::lower_bound(parent.subkeys.begin(), parent.subkeys.end(), child->folded, NameLess);
  parent.subkeys.insert(it, child);
  return child;
}

// Flags the key and every descendant, so anyone still holding a shared_ptr into a removed subtree
// can see that it is gone; the subkeys stay attached to it.
void MarkDeleted(Key &key) {
  key.deleted = true;
  for (auto &sub : key.subkeys) MarkDeleted(*sub);
}

}  // namespace

// ParseFile resets its output to this before parsing, so a full file always starts from two bare
// roots.
Hives EmptyHives() {
  Hives hives;
  hives.root[kUser] = NewHive(kUser);
  hives.root[kMachine] = NewHive(kMachine);
  return hives;
}

// Binary search on the folded name, and a hit needs equal folded forms: with children folded "a"
// and "c", looking up "b" lands on "c" and returns null.
std::shared_ptr<Key> FindChild(const Key &parent, const std::wstring &name) {
  std::wstring folded = Folded(name);
  auto it = std::lower_bound(parent.subkeys.begin(), parent.subkeys.end(), folded, NameLess);
  if (it != parent.subkeys.end() && (*it)->folded == folded) return *it;
  return nullptr;
}

// Creates each missing component and reuses existing ones, so repeated calls give the same key; an
// empty path returns from itself.
std::shared_ptr<Key> MakePath(const std::shared_ptr<Key> &from, const std::vector<std::wstring> &path) {
  std::shared_ptr<Key> key = from;
  for (const auto &name : path) {
    auto child = FindChild(*key, name);
    key = child ? child : AddChild(*key, name);
  }
  return key;
}

// Climbs to the root and compares pointers; any root other than the user hive's counts as
// kMachine.
Hive HiveOf(const Hives &hives, const Key *key) {
  while (key->parent) key = key->parent;
  return key == hives.root[kUser].get() ? kUser : kMachine;
}

// Collects names from the key upward, stopping before the hive root, then reverses them into
// top-down order; a root gives an empty vector.
std::vector<std::wstring> PathOf(const Key *key) {
  std::vector<std::wstring> parts;
  for (; key->parent; key = key->parent) parts.push_back(key->name);
  std::reverse(parts.begin(), parts.end());
  return parts;
}

// The key must have a parent and appear in its subkeys; ParseKeyLine checks key->parent first.
// Erasing the parent's entry drops only that reference, and the caller's pointer keeps the subtree
// alive while it is marked.
void RemoveKey(const std::shared_ptr<Key> &key) {
  Key *parent = key->parent;
  parent->subkeys.erase(std::find(parent->subkeys.begin(), parent->subkeys.end(), key));
  MarkDeleted(*key);
}

// Linear search by SameName; values keep insertion order, and the writer emits them in that order.
Value *FindValue(Key &key, const std::wstring &name) {
  for (auto &v : key.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

// Replacing keeps the value's position and its stored name spelling; a new value is appended last.
void SetValue(Key &key, const std::wstring &name, DWORD type, std::vector<uint8_t> data) {
  if (Value *v = FindValue(key, name)) {
    v->type = type;
    v->data = std::move(data);
    return;
  }
  key.values.push_back({name, type, std::move(data)});
}

// Removes only the first match and returns false when there is none, which ParseValueLine ignores
// for deletions.
bool RemoveValue(Key &key, const std::wstring &name) {
  auto it = std::find_if(key.values.begin(), key.values.end(), [&](const Value &v) { return SameName(v.name, name); });
  if (it == key.values.end()) return false;
  key.values.erase(it);
  return true;
}

// A null or empty path gives zero parts and succeeds. One trailing backslash is dropped, so "A\B\"
// splits like "A\B". An empty component (as in "A\\B" or a leading backslash) or one over 255
// characters fails, leaving the parts split so far in place.
bool SplitPath(const wchar_t *path, std::vector<std::wstring> *parts) {
  parts->clear();
  if (!path || !*path) return true;
  std::wstring text(path);
  if (text.back() == L'\\') text.pop_back();
  size_t start = 0;
  while (true) {
    size_t end = text.find(L'\\', start);
    std::wstring part = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (part.empty() || part.size() > 255) return false;
    parts->push_back(part);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return true;
}

// --- Writing ------------------------------------------------------------------------

namespace {

// The writer appends straight into the output: a registry of many thousand
// keys is written whole at every merge.
void AppendUtf8(std::string &out, uint32_t c) {
  // As ToUtf8, lone surrogates included.
  if (c < 0x80) {
    // One byte for ASCII. Each wider branch marks the length in the lead byte and puts six payload
    // bits in each following 10xxxxxx byte.
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // For example, U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// With escape set, only a backslash and a quote get a backslash in front, matching the two escapes
// ParseQuoted accepts. WriteKey passes false because key paths are split on backslashes instead of
// being quoted.
void AppendText(std::string &out, const std::wstring &text, bool escape) {
  for (wchar_t c : text) {
    if (escape && (c == L'\\' || c == L'"')) out += '\\';
    AppendUtf8(out, static_cast<uint32_t>(c));  // NOLINT(bugprone-signed-char-misuse): wchar_t holds code points
  }
}

// Used for value names in deletion lines.
std::string Escaped(const std::wstring &text) {
  std::string out;
  AppendText(out, text, true);
  return out;
}

// Reads the i-th little-endian 16-bit unit, e.g. bytes 0x41,0x00 give 0x0041; the caller keeps
// 2*i+1 within the data.
uint32_t Unit(const std::vector<uint8_t> &data, size_t i) { return data[2 * i] | (data[2 * i + 1] << 8); }

// A REG_SZ can be written as "text" when it is exactly UTF-16 text with one
// terminator and nothing the quoted form cannot carry; then it is appended
// quoted.
bool AppendQuotable(std::string &out, const std::vector<uint8_t> &data) {
  // Needs whole 16-bit units and at least one for the terminator.
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  // Only the last unit may be zero. An earlier zero fails the check against 0x20 below.
  if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return false;
  // For example, the 6 bytes 41 00 42 00 00 00 give 2 units, the terminator excluded.
  size_t units = data.size() / 2 - 1;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = Unit(data, i);
    // A high surrogate followed by a low one is a valid pair and is skipped as one character.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && Unit(data, i + 1) >= 0xDC00 && Unit(data, i + 1) <= 0xDFFF) {
      ++i;
      continue;
    }
    // Control characters, DEL and unpaired surrogates have no quoted spelling, so such a REG_SZ
    // falls back to the hex form and still reads back byte for byte.
    if (u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF)) return false;
  }
  out += '"';
  // The first pass proved that every high surrogate here is paired, so the ++i below stays within
  // units.
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = Unit(data, i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (Unit(data, ++i) - 0xDC00);
    } else if (u == '\\' || u == '"') {
      out += '\\';
    }
    AppendUtf8(out, u);
  }
  out += '"';
  return true;
}

// lineStart is the output offset where the current text line begins, so the width check includes
// the name and the type prefix.
void WriteHex(std::string &out, size_t lineStart, const std::vector<uint8_t> &data) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
    if (i + 1 < data.size()) {
      out += ',';
      // Wrap like regedit, so long values stay readable in diffs.
      if (out.size() - lineStart > 76) {
        out += "\\\n  ";
        // The two-space indent counts toward the new line's width, so lineStart points just before
        // it.
        lineStart = out.size() - 2;
      }
    }
  }
}

// The unnamed value is written as @. A quotable REG_SZ is written quoted, a 4-byte REG_DWORD as
// dword:, REG_BINARY as hex:, and anything else as hex(type):.
void WriteValue(std::string &out, const Value &v) {
  size_t lineStart = out.size();
  if (v.name.empty()) {
    out += '@';
  } else {
    out += '"';
    AppendText(out, v.name, true);
    out += '"';
  }
  out += '=';
  if (v.type == REG_SZ && AppendQuotable(out, v.data)) {
    out += '\n';
    return;
  }
  // A REG_DWORD of any other length falls through to hex(4): so that its bytes are kept.
  if (v.type == REG_DWORD && v.data.size() == 4) {
    char buffer[16];
    // Little-endian assembly; the top byte is cast first so that shifting it by 24 cannot go into
    // an int's sign bit.
    uint32_t d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
    std::snprintf(buffer, sizeof buffer, "dword:%08x", d);
    out += buffer;
  } else {
    char buffer[24];
    if (v.type == REG_BINARY) {
      std::snprintf(buffer, sizeof buffer, "hex:");
    } else {
      // The type is written in lowercase hex with no padding, which ParseTypedHex reads back.
      std::snprintf(buffer, sizeof buffer, "hex(%x):", v.type);
    }
    out += buffer;
    WriteHex(out, lineStart, v.data);
  }
  out += '\n';
}

// `path` is the key's own path, extended in place for each subkey.
void WriteKey(std::string &out, const Key &key, std::string &path, bool isRoot) {
  // Hive roots without values print no header, but every other key prints one even when empty, so
  // empty keys survive a round trip through MakePath. Each block ends with a blank line.
  if (!isRoot || !key.values.empty()) {
    out += '[';
    out += path;
    out += "]\n";
    for (const auto &v : key.values) WriteValue(out, v);
    out += '\n';
  }
  // path grows by a backslash and the subkey name for each recursion and is cut back afterwards,
  // so one string serves the whole depth-first walk in sorted order.
  size_t length = path.size();
  for (const auto &sub : key.subkeys) {
    path += '\\';
    AppendText(path, sub->name, false);
    WriteKey(out, *sub, path, false);
    path.resize(length);
  }
}

// Builds the whole wide path first and converts it in one call.
std::string PathText(Hive hive, const std::vector<std::wstring> &path) {
  std::wstring text = kHiveNames[hive];
  for (const auto &name : path) text += L"\\" + name;
  return ToUtf8(text);
}

}  // namespace

// Reserving an eighth over expectedSize leaves room for a registry that has grown slightly since
// then. The user hive is written before the machine hive.
std::string Serialise(const Hives &hives, size_t expectedSize) {
  std::string out;
  out.reserve(expectedSize + expectedSize / 8);
  out += kFileHeader;
  out += "\n\n";
  for (int h : {kUser, kMachine}) {
    std::string path = ToUtf8(kHiveNames[h]);
    WriteKey(out, *hives.root[h], path, true);
  }
  return out;
}

std::string KeyLine(Hive hive, const std::vector<std::wstring> &path) { return "[" + PathText(hive, path) + "]\n"; }

// Produces the "[-path]" form that ParseKeyLine accepts only in fragments.
std::string DeletedKeyLine(Hive hive, const std::vector<std::wstring> &path) {
  return "[-" + PathText(hive, path) + "]\n";
}

std::string ValueLine(const Value &value) {
  std::string out;
  WriteValue(out, value);
  return out;
}

// The "=-" form is what ParseValueLine treats as a value deletion.
std::string DeletedValueLine(const std::wstring &name) {
  return (name.empty() ? std::string("@") : "\"" + Escaped(name) + "\"") + "=-\n";
}

// --- Parsing: a small loop over lines, with the value forms in a table --------------------

namespace {

// current is the key that value lines go to; it is null before the first key line and after a
// deletion. error keeps the failure message prefixed with lineNumber.
struct Parser {
  Hives *hives;
  bool fragment;  // deletions allowed, no header
  std::shared_ptr<Key> current;
  std::string error;
  size_t lineNumber = 0;

  // Always returns false, so callers can write return p.Fail(...).
  bool Fail(const std::string &what) {
    error = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  }
};

bool ParseQuoted(const std::string &s, size_t *pos, std::wstring *out) {
  // s[*pos] is the opening quote.
  std::string raw;
  size_t i = *pos + 1;
  for (; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
      ++i;
    }
    raw += s[i];
  }
  if (i >= s.size()) return false;
  *pos = i + 1;
  return DecodeUtf8(raw, out);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty or blank input gives no bytes. Otherwise it needs two-digit bytes separated by commas,
// with optional blanks and one trailing comma: "01, ab ,FF," gives 01 AB FF, and a lone "1" fails.
bool ParseHexBytes(const std::string &s, std::vector<uint8_t> *out) {
  out->clear();
  size_t i = 0;
  auto skipBlank = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  skipBlank();
  if (i == s.size()) return true;
  while (true) {
    skipBlank();
    if (i + 1 >= s.size() || HexDigit(s[i]) < 0 || HexDigit(s[i + 1]) < 0) return false;
    out->push_back(static_cast<uint8_t>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1])));
    i += 2;
    skipBlank();
    if (i == s.size()) return true;
    if (s[i] != ',') return false;
    ++i;
    skipBlank();
    if (i == s.size()) return true;  // a trailing comma, as regedit leaves before a wrap
  }
}

struct ValueForm {
  const char *prefix;
  bool (*parse)(const std::string &rest, DWORD *type, std::vector<uint8_t> *data);
};

// At most 8 digits, so the value fits in 32 bits. It is stored little-endian: "0000012c" gives 2c
// 01 00 00.
bool ParseDword(const std::string &rest, DWORD *type, std::vector<uint8_t> *data) {
  if (rest.empty() || rest.size() > 8) return false;
  uint32_t d = 0;
  for (char c : rest) {
    if (HexDigit(c) < 0) return false;
    d = d * 16 + static_cast<uint32_t>(HexDigit(c));
  }
  *type = REG_DWORD;
  *data = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
           static_cast<uint8_t>(d >> 24)};
  return true;
}

bool ParseBinary(const std::string &rest, DWORD *type, std::vector<uint8_t> *data) {
  *type = REG_BINARY;
  return ParseHexBytes(rest, data);
}

// For example, "7):00,00" gives type 7 and two zero bytes. "):" with no digits, or more than 8
// digits, fails.
bool ParseTypedHex(const std::string &rest, DWORD *type, std::vector<uint8_t> *data) {
  size_t close = rest.find("):");
  if (close == std::string::npos || close == 0 || close > 8) return false;
  uint32_t t = 0;
  for (size_t i = 0; i < close; ++i) {
    if (HexDigit(rest[i]) < 0) return false;
    t = t * 16 + static_cast<uint32_t>(HexDigit(rest[i]));
  }
  *type = t;
  return ParseHexBytes(rest.substr(close + 2), data);
}

const ValueForm kValueForms[] = {
    {"dword:", ParseDword},
    {"hex:", ParseBinary},
    {"hex(", ParseTypedHex},
};

bool ParseKeyLine(Parser &p, const std::string &line) {
  // The line has been left-trimmed and starts with '['. The size check leaves at least one
  // character between the brackets.
  if (line.size() < 3 || line.back() != ']') return p.Fail("a key line must end with ']'");
  bool deletion = line[1] == '-';
  if (deletion && !p.fragment) return p.Fail("key deletions are not part of a registry file");
  size_t first = deletion ? 2 : 1;
  std::wstring path;
  if (!DecodeUtf8(line.substr(first, line.size() - 1 - first), &path)) return p.Fail("the key name is not UTF-8");
  std::vector<std::wstring> parts;
  // "[-]" decodes to an empty path, which SplitPath accepts with no parts, so it is rejected here.
  if (!SplitPath(path.c_str(), &parts) || parts.empty()) return p.Fail("the key path is not valid");
  std::shared_ptr<Key> root;
  std::vector<std::wstring> below(parts.begin() + 1, parts.end());
  if (SameName(parts[0], kHiveNames[kUser])) {
    root = p.hives->root[kUser];
  } else if (SameName(parts[0], kHiveNames[kMachine])) {
    root = p.hives->root[kMachine];
  } else if (SameName(parts[0], L"HKEY_CLASSES_ROOT")) {
    root = p.hives->root[kMachine];
    below.insert(below.begin(), kClasses.begin(), kClasses.end());
  } else {
    return p.Fail("unknown root key");
  }
  if (!deletion) {
    p.current = MakePath(root, below);
    return true;
  }
  // Only a leaf goes, as RegDeleteKeyW deletes it; a hive root stays.
  std::shared_ptr<Key> key = root;
  // A missing component ends the walk with null, so deleting an absent key is no error; a key that
  // still has subkeys is silently kept.
  for (size_t i = 0; i < below.size() && key; ++i) key = FindChild(*key, below[i]);
  if (key && key->parent && key->subkeys.empty()) RemoveKey(key);
  // A value line after a deletion fails with "a value before any key".
  p.current = nullptr;
  return true;
}

bool ParseValueLine(Parser &p, const std::string &line) {
  if (!p.current) return p.Fail("a value before any key");
  std::wstring name;
  size_t pos;
  // name stays empty for @, which stands for the unnamed value.
  if (line[0] == '@') {
    pos = 1;
  } else {
    pos = 0;
    if (!ParseQuoted(line, &pos, &name)) return p.Fail("the value name is not a valid quoted text");
    if (name.empty()) return p.Fail("an empty value name (the unnamed value is written @)");
  }
  if (pos >= line.size() || line[pos] != '=') return p.Fail("'=' expected after the value name");
  std::string rest = line.substr(pos + 1);
  DWORD type = 0;
  std::vector<uint8_t> data;
  if (!rest.empty() && rest[0] == '"') {
    size_t end = 0;
    std::wstring text;
    if (!ParseQuoted(rest, &end, &text)) return p.Fail("the text value is not a valid quoted text");
    // Only blanks may follow the closing quote.
    if (rest.find_first_not_of(" \t", end) != std::string::npos) return p.Fail("text after the closing quote");
    type = REG_SZ;
    // UTF-16LE plus a two-byte terminator is exactly what AppendQuotable accepts, so quoted
    // strings round trip.
    data = ToUtf16Le(text);
    data.push_back(0);
    data.push_back(0);
  } else if (rest == "-") {
    if (!p.fragment) return p.Fail("value deletions are not part of a registry file");
    RemoveValue(*p.current, name);
    return true;
  } else {
    bool parsed = false;
    // The first matching prefix decides; if its data is malformed, the whole parse fails rather
    // than trying other forms.
    for (const auto &form : kValueForms) {
      size_t n = std::strlen(form.prefix);
      if (rest.compare(0, n, form.prefix) == 0) {
        if (!form.parse(rest.substr(n), &type, &data)) return p.Fail("malformed " + std::string(form.prefix) + " data");
        parsed = true;
        break;
      }
    }
    if (!parsed) return p.Fail("unknown value form");
  }
  SetValue(*p.current, name, type, std::move(data));
  return true;
}

bool Parse(const std::string &text, Parser &p) {
  // A fragment counts its header as already seen. A full file must have the header as its first
  // non-blank line, before any comment.
  bool header = p.fragment;
  std::string pending;  // a hex value continued with a trailing backslash
  size_t pendingLine = 0;
  size_t next = 0;
  while (next < text.size()) {
    size_t end = text.find('\n', next);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(next, end - next);
    next = end + 1;
    ++p.lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (p.lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    // Leading blanks of a continuation line are dropped. Another trailing backslash keeps
    // collecting, and errors are reported at the line where the value started.
    if (!pending.empty()) {
      size_t start = line.find_first_not_of(" \t");
      pending += start == std::string::npos ? "" : line.substr(start);
      if (!pending.empty() && pending.back() == '\\') {
        pending.pop_back();
        continue;
      }
      size_t here = p.lineNumber;
      p.lineNumber = pendingLine;
      bool ok = ParseValueLine(p, pending);
      p.lineNumber = here;
      pending.clear();
      if (!ok) return false;
      continue;
    }
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    if (!header) {
      if (line != kFileHeader) return p.Fail(std::string("the file must start with \"") + kFileHeader + "\"");
      header = true;
      continue;
    }
    if (line[start] == ';') continue;
    line.erase(0, start);
    if (line[0] == '[') {
      if (!ParseKeyLine(p, line)) return false;
    } else if (line[0] == '@' || line[0] == '"') {
      // Only hex forms are continued. Any other line is parsed as it stands, trailing backslash
      // included.
      if (line.back() == '\\' && line.find("=hex") != std::string::npos) {
        pending = line.substr(0, line.size() - 1);
        pendingLine = p.lineNumber;
        continue;
      }
      if (!ParseValueLine(p, line)) return false;
    } else {
      return p.Fail("neither a key nor a value");
    }
  }
  // Text that ends in the middle of a continued value is an error.
  if (!pending.empty()) {
    p.lineNumber = pendingLine;
    return p.Fail("a continued value without its last line");
  }
  // Empty or all-blank text fails here for a full file.
  if (!header) return p.Fail(std::string("the file must start with \"") + kFileHeader + "\"");
  return true;
}

}  // namespace

bool ParseFile(const std::string &text, Hives *hives, std::string *error) {
  *hives = EmptyHives();
  Parser p{hives, false};
  if (Parse(text, p)) return true;
  if (error) *error = p.error;
  return false;
}

bool ApplyFragment(const std::string &text, Hives *hives, std::string *error) {
  // Applies in place with no reset, so on failure the fragment's earlier lines stay applied.
  Parser p{hives, true};
  if (Parse(text, p)) return true;
  if (error) *error = p.error;
  return false;
}

}  // namespace reg
}  // namespace host
