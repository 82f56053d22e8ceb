// The emulated registry.
//
// Data model: two hives, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each a tree
// of keys. A key keeps its name as written, its subkeys sorted without regard
// to case (which is also the enumeration order), and its values in the order
// first written, each as a type and the exact bytes Windows would store
// (UTF-16LE text with its terminator for REG_SZ). HKEY_CLASSES_ROOT is not a
// hive of its own but the merged view of HKCU\Software\Classes over
// HKLM\Software\Classes.
//
// Persistence: <root>/registry.reg in the .reg layout, loaded on first use and
// written atomically after every change. A file that does not parse is never
// written over.
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/host/internal.h"
#include "platform/registry.h"

namespace host {
namespace {

enum Hive { kUser = 0, kMachine = 1 };

struct Value {
  std::wstring name;  // empty: the unnamed (default) value
  DWORD type;
  std::vector<uint8_t> data;
};

struct Key {
  std::wstring name;
  Key *parent = nullptr;
  bool deleted = false;
  std::vector<std::shared_ptr<Key>> subkeys;  // sorted without regard to case
  std::vector<Value> values;                  // in the order first written
};

struct Handle {
  std::shared_ptr<Key> key;  // the concrete key this handle reached
  bool classes = false;      // opened through HKEY_CLASSES_ROOT
  std::vector<std::wstring> classesPath;  // its path below Software\Classes
  bool writable = false;
};

struct Registry {
  bool loaded = false;
  std::string loadError;
  std::shared_ptr<Key> hives[2];
  std::map<uintptr_t, Handle> handles;
  uintptr_t nextHandle = 0x1000;
};

Registry &Reg() {
  static Registry registry;
  return registry;
}

const wchar_t *const kHiveNames[2] = {L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE"};

bool NameLess(const std::shared_ptr<Key> &a, const std::wstring &folded) {
  return Folded(a->name) < folded;
}

std::shared_ptr<Key> FindChild(const Key &parent, const std::wstring &name) {
  std::wstring folded = Folded(name);
  auto it = std::lower_bound(parent.subkeys.begin(), parent.subkeys.end(), folded, NameLess);
  if (it != parent.subkeys.end() && Folded((*it)->name) == folded) return *it;
  return nullptr;
}

std::shared_ptr<Key> AddChild(Key &parent, const std::wstring &name) {
  auto child = std::make_shared<Key>();
  child->name = name;
  child->parent = &parent;
  std::wstring folded = Folded(name);
  auto it = std::lower_bound(parent.subkeys.begin(), parent.subkeys.end(), folded, NameLess);
  parent.subkeys.insert(it, child);
  return child;
}

std::shared_ptr<Key> NewHive(Hive hive) {
  auto root = std::make_shared<Key>();
  root->name = kHiveNames[hive];
  return root;
}

// Splits a key path at backslashes. A trailing backslash is ignored; an empty
// name anywhere else, or one over 255 characters, is not a valid path.
bool SplitPath(LPCWSTR path, std::vector<std::wstring> *parts) {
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

std::shared_ptr<Key> Walk(const std::shared_ptr<Key> &from, const std::vector<std::wstring> &parts,
                          size_t count) {
  std::shared_ptr<Key> key = from;
  for (size_t i = 0; i < count && key; ++i) key = FindChild(*key, parts[i]);
  return key;
}

Hive HiveOf(const Key *key) {
  while (key->parent) key = key->parent;
  return key == Reg().hives[kUser].get() ? kUser : kMachine;
}

std::vector<std::wstring> PathOf(const Key *key) {
  std::vector<std::wstring> parts;
  for (; key->parent; key = key->parent) parts.push_back(key->name);
  std::reverse(parts.begin(), parts.end());
  return parts;
}

const std::vector<std::wstring> kClasses = {L"Software", L"Classes"};

std::vector<std::wstring> Join(const std::vector<std::wstring> &a, const std::vector<std::wstring> &b) {
  std::vector<std::wstring> out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Where an operation lands: a hive and a path in it, or a path in the merged
// classes view that each operation resolves by its own rule.
struct Target {
  bool classes = false;
  Hive hive = kUser;
  std::vector<std::wstring> path;  // from the hive root, or below Software\Classes
};

LSTATUS Resolve(HKEY key, LPCWSTR subKey, Target *target) {
  std::vector<std::wstring> sub;
  if (!SplitPath(subKey, &sub)) return ERROR_BAD_PATHNAME;
  auto raw = reinterpret_cast<uintptr_t>(key);
  if (key == HKEY_CLASSES_ROOT) {
    target->classes = true;
    target->path = sub;
    return ERROR_SUCCESS;
  }
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    target->hive = key == HKEY_CURRENT_USER ? kUser : kMachine;
    target->path = sub;
    return ERROR_SUCCESS;
  }
  auto it = Reg().handles.find(raw);
  if (it == Reg().handles.end()) return ERROR_INVALID_HANDLE;
  const Handle &h = it->second;
  if (h.key->deleted) return ERROR_KEY_DELETED;
  if (h.classes) {
    target->classes = true;
    target->path = Join(h.classesPath, sub);
  } else {
    target->hive = HiveOf(h.key.get());
    target->path = Join(PathOf(h.key.get()), sub);
  }
  return ERROR_SUCCESS;
}

// Reads through the classes view see the per-user copy first.
std::shared_ptr<Key> FindForRead(const Target &t, Hive *hive) {
  if (!t.classes) {
    *hive = t.hive;
    return Walk(Reg().hives[t.hive], t.path, t.path.size());
  }
  auto full = Join(kClasses, t.path);
  if (auto user = Walk(Reg().hives[kUser], full, full.size())) {
    *hive = kUser;
    return user;
  }
  *hive = kMachine;
  return Walk(Reg().hives[kMachine], full, full.size());
}

// Writes through the classes view go to the per-user copy when the key exists
// there, else to the machine copy; a new key goes where its nearest existing
// ancestor below Software\Classes is per-user, else to the machine copy.
Target ForWrite(const Target &t) {
  if (!t.classes) return t;
  Target out;
  out.path = Join(kClasses, t.path);
  for (size_t n = t.path.size(); n >= 1; --n) {
    size_t depth = kClasses.size() + n;
    if (Walk(Reg().hives[kUser], out.path, depth)) {
      out.hive = kUser;
      return out;
    }
    if (Walk(Reg().hives[kMachine], out.path, depth)) {
      out.hive = kMachine;
      return out;
    }
  }
  out.hive = kMachine;
  return out;
}

bool MayChange(Hive hive) { return hive == kUser || IsAdministrator(); }

HKEY NewHandle(Handle handle) {
  uintptr_t value = Reg().nextHandle;
  Reg().nextHandle += 4;
  Reg().handles[value] = std::move(handle);
  return reinterpret_cast<HKEY>(value);
}

Handle *HandleOf(HKEY key) {
  auto it = Reg().handles.find(reinterpret_cast<uintptr_t>(key));
  return it == Reg().handles.end() ? nullptr : &it->second;
}

// A handle for `key` reached through target `t`.
Handle MakeHandle(const std::shared_ptr<Key> &key, const Target &t, bool writable) {
  Handle h;
  h.key = key;
  h.classes = t.classes;
  if (t.classes) h.classesPath = t.path;
  h.writable = writable;
  return h;
}

Value *FindValue(Key &key, const std::wstring &name) {
  for (auto &v : key.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

void SetValue(Key &key, const std::wstring &name, DWORD type, std::vector<uint8_t> data) {
  if (Value *v = FindValue(key, name)) {
    v->type = type;
    v->data = std::move(data);
    return;
  }
  key.values.push_back({name, type, std::move(data)});
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// --- The .reg text form ---------------------------------------------------------

const char kHeader[] = "Windows Registry Editor Version 5.00";

std::string Escaped(const std::wstring &text) {
  std::string out;
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') out += '\\';
    out += ToUtf8(std::wstring(1, c));
  }
  return out;
}

// A REG_SZ can be written as "text" when it is exactly UTF-16 text with one
// terminator and nothing the quoted form cannot carry.
bool QuotableText(const std::vector<uint8_t> &data, std::wstring *text) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return false;
  *text = FromUtf16Le(data.data(), data.size() - 2);
  for (wchar_t c : *text) {
    uint32_t u = static_cast<uint32_t>(c);  // NOLINT(bugprone-signed-char-misuse): wchar_t holds code points
    if (u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF)) return false;
  }
  return true;
}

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
        lineStart = out.size() - 2;
      }
    }
  }
}

void WriteValue(std::string &out, const Value &v) {
  size_t lineStart = out.size();
  out += v.name.empty() ? "@" : "\"" + Escaped(v.name) + "\"";
  out += '=';
  std::wstring text;
  if (v.type == REG_SZ && QuotableText(v.data, &text)) {
    out += "\"" + Escaped(text) + "\"";
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    char buffer[16];
    uint32_t d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
    std::snprintf(buffer, sizeof buffer, "dword:%08x", d);
    out += buffer;
  } else {
    char buffer[24];
    if (v.type == REG_BINARY) {
      std::snprintf(buffer, sizeof buffer, "hex:");
    } else {
      std::snprintf(buffer, sizeof buffer, "hex(%x):", v.type);
    }
    out += buffer;
    WriteHex(out, lineStart, v.data);
  }
  out += '\n';
}

void WriteKey(std::string &out, const Key &key, const std::wstring &path, bool isRoot) {
  if (!isRoot || !key.values.empty()) {
    out += "[" + ToUtf8(path) + "]\n";
    for (const auto &v : key.values) WriteValue(out, v);
    out += '\n';
  }
  for (const auto &sub : key.subkeys) WriteKey(out, *sub, path + L"\\" + sub->name, false);
}

std::string Serialise(const std::shared_ptr<Key> hives[2]) {
  std::string out = std::string(kHeader) + "\n\n";
  for (int h = 0; h < 2; ++h) WriteKey(out, *hives[h], kHiveNames[h], true);
  return out;
}

// Parsing: a small loop over lines, with the value forms in a table.
struct Parser {
  std::shared_ptr<Key> hives[2];
  std::shared_ptr<Key> current;
  std::string error;
  size_t lineNumber = 0;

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
    if (i + 1 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i])) ||
        !std::isxdigit(static_cast<unsigned char>(s[i + 1])))
      return false;
    out->push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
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

bool ParseDword(const std::string &rest, DWORD *type, std::vector<uint8_t> *data) {
  if (rest.empty() || rest.size() > 8) return false;
  for (char c : rest)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  uint32_t d = static_cast<uint32_t>(std::stoul(rest, nullptr, 16));
  *type = REG_DWORD;
  *data = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
           static_cast<uint8_t>(d >> 24)};
  return true;
}

bool ParseBinary(const std::string &rest, DWORD *type, std::vector<uint8_t> *data) {
  *type = REG_BINARY;
  return ParseHexBytes(rest, data);
}

bool ParseTypedHex(const std::string &rest, DWORD *type, std::vector<uint8_t> *data) {
  size_t close = rest.find("):");
  if (close == std::string::npos || close == 0 || close > 8) return false;
  for (size_t i = 0; i < close; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(rest[i]))) return false;
  *type = static_cast<DWORD>(std::stoul(rest.substr(0, close), nullptr, 16));
  return ParseHexBytes(rest.substr(close + 2), data);
}

const ValueForm kValueForms[] = {
    {"dword:", ParseDword},
    {"hex:", ParseBinary},
    {"hex(", ParseTypedHex},
};

bool ParseKeyLine(Parser &p, const std::string &line) {
  if (line.size() < 3 || line.back() != ']') return p.Fail("a key line must end with ']'");
  if (line[1] == '-') return p.Fail("key deletions are not part of a registry file");
  std::wstring path;
  if (!DecodeUtf8(line.substr(1, line.size() - 2), &path)) return p.Fail("the key name is not UTF-8");
  std::vector<std::wstring> parts;
  if (!SplitPath(path.c_str(), &parts) || parts.empty()) return p.Fail("the key path is not valid");
  std::shared_ptr<Key> key;
  size_t first = 1;
  if (SameName(parts[0], kHiveNames[kUser])) {
    key = p.hives[kUser];
  } else if (SameName(parts[0], kHiveNames[kMachine])) {
    key = p.hives[kMachine];
  } else if (SameName(parts[0], L"HKEY_CLASSES_ROOT")) {
    key = p.hives[kMachine];
    for (const auto &c : kClasses) key = FindChild(*key, c) ? FindChild(*key, c) : AddChild(*key, c);
  } else {
    return p.Fail("unknown root key");
  }
  for (size_t i = first; i < parts.size(); ++i) {
    auto child = FindChild(*key, parts[i]);
    key = child ? child : AddChild(*key, parts[i]);
  }
  p.current = key;
  return true;
}

bool ParseValueLine(Parser &p, const std::string &line) {
  if (!p.current) return p.Fail("a value before any key");
  std::wstring name;
  size_t pos;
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
    if (rest.find_first_not_of(" \t", end) != std::string::npos) return p.Fail("text after the closing quote");
    type = REG_SZ;
    data = ToUtf16Le(text);
    data.push_back(0);
    data.push_back(0);
  } else if (rest == "-") {
    return p.Fail("value deletions are not part of a registry file");
  } else {
    bool parsed = false;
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
  p.hives[kUser] = NewHive(kUser);
  p.hives[kMachine] = NewHive(kMachine);
  std::istringstream in(text);
  std::string line;
  bool header = false;
  std::string pending;  // a hex value continued with a trailing backslash
  size_t pendingLine = 0;
  while (std::getline(in, line)) {
    ++p.lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (p.lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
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
      if (line != kHeader) return p.Fail(std::string("the file must start with \"") + kHeader + "\"");
      header = true;
      continue;
    }
    if (line[start] == ';') continue;
    line.erase(0, start);
    if (line[0] == '[') {
      if (!ParseKeyLine(p, line)) return false;
    } else if (line[0] == '@' || line[0] == '"') {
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
  if (!pending.empty()) {
    p.lineNumber = pendingLine;
    return p.Fail("a continued value without its last line");
  }
  if (!header) return p.Fail(std::string("the file must start with \"") + kHeader + "\"");
  return true;
}

// A fresh Windows has these before anything is installed.
void Seed(Registry &r) {
  r.hives[kUser] = NewHive(kUser);
  r.hives[kMachine] = NewHive(kMachine);
  auto make = [&](Hive hive, std::initializer_list<const wchar_t *> path) {
    std::shared_ptr<Key> key = r.hives[hive];
    for (const wchar_t *name : path) {
      auto child = FindChild(*key, name);
      key = child ? child : AddChild(*key, name);
    }
  };
  make(kUser, {L"Software", L"Classes"});
  make(kUser, {L"Software", L"Microsoft", L"Windows", L"CurrentVersion"});
  make(kMachine, {L"SOFTWARE", L"Classes"});
  make(kMachine, {L"SOFTWARE", L"Clients", L"StartMenuInternet"});
  make(kMachine, {L"SOFTWARE", L"RegisteredApplications"});
  make(kMachine, {L"SOFTWARE", L"Microsoft", L"Windows", L"CurrentVersion", L"Uninstall"});
}

void MarkDeleted(Key &key) {
  key.deleted = true;
  for (auto &sub : key.subkeys) MarkDeleted(*sub);
}

// Loads on first use. A file that does not parse stops the program: going on
// would save a registry without the user's keys over it.
void EnsureLoaded() {
  Registry &r = Reg();
  if (r.loaded) return;
  std::string error;
  if (!RegistryLoad(&error)) {
    std::fprintf(stderr, "kestrova-setup: %s\n", error.c_str());
    std::exit(3);
  }
}

// After a change: write the whole registry back. When that fails the change is
// undone, so memory never runs ahead of the file.
LSTATUS Commit(const std::string &before) {
  if (WriteFileAtomically(RegistryFilePath(), Serialise(Reg().hives))) return ERROR_SUCCESS;
  Parser p;
  Parse(before, p);
  MarkDeleted(*Reg().hives[kUser]);
  MarkDeleted(*Reg().hives[kMachine]);
  Reg().hives[kUser] = p.hives[kUser];
  Reg().hives[kMachine] = p.hives[kMachine];
  return 1016;  // ERROR_REGISTRY_IO_FAILED
}

std::string Snapshot() { return Serialise(Reg().hives); }

}  // namespace

// --- Control API -----------------------------------------------------------------------

std::string RegistryFilePath() { return SandboxRoot() + "/registry.reg"; }

void ForgetRegistry() {
  Registry &r = Reg();
  r.loaded = false;
  r.loadError.clear();
  r.handles.clear();
  r.hives[kUser].reset();
  r.hives[kMachine].reset();
}

// A save cut short by a killed process leaves its temporary file; the file
// itself is whole either way, so the leftover only needs tidying.
void RemoveStaleTemporaryFiles(const std::string &path) {
  std::string folder = path.substr(0, path.find_last_of('/'));
  std::string prefix = path.substr(folder.size() + 1) + ".tmp.";
  DIR *d = opendir(folder.c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    int pid = std::atoi(name.c_str() + prefix.size());
    std::string stale = folder;
    stale += '/';
    stale += name;
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) std::remove(stale.c_str());
  }
  closedir(d);
}

bool RegistryLoad(std::string *error) {
  Registry &r = Reg();
  std::string path = RegistryFilePath();
  RemoveStaleTemporaryFiles(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Seed(r);
    r.loaded = true;
    return true;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Parser p;
  if (!Parse(text, p)) {
    r.loadError = "the registry file " + path + " cannot be read (" + p.error +
                  "); it was left as it is: mend or remove it, then start again";
    if (error) *error = r.loadError;
    return false;
  }
  r.hives[kUser] = p.hives[kUser];
  r.hives[kMachine] = p.hives[kMachine];
  r.loaded = true;
  return true;
}

std::string RegistryLoadError() { return Reg().loadError; }

std::string RegistryText() {
  EnsureSandbox();
  EnsureLoaded();
  return Serialise(Reg().hives);
}

bool ParseRegistryText(const std::string &text, std::string *error, std::string *saved) {
  Parser p;
  bool ok = Parse(text, p);
  if (!ok && error) *error = p.error;
  if (ok && saved) *saved = Serialise(p.hives);
  return ok;
}

namespace {

// A key named by its full path from a hive ("HKEY_LOCAL_MACHINE\..." or "HKLM\...").
std::shared_ptr<Key> KeyAt(const std::wstring &keyPath) {
  EnsureSandbox();
  EnsureLoaded();
  std::vector<std::wstring> parts;
  if (!SplitPath(keyPath.c_str(), &parts) || parts.empty()) return nullptr;
  std::shared_ptr<Key> key;
  if (SameName(parts[0], kHiveNames[kUser]) || SameName(parts[0], L"HKCU")) {
    key = Reg().hives[kUser];
  } else if (SameName(parts[0], kHiveNames[kMachine]) || SameName(parts[0], L"HKLM")) {
    key = Reg().hives[kMachine];
  } else {
    return nullptr;
  }
  parts.erase(parts.begin());
  return Walk(key, parts, parts.size());
}

void AddTree(const Key &key, const std::wstring &path, std::vector<RegistryEntry> *entries) {
  entries->push_back({path, true, L"", REG_NONE, {}});
  for (const auto &v : key.values) entries->push_back({path, false, v.name, v.type, v.data});
  for (const auto &sub : key.subkeys) AddTree(*sub, path.empty() ? sub->name : path + L"\\" + sub->name, entries);
}

}  // namespace

bool RegistryTree(const std::wstring &keyPath, std::vector<RegistryEntry> *entries) {
  entries->clear();
  auto key = KeyAt(keyPath);
  if (!key) return false;
  AddTree(*key, L"", entries);
  return true;
}

size_t OpenRegistryHandles() { return Reg().handles.size(); }

bool RegistryRawValue(const std::wstring &keyPath, const std::wstring &valueName, DWORD *type,
                      std::vector<uint8_t> *bytes) {
  auto key = KeyAt(keyPath);
  if (!key) return false;
  Value *v = FindValue(*key, valueName);
  if (!v) return false;
  *type = v->type;
  *bytes = v->data;
  return true;
}

}  // namespace host

// --- The Windows functions --------------------------------------------------------------

using namespace host;

#define REGISTRY_CALL(name)      \
  HOST_FAULT_GATE(name) return static_cast<LSTATUS>(fault_error); \
  EnsureSandbox();               \
  EnsureLoaded()

namespace {

LSTATUS OpenKey(HKEY key, LPCWSTR subKey, bool wantWrite, bool maximumAllowed, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  Target t;
  if (LSTATUS status = Resolve(key, subKey, &t)) return status;
  Hive hive;
  auto found = FindForRead(t, &hive);
  if (!found) return ERROR_FILE_NOT_FOUND;
  bool mayChange = MayChange(hive);
  if (wantWrite && !mayChange) return ERROR_ACCESS_DENIED;
  *result = NewHandle(MakeHandle(found, t, maximumAllowed ? mayChange : wantWrite));
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  REGISTRY_CALL("RegOpenKeyExW");
  bool wantWrite = (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
  return OpenKey(key, subKey, wantWrite, false, result);
}

LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  REGISTRY_CALL("RegOpenKeyW");
  if (result && (!subKey || !*subKey)) {
    // An empty path gives back the key it was given.
    Target t;
    if (LSTATUS status = Resolve(key, nullptr, &t)) return status;
    *result = key;
    return ERROR_SUCCESS;
  }
  return OpenKey(key, subKey, false, true, result);
}

namespace {

LSTATUS CreateKey(HKEY key, LPCWSTR subKey, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  Target t;
  if (LSTATUS status = Resolve(key, subKey, &t)) return status;
  Hive hive;
  if (auto found = FindForRead(t, &hive)) {
    *result = NewHandle(MakeHandle(found, t, MayChange(hive)));
    return ERROR_SUCCESS;
  }
  Target w = ForWrite(t);
  if (!MayChange(w.hive)) return ERROR_ACCESS_DENIED;
  if (Handle *h = HandleOf(key); h && !h->writable) return ERROR_ACCESS_DENIED;
  for (const auto &name : w.path)
    for (wchar_t c : name)
      if (static_cast<uint32_t>(c) < 0x20) return ERROR_INVALID_PARAMETER;  // not storable in the file
  std::string before = Snapshot();
  std::shared_ptr<Key> k = Reg().hives[w.hive];
  for (const auto &name : w.path) {
    auto child = FindChild(*k, name);
    k = child ? child : AddChild(*k, name);
  }
  if (LSTATUS status = Commit(before)) return status;
  *result = NewHandle(MakeHandle(k, t, true));
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  REGISTRY_CALL("RegCreateKeyW");
  if (result && (!subKey || !*subKey)) {
    Target t;
    if (LSTATUS status = Resolve(key, nullptr, &t)) return status;
    *result = key;
    return ERROR_SUCCESS;
  }
  return CreateKey(key, subKey, result);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR, LPDWORD,
                      PFILETIME) {
  REGISTRY_CALL("RegEnumKeyExW");
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  Target t;
  if (LSTATUS status = Resolve(key, nullptr, &t)) return status;
  std::vector<std::wstring> names;
  if (t.classes) {
    // The merged view lists the subkeys of both copies once each.
    auto full = Join(kClasses, t.path);
    std::map<std::wstring, std::wstring> merged;
    for (int h : {kMachine, kUser})
      if (auto k = Walk(Reg().hives[h], full, full.size()))
        for (const auto &sub : k->subkeys) merged[Folded(sub->name)] = sub->name;
    for (const auto &entry : merged) names.push_back(entry.second);
  } else {
    Hive hive;
    auto k = FindForRead(t, &hive);
    if (!k) return ERROR_KEY_DELETED;
    for (const auto &sub : k->subkeys) names.push_back(sub->name);
  }
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  const std::wstring &found = names[index];
  if (found.size() + 1 > *nameLength) return ERROR_MORE_DATA;
  std::wmemcpy(name, found.c_str(), found.size() + 1);
  *nameLength = static_cast<DWORD>(found.size());
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  REGISTRY_CALL("RegQueryValueExW");
  Target t;
  if (LSTATUS status = Resolve(key, nullptr, &t)) return status;
  Hive hive;
  auto k = FindForRead(t, &hive);
  if (!k) return ERROR_KEY_DELETED;
  Value *v = FindValue(*k, valueName ? valueName : L"");
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  // Text reaches the program as WCHARs; other data as its bytes.
  std::vector<uint8_t> bytes;
  if (IsTextType(v->type)) {
    std::wstring text = FromUtf16Le(v->data.data(), v->data.size());
    bytes.resize(text.size() * sizeof(WCHAR));
    std::memcpy(bytes.data(), text.data(), bytes.size());
  } else {
    bytes = v->data;
  }
  if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD room = *dataSize;
  *dataSize = static_cast<DWORD>(bytes.size());
  if (!data) return ERROR_SUCCESS;
  if (bytes.size() > room) return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG dataSize) {
  REGISTRY_CALL("RegQueryValueW");
  Target t;
  if (LSTATUS status = Resolve(key, subKey, &t)) return status;
  Hive hive;
  auto k = FindForRead(t, &hive);
  if (!k) return ERROR_FILE_NOT_FOUND;
  Value *v = FindValue(*k, L"");
  // A key without an unnamed value reads as the empty text, as on Windows.
  std::wstring text;
  if (v) {
    if (!IsTextType(v->type)) return 13;  // ERROR_INVALID_DATA
    text = FromUtf16Le(v->data.data(), v->data.size());
    if (text.empty() || text.back() != 0) text.push_back(0);
  } else {
    text.push_back(0);
  }
  LONG needed = static_cast<LONG>(text.size() * sizeof(WCHAR));
  if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  LONG room = *dataSize;
  *dataSize = needed;
  if (!data) return ERROR_SUCCESS;
  if (needed > room) return ERROR_MORE_DATA;
  std::wmemcpy(data, text.data(), text.size());  // NOLINT(bugprone-not-null-terminated-result): text ends in its terminator
  return ERROR_SUCCESS;
}

namespace {

LSTATUS SetOn(HKEY key, const std::wstring &valueName, DWORD type, std::vector<uint8_t> bytes) {
  Handle *h = HandleOf(key);
  Target t;
  if (LSTATUS status = Resolve(key, nullptr, &t)) return status;
  if (!h) {
    // A predefined root itself.
    Target w = ForWrite(t);
    if (t.classes) return ERROR_ACCESS_DENIED;
    if (!MayChange(w.hive)) return ERROR_ACCESS_DENIED;
    std::string before = Snapshot();
    SetValue(*Reg().hives[w.hive], valueName, type, std::move(bytes));
    return Commit(before);
  }
  if (!h->writable) return ERROR_ACCESS_DENIED;
  for (wchar_t c : valueName)
    if (static_cast<uint32_t>(c) < 0x20) return ERROR_INVALID_PARAMETER;  // not storable in the file
  std::string before = Snapshot();
  SetValue(*h->key, valueName, type, std::move(bytes));
  return Commit(before);
}

}  // namespace

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD dataSize) {
  REGISTRY_CALL("RegSetValueExW");
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  std::vector<uint8_t> bytes;
  if (IsTextType(type)) {
    // The program hands over WCHARs; Windows keeps UTF-16LE. Like NT, count a
    // terminator the caller left out when one follows the text.
    const auto *chars = reinterpret_cast<const WCHAR *>(data);
    size_t units = dataSize / sizeof(WCHAR);
    if (units > 0 && chars[units - 1] != 0 && chars[units] == 0) ++units;
    std::wstring text(chars, units);
    bytes = ToUtf16Le(text);
  } else if (dataSize) {
    bytes.assign(data, data + dataSize);
  }
  return SetOn(key, valueName ? valueName : L"", type, std::move(bytes));
}

LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD) {
  REGISTRY_CALL("RegSetValueW");
  if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
  // The whole text is stored with its terminator, whatever length is passed.
  std::vector<uint8_t> bytes = ToUtf16Le(std::wstring(data) + L'\0');
  if (!subKey || !*subKey) return SetOn(key, L"", REG_SZ, std::move(bytes));
  HKEY sub;
  if (LSTATUS status = CreateKey(key, subKey, &sub)) return status;
  LSTATUS status = SetOn(sub, L"", REG_SZ, std::move(bytes));
  Reg().handles.erase(reinterpret_cast<uintptr_t>(sub));
  return status;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  REGISTRY_CALL("RegDeleteKeyW");
  if (!subKey || !*subKey) return ERROR_ACCESS_DENIED;
  Target t;
  if (LSTATUS status = Resolve(key, subKey, &t)) return status;
  Hive hive;
  auto k = FindForRead(t, &hive);
  if (!k) return ERROR_FILE_NOT_FOUND;
  // Never recursive: a key with subkeys stays.
  if (!k->subkeys.empty()) return ERROR_ACCESS_DENIED;
  if (!MayChange(hive) || !k->parent) return ERROR_ACCESS_DENIED;
  std::string before = Snapshot();
  Key *parent = k->parent;
  parent->subkeys.erase(std::find(parent->subkeys.begin(), parent->subkeys.end(), k));
  MarkDeleted(*k);
  return Commit(before);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  REGISTRY_CALL("RegDeleteValueW");
  Handle *h = HandleOf(key);
  if (!h) return ERROR_ACCESS_DENIED;
  if (h->key->deleted) return ERROR_KEY_DELETED;
  if (!h->writable) return ERROR_ACCESS_DENIED;
  auto &values = h->key->values;
  std::wstring name = valueName ? valueName : L"";
  auto it = std::find_if(values.begin(), values.end(), [&](const auto &v) { return SameName(v.name, name); });
  if (it == values.end()) return ERROR_FILE_NOT_FOUND;
  std::string before = Snapshot();
  values.erase(it);
  return Commit(before);
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return Reg().handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
