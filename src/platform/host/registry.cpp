// The emulated registry: the Windows registry functions over two hives in
// memory, and the handles programs hold on their keys.
//
// The data model and its .reg text form are in reg_file.h. HKEY_CLASSES_ROOT
// is not a hive of its own but the merged view of HKCU\Software\Classes over
// HKLM\Software\Classes. The registry is loaded on first use (or by
// RegistryLoad) from registry.reg and its journal; each change is written to
// the journal before memory takes it (registry_store.h), so memory never runs
// ahead of the disk: a change the disk cannot take fails with
// ERROR_REGISTRY_IO_FAILED and is not made.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/host/internal.h"
#include "platform/host/reg_file.h"
#include "platform/host/registry_store.h"
#include "platform/registry.h"

namespace host {
namespace {

using reg::Hive;
using reg::Key;
using reg::kMachine;
using reg::kUser;
using reg::Value;

struct Handle {
  std::shared_ptr<Key> key;               // the concrete key this handle reached
  bool classes = false;                   // opened through HKEY_CLASSES_ROOT
  std::vector<std::wstring> classesPath;  // its path below Software\Classes
  bool writable = false;
};

struct Registry {
  bool loadTried = false;
  LSTATUS loadStatus = ERROR_SUCCESS;  // what every call returns after a failed load
  std::string loadError;
  reg::Hives hives;
  std::map<uintptr_t, Handle> handles;
  uintptr_t nextHandle = 0x1000;
};

Registry &Reg() {
  static Registry registry;
  return registry;
}

std::shared_ptr<Key> Walk(const std::shared_ptr<Key> &from, const std::vector<std::wstring> &parts, size_t count) {
  std::shared_ptr<Key> key = from;
  for (size_t i = 0; i < count && key; ++i) key = reg::FindChild(*key, parts[i]);
  return key;
}

std::shared_ptr<Key> &HiveRoot(Hive hive) { return Reg().hives.root[hive]; }

Hive HiveOf(const Key *key) { return reg::HiveOf(Reg().hives, key); }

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
  if (!reg::SplitPath(subKey, &sub)) return ERROR_BAD_PATHNAME;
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
    target->path = Join(reg::PathOf(h.key.get()), sub);
  }
  return ERROR_SUCCESS;
}

// Reads through the classes view see the per-user copy first.
std::shared_ptr<Key> FindForRead(const Target &t, Hive *hive) {
  if (!t.classes) {
    *hive = t.hive;
    return Walk(HiveRoot(t.hive), t.path, t.path.size());
  }
  auto full = Join(kClasses, t.path);
  if (auto user = Walk(HiveRoot(kUser), full, full.size())) {
    *hive = kUser;
    return user;
  }
  *hive = kMachine;
  return Walk(HiveRoot(kMachine), full, full.size());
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
    if (Walk(HiveRoot(kUser), out.path, depth)) {
      out.hive = kUser;
      return out;
    }
    if (Walk(HiveRoot(kMachine), out.path, depth)) {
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

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A change reaches the disk first, as a .reg fragment, and memory only once
// it is there.
template <typename Apply>
LSTATUS Change(const std::string &fragment, Apply apply) {
  if (!reg::RecordChange(fragment, Reg().hives)) return ERROR_REGISTRY_IO_FAILED;
  apply();
  reg::MergeWhenDue(Reg().hives);
  return ERROR_SUCCESS;
}

// A fresh Windows has these before anything is installed.
void Seed(reg::Hives &hives) {
  for (const auto &path : std::vector<std::pair<Hive, std::vector<std::wstring>>>{
           {kUser, {L"Software", L"Classes"}},
           {kUser, {L"Software", L"Microsoft", L"Windows", L"CurrentVersion"}},
           {kMachine, {L"SOFTWARE", L"Classes"}},
           {kMachine, {L"SOFTWARE", L"Clients", L"StartMenuInternet"}},
           {kMachine, {L"SOFTWARE", L"RegisteredApplications"}},
           {kMachine, {L"SOFTWARE", L"Microsoft", L"Windows", L"CurrentVersion", L"Uninstall"}},
       })
    reg::MakePath(hives.root[path.first], path.second);
}

// Loads on first use. After a failed load every call fails with its status:
// nothing is written over a file the registry could not read.
LSTATUS EnsureLoaded() {
  Registry &r = Reg();
  if (!r.loadTried) RegistryLoad(nullptr);
  return r.loadStatus;
}

}  // namespace

// --- Control API -----------------------------------------------------------------------

namespace {
std::string RegistryFilePath() { return SandboxRoot() + "/registry.reg"; }
}  // namespace

std::string RegistryJournalPath() { return reg::JournalPathOf(RegistryFilePath()); }

void ForgetRegistry() {
  Registry &r = Reg();
  // As at the end of the program: the journal goes into the file. Should that
  // fail, the journal stays, and the next load reads it.
  std::string error;
  if (r.loadTried && r.loadStatus == ERROR_SUCCESS) reg::MergeJournal(r.hives, &error);
  reg::CloseStore();
  r.loadTried = false;
  r.loadStatus = ERROR_SUCCESS;
  r.loadError.clear();
  r.handles.clear();
  r.hives = reg::Hives();
}

bool RegistryLoad(std::string *error) {
  Registry &r = Reg();
  r.handles.clear();
  r.hives = reg::Hives();
  r.loadTried = true;
  reg::Loaded loaded;
  r.loadStatus = reg::LoadStore(RegistryFilePath(), &loaded, &r.loadError);
  if (r.loadStatus != ERROR_SUCCESS) {
    if (error) *error = r.loadError;
    return false;
  }
  if (loaded.fresh) Seed(loaded.hives);
  r.hives = loaded.hives;
  r.loadError.clear();
  return true;
}

LSTATUS RegistryLoadStatus() { return Reg().loadStatus; }

bool SaveRegistry(std::string *error) {
  Registry &r = Reg();
  if (!r.loadTried || r.loadStatus != ERROR_SUCCESS) return true;
  std::string why;
  if (reg::MergeJournal(r.hives, &why)) return true;
  if (error) *error = why;
  return false;
}

void SetRegistryJournalLimit(size_t bytes) { reg::SetJournalLimit(bytes); }

std::string RegistryText() {
  EnsureSandbox();
  if (EnsureLoaded() != ERROR_SUCCESS) return std::string();
  return reg::Serialise(Reg().hives);
}

bool ParseRegistryText(const std::string &text, std::string *error, std::string *saved) {
  reg::Hives hives;
  bool ok = reg::ParseFile(text, &hives, error);
  if (ok && saved) *saved = reg::Serialise(hives);
  return ok;
}

bool ApplyRegistryChanges(const std::string &text, const std::string &changes, std::string *error, std::string *saved) {
  reg::Hives hives;
  if (!reg::ParseFile(text, &hives, error) || !reg::ApplyFragment(changes, &hives, error)) return false;
  if (saved) *saved = reg::Serialise(hives);
  return true;
}

namespace {

// A key named by its full path from a hive ("HKEY_LOCAL_MACHINE\..." or "HKLM\...").
std::shared_ptr<Key> KeyAt(const std::wstring &keyPath) {
  EnsureSandbox();
  if (EnsureLoaded() != ERROR_SUCCESS) return nullptr;
  std::vector<std::wstring> parts;
  if (!reg::SplitPath(keyPath.c_str(), &parts) || parts.empty()) return nullptr;
  std::shared_ptr<Key> key;
  if (SameName(parts[0], reg::kHiveNames[kUser]) || SameName(parts[0], L"HKCU")) {
    key = HiveRoot(kUser);
  } else if (SameName(parts[0], reg::kHiveNames[kMachine]) || SameName(parts[0], L"HKLM")) {
    key = HiveRoot(kMachine);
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
  Value *v = reg::FindValue(*key, valueName);
  if (!v) return false;
  *type = v->type;
  *bytes = v->data;
  return true;
}

}  // namespace host

// --- The Windows functions --------------------------------------------------------------

using namespace host;

namespace {

// Every call finds the registry loaded, or fails as its load did.
LSTATUS Ready() {
  EnsureSandbox();
  return EnsureLoaded();
}

// The key a call acts on, reached from `key` and `subKey`, and its hive;
// `missing` is what the call returns when it is not there.
LSTATUS FindKey(HKEY key, LPCWSTR subKey, LSTATUS missing, std::shared_ptr<Key> *found, Hive *hive) {
  Target t;
  if (LSTATUS status = Resolve(key, subKey, &t)) return status;
  *found = FindForRead(t, hive);
  return *found ? ERROR_SUCCESS : missing;
}

// An empty path gives back the key it was given, once it is one.
LSTATUS SameKey(HKEY key, PHKEY result) {
  Target t;
  if (LSTATUS status = Resolve(key, nullptr, &t)) return status;
  *result = key;
  return ERROR_SUCCESS;
}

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
  FAULT_GATE("RegOpenKeyExW", static_cast<LSTATUS>(fault_error));
  if (LSTATUS status = Ready()) return status;
  bool wantWrite = (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
  return OpenKey(key, subKey, wantWrite, false, result);
}

LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  FAULT_GATE("RegOpenKeyW", static_cast<LSTATUS>(fault_error));
  if (LSTATUS status = Ready()) return status;
  if (result && (!subKey || !*subKey)) return SameKey(key, result);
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
  std::shared_ptr<Key> k;
  if (LSTATUS status = Change(reg::KeyLine(w.hive, w.path), [&] { k = reg::MakePath(HiveRoot(w.hive), w.path); }))
    return status;
  *result = NewHandle(MakeHandle(k, t, true));
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  FAULT_GATE("RegCreateKeyW", static_cast<LSTATUS>(fault_error));
  if (LSTATUS status = Ready()) return status;
  if (result && (!subKey || !*subKey)) return SameKey(key, result);
  return CreateKey(key, subKey, result);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR, LPDWORD, PFILETIME) {
  FAULT_GATE("RegEnumKeyExW", static_cast<LSTATUS>(fault_error));
  if (LSTATUS status = Ready()) return status;
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  Target t;
  if (LSTATUS status = Resolve(key, nullptr, &t)) return status;
  std::vector<std::wstring> names;
  if (t.classes) {
    // The merged view lists the subkeys of both copies once each.
    auto full = Join(kClasses, t.path);
    std::map<std::wstring, std::wstring> merged;
    for (int h : {kMachine, kUser})
      if (auto k = Walk(HiveRoot(static_cast<Hive>(h)), full, full.size()))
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
  FAULT_GATE("RegQueryValueExW", static_cast<LSTATUS>(fault_error));
  if (LSTATUS status = Ready()) return status;
  std::shared_ptr<Key> k;
  Hive hive;
  if (LSTATUS status = FindKey(key, nullptr, ERROR_KEY_DELETED, &k, &hive)) return status;
  Value *v = reg::FindValue(*k, valueName ? valueName : L"");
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
  FAULT_GATE("RegQueryValueW", static_cast<LSTATUS>(fault_error));
  if (LSTATUS status = Ready()) return status;
  std::shared_ptr<Key> k;
  Hive hive;
  if (LSTATUS status = FindKey(key, subKey, ERROR_FILE_NOT_FOUND, &k, &hive)) return status;
  Value *v = reg::FindValue(*k, L"");
  // A key without an unnamed value reads as the empty text, as on Windows.
  std::wstring text(1, L'\0');
  if (v) {
    if (!IsTextType(v->type)) return ERROR_INVALID_DATA;
    text = FromUtf16Le(v->data.data(), v->data.size());
  }
  // A text stored without its terminator is given as stored: a buffer it
  // fills exactly is filled without one, with success. Only where there is
  // room is a terminator added, as Wine does.
  LONG needed = static_cast<LONG>(text.size() * sizeof(WCHAR));
  if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  LONG room = *dataSize;
  *dataSize = needed;
  if (!data) return ERROR_SUCCESS;
  if (needed > room) return ERROR_MORE_DATA;
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): terminated below where there is room
  std::wmemcpy(data, text.data(), text.size());
  if ((text.empty() || text.back() != 0) && needed + static_cast<LONG>(sizeof(WCHAR)) <= room) data[text.size()] = 0;
  return ERROR_SUCCESS;
}

namespace {

LSTATUS SetValueOf(const std::shared_ptr<Key> &key, Value value) {
  Hive hive = HiveOf(key.get());
  std::string fragment = reg::KeyLine(hive, reg::PathOf(key.get())) + reg::ValueLine(value);
  return Change(fragment, [&] { reg::SetValue(*key, value.name, value.type, std::move(value.data)); });
}

LSTATUS SetOn(HKEY key, const std::wstring &valueName, DWORD type, std::vector<uint8_t> bytes) {
  Handle *h = HandleOf(key);
  Target t;
  if (LSTATUS status = Resolve(key, nullptr, &t)) return status;
  if (!h) {
    // A predefined root itself.
    Target w = ForWrite(t);
    if (t.classes) return ERROR_ACCESS_DENIED;
    if (!MayChange(w.hive)) return ERROR_ACCESS_DENIED;
    return SetValueOf(HiveRoot(w.hive), {valueName, type, std::move(bytes)});
  }
  if (!h->writable) return ERROR_ACCESS_DENIED;
  for (wchar_t c : valueName)
    if (static_cast<uint32_t>(c) < 0x20) return ERROR_INVALID_PARAMETER;  // not storable in the file
  return SetValueOf(h->key, {valueName, type, std::move(bytes)});
}

}  // namespace

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD dataSize) {
  FAULT_GATE("RegSetValueExW", static_cast<LSTATUS>(fault_error));
  if (LSTATUS status = Ready()) return status;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  std::vector<uint8_t> bytes;
  if (IsTextType(type)) {
    // The program hands over WCHARs; Windows keeps UTF-16LE. Exactly the
    // characters given: NT counts a terminator the caller left out when one
    // follows the text, but the documentation asks the caller to count it,
    // and a program that leaves it out must show here.
    const auto *chars = reinterpret_cast<const WCHAR *>(data);
    std::wstring text(chars, dataSize / sizeof(WCHAR));
    bytes = ToUtf16Le(text);
  } else if (dataSize) {
    bytes.assign(data, data + dataSize);
  }
  return SetOn(key, valueName ? valueName : L"", type, std::move(bytes));
}

LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD) {
  FAULT_GATE("RegSetValueW", static_cast<LSTATUS>(fault_error));
  if (LSTATUS status = Ready()) return status;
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
  FAULT_GATE("RegDeleteKeyW", static_cast<LSTATUS>(fault_error));
  if (LSTATUS status = Ready()) return status;
  if (!subKey || !*subKey) return ERROR_ACCESS_DENIED;
  std::shared_ptr<Key> k;
  Hive hive;
  if (LSTATUS status = FindKey(key, subKey, ERROR_FILE_NOT_FOUND, &k, &hive)) return status;
  // Never recursive: a key with subkeys stays.
  if (!k->subkeys.empty()) return ERROR_ACCESS_DENIED;
  if (!MayChange(hive) || !k->parent) return ERROR_ACCESS_DENIED;
  return Change(reg::DeletedKeyLine(hive, reg::PathOf(k.get())), [&] { reg::RemoveKey(k); });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  FAULT_GATE("RegDeleteValueW", static_cast<LSTATUS>(fault_error));
  if (LSTATUS status = Ready()) return status;
  Handle *h = HandleOf(key);
  if (!h) return ERROR_ACCESS_DENIED;
  if (h->key->deleted) return ERROR_KEY_DELETED;
  if (!h->writable) return ERROR_ACCESS_DENIED;
  std::wstring name = valueName ? valueName : L"";
  if (!reg::FindValue(*h->key, name)) return ERROR_FILE_NOT_FOUND;
  std::shared_ptr<Key> k = h->key;
  std::string fragment = reg::KeyLine(HiveOf(k.get()), reg::PathOf(k.get())) + reg::DeletedValueLine(name);
  return Change(fragment, [&] { reg::RemoveValue(*k, name); });
}

LSTATUS RegCloseKey(HKEY key) {
  FAULT_GATE("RegCloseKey", static_cast<LSTATUS>(fault_error));
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return Reg().handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
