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

// The keys an earlier registration may have made below a client's name, leaf
// first: RegDeleteKeyW deletes only a key without subkeys, so each key goes
// after the listed keys below it. The last CLASS_KEYS of them are the keys a
// class has too. In ASCII, widened as the path is composed.
static const char *const KeysBelow[] = {
    "\\Capabilities\\FileAssociations",
    "\\Capabilities\\Startmenu",
    "\\Capabilities\\URLAssociations",
    "\\Capabilities",
    "\\InstallInfo",
    "\\DefaultIcon",
    "\\shell\\open\\command",
    "\\shell\\open",
    "\\shell",
    "",
};
#define KEY_COUNT (COUNT_OF(KeysBelow))
#define CLASS_KEYS 5

// Keys deleted, for the log.
static DWORD Deleted;

// The keys from KeysBelow[first] on, each below the prefix and the client's name.
static void DeleteKeys(HKEY root, const char *prefix, const WCHAR *clientName, DWORD first) {
  WCHAR path[REMOVAL_PATH_LENGTH];

  for (DWORD i = first; i < KEY_COUNT; i++) {
    path[0] = 0;
    /* results not examined: the pieces always fit */
    AppendAscii(path, COUNT_OF(path), prefix);
    AppendToPath(path, COUNT_OF(path), clientName);
    AppendAscii(path, COUNT_OF(path), KeysBelow[i]);
    // A key that is absent, still has subkeys or may not be deleted stays,
    // and the next one is tried.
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
    DeleteKeys(root, "SOFTWARE\\Clients\\StartMenuInternet\\", name, 0);
    DeleteKeys(root, "Software\\Classes\\", name, KEY_COUNT - CLASS_KEYS);
    // The class keys of the same name once more, through the merged classes view.
    if (machineWide) DeleteKeys(HKEY_CLASSES_ROOT, "", name, KEY_COUNT - CLASS_KEYS);
    CopyToPath(removed, COUNT_OF(removed), name);
  }
}

// The client key is named "Kestova", everything else "Kestrova": either
// name marks a client of ours, in the letter case written.
int IsKestrovaClient(const WCHAR *name) { return ContainsText(name, "Kestrova") || ContainsText(name, "Kestova"); }

void RemovePreviousRegistrations() {
  HKEY clients[2];
  WCHAR uninstall[MAX_PATH];
  WCHAR text[32];

  Deleted = 0;
  if (!OpenClientKeys(clients)) {
    LogNote("removal of earlier registrations", "no browser clients registered");
    return;
  }
  // The user's clients, then the machine's, whose classes are also seen
  // through the merged view.
  for (DWORD i = 0; i < 2; i++)
    if (clients[i] != NULL) RemoveClients(clients[i], i == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, i);

  // Only the machine-wide entry: a per-user one is written over by the registration.
  // There may be no earlier entry, or it may not be deleted.
  uninstall[0] = 0;
  /* result not examined: the fixed path fits */
  AppendAscii(uninstall, COUNT_OF(uninstall), UNINSTALL_KEY);
  Deleted += RegDeleteKeyW(HKEY_LOCAL_MACHINE, uninstall) == ERROR_SUCCESS;
  text[0] = 0;
  AppendDecimal(text, COUNT_OF(text), Deleted);
  AppendAscii(text, COUNT_OF(text), " keys deleted");
  LogText("removal of earlier registrations", text);
  CloseClientKeys(clients);
}
