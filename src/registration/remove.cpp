// Removal of what earlier installations registered: every client key whose
// name holds either product name, with its class keys, and the machine-wide
// uninstall entry. It works silently and tests no deletion: the registration
// that follows runs whatever happened here.
#include "registration/registration.h"

#include "common/log.h"
#include "common/text.h"
#include "platform/registry.h"
#include "platform/shell.h"

// Client names of up to 99 characters; a longer one ends its pass.
#define CLIENT_NAME_LENGTH 100
// The longest prefix, a 99-character name and the longest suffix fit.
#define REMOVAL_PATH_LENGTH 260

// The parts of a key's path around the client's name, in ASCII, widened as
// the path is composed.
struct RemovalRow {
  const char *Prefix;
  const char *Suffix;
};

// Leaf first: RegDeleteKeyW deletes only a key without subkeys, so each key
// goes after the listed keys below it.
static const RemovalRow ClientRows[] = {
    {"SOFTWARE\\Clients\\StartMenuInternet\\", "\\Capabilities\\FileAssociations"},
    {"SOFTWARE\\Clients\\StartMenuInternet\\", "\\Capabilities\\Startmenu"},
    {"SOFTWARE\\Clients\\StartMenuInternet\\", "\\Capabilities\\URLAssociations"},
    {"SOFTWARE\\Clients\\StartMenuInternet\\", "\\Capabilities"},
    {"SOFTWARE\\Clients\\StartMenuInternet\\", "\\DefaultIcon"},
    {"SOFTWARE\\Clients\\StartMenuInternet\\", "\\InstallInfo"},
    {"SOFTWARE\\Clients\\StartMenuInternet\\", "\\shell\\open\\command"},
    {"SOFTWARE\\Clients\\StartMenuInternet\\", "\\shell\\open"},
    {"SOFTWARE\\Clients\\StartMenuInternet\\", "\\shell"},
    {"SOFTWARE\\Clients\\StartMenuInternet\\", ""},
    {"Software\\Classes\\", "\\DefaultIcon"},
    {"Software\\Classes\\", "\\shell\\open\\command"},
    {"Software\\Classes\\", "\\shell\\open"},
    {"Software\\Classes\\", "\\shell"},
    {"Software\\Classes\\", ""},
};

// The class keys of the same name once more, through the merged classes view.
static const RemovalRow ClassRows[] = {
    {"", "\\DefaultIcon"}, {"", "\\shell\\open\\command"}, {"", "\\shell\\open"}, {"", "\\shell"}, {"", ""},
};

// Keys deleted, for the log.
static DWORD Deleted;

static void DeleteRows(HKEY root, const RemovalRow *rows, DWORD count, const WCHAR *clientName) {
  WCHAR path[REMOVAL_PATH_LENGTH];
  DWORD i;

  for (i = 0; i < count; i++) {
    path[0] = 0;
    /* results not examined: the pieces always fit */
    AppendAscii(path, REMOVAL_PATH_LENGTH, rows[i].Prefix);
    AppendToPath(path, REMOVAL_PATH_LENGTH, clientName);
    AppendAscii(path, REMOVAL_PATH_LENGTH, rows[i].Suffix);
    // A key that is absent, still has subkeys or may not be deleted stays,
    // and the next row runs.
    Deleted += RegDeleteKeyW(root, path) == ERROR_SUCCESS;
  }
}

// Letter for letter: lstrcmpW compares by the user's locale and may call two
// different names equal.
static int SameText(const WCHAR *a, const WCHAR *b) {
  while (*a != 0 && *a == *b) {
    a++;
    b++;
  }
  return *a == *b;
}

// One root's clients. After a client's rows ran the enumeration stays at the
// same index, where the next client has moved up. A client key that survived
// its rows (it has a subkey of someone else's, or this user may not delete
// it) would come back at that index for ever, so it is stepped over instead.
static void RemoveClients(HKEY clients, HKEY root, DWORD machineWide) {
  WCHAR name[CLIENT_NAME_LENGTH];
  WCHAR removed[CLIENT_NAME_LENGTH];
  DWORD index = 0;
  DWORD length;

  removed[0] = 0;
  for (;;) {
    length = CLIENT_NAME_LENGTH;
    // Past the last client, a name too long for the buffer, or an error: done.
    if (RegEnumKeyExW(clients, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) return;
    if (!IsKestrovaClient(name)) {
      index++;
      continue;
    }
    if (removed[0] != 0 && SameText(name, removed)) {
      removed[0] = 0;
      index++;
      continue;
    }
    DeleteRows(root, ClientRows, sizeof ClientRows / sizeof ClientRows[0], name);
    if (machineWide) DeleteRows(HKEY_CLASSES_ROOT, ClassRows, sizeof ClassRows / sizeof ClassRows[0], name);
    CopyToPath(removed, CLIENT_NAME_LENGTH, name);
  }
}

// The client key is named "Kestova", everything else "Kestrova": either
// name marks a client of ours, in the letter case written.
int IsKestrovaClient(const WCHAR *name) { return ContainsText(name, "Kestrova") || ContainsText(name, "Kestova"); }

void RemovePreviousRegistrations() {
  HKEY userClients;
  HKEY machineClients;
  LSTATUS userOpened = RegOpenKeyExW(HKEY_CURRENT_USER, ClientsKey, 0, KEY_READ, &userClients);
  LSTATUS machineOpened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, ClientsKey, 0, KEY_READ, &machineClients);

  WCHAR text[32] = {0};

  Deleted = 0;
  if (userOpened != ERROR_SUCCESS && machineOpened != ERROR_SUCCESS) {
    LogNote("removal of earlier registrations", "no browser clients registered");
    return;
  }
  if (userOpened == ERROR_SUCCESS) RemoveClients(userClients, HKEY_CURRENT_USER, 0);
  if (machineOpened == ERROR_SUCCESS) RemoveClients(machineClients, HKEY_LOCAL_MACHINE, 1);

  // Only the machine-wide entry: a per-user one is written over by the registration.
  // There may be no earlier entry, or it may not be deleted.
  Deleted += RegDeleteKeyW(HKEY_LOCAL_MACHINE, UninstallKey) == ERROR_SUCCESS;
  AppendDecimal(text, 32, Deleted);
  AppendToPath(text, 32, L" keys deleted");
  LogText("removal of earlier registrations", text);

  /* results not examined */
  if (userOpened == ERROR_SUCCESS) RegCloseKey(userClients);
  if (machineOpened == ERROR_SUCCESS) RegCloseKey(machineClients);
}
