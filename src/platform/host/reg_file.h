// The registry's data model and its .reg text form (platform/host/reg_file.cpp).
//
// Two hives, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each a tree of keys. A
// key keeps its name as written, its subkeys sorted without regard to case
// (which is also the enumeration order), and its values in the order first
// written, each as a type and the exact bytes Windows would store (UTF-16LE
// text with its terminator for REG_SZ).
//
// The text form is what regedit exports and imports: the whole registry as a
// file, and single changes as fragments of one (a key to create, a value to
// set, "[-key]" and "name"=- for deletions). Pure functions: no files here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace host {
namespace reg {

enum Hive { kUser = 0, kMachine = 1 };
extern const wchar_t *const kHiveNames[2];

struct Value {
  std::wstring name;  // empty: the unnamed (default) value
  DWORD type;
  std::vector<uint8_t> data;
};

struct Key {
  std::wstring name;
  std::wstring folded;  // the name as Windows compares it
  Key *parent = nullptr;
  bool deleted = false;
  std::vector<std::shared_ptr<Key>> subkeys;  // sorted without regard to case
  std::vector<Value> values;                  // in the order first written
};

struct Hives {
  std::shared_ptr<Key> root[2];
};

Hives EmptyHives();

std::shared_ptr<Key> FindChild(const Key &parent, const std::wstring &name);
// The key at `path` below `from`, made with every missing key on the way.
std::shared_ptr<Key> MakePath(const std::shared_ptr<Key> &from, const std::vector<std::wstring> &path);
Hive HiveOf(const Hives &hives, const Key *key);
std::vector<std::wstring> PathOf(const Key *key);
// Unlinks a key without subkeys from its parent; handles on it see it deleted.
void RemoveKey(const std::shared_ptr<Key> &key);

Value *FindValue(Key &key, const std::wstring &name);
void SetValue(Key &key, const std::wstring &name, DWORD type, std::vector<uint8_t> data);
bool RemoveValue(Key &key, const std::wstring &name);

// Splits a key path at backslashes. A trailing backslash is ignored; an empty
// name anywhere else, or one over 255 characters, is not a valid path.
bool SplitPath(const wchar_t *path, std::vector<std::wstring> *parts);

// --- Text form --------------------------------------------------------------------
extern const char kFileHeader[];

// `expectedSize`, the size of the text last written, saves copying a large
// registry as it grows.
std::string Serialise(const Hives &hives, size_t expectedSize = 0);

// Fragments naming one change each, in the forms regedit imports.
std::string KeyLine(Hive hive, const std::vector<std::wstring> &path);
std::string DeletedKeyLine(Hive hive, const std::vector<std::wstring> &path);
std::string ValueLine(const Value &value);
std::string DeletedValueLine(const std::wstring &name);

// A whole registry file into fresh hives. On failure `error` says the line
// and what is wrong with it.
bool ParseFile(const std::string &text, Hives *hives, std::string *error);
// Fragments (no header, deletions allowed) applied to existing hives. A key
// deletion removes only a key without subkeys, as RegDeleteKeyW does: keys
// that another program added below it meanwhile stay.
bool ApplyFragment(const std::string &text, Hives *hives, std::string *error);

}  // namespace reg
}  // namespace host
