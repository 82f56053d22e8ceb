#include "registration/lookup.h"

#include "common/text.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "registration/registration.h"

#define COMMAND_LENGTH 260

DWORD OpenClientKeys(HKEY clients[2]) {
  static const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  DWORD opened = 0;
  for (DWORD i = 0; i < 2; i++) {
    if (RegOpenKeyExW(roots[i], L"Software\\Clients\\StartMenuInternet", 0, KEY_READ, &clients[i]) == ERROR_SUCCESS)
      opened = 1;
    else
      clients[i] = NULL;
  }
  return opened;
}

void CloseClientKeys(const HKEY clients[2]) {
  /* results not examined: the keys were only read */
  /* results not examined: the keys were only read */
  for (DWORD i = 0; i < 2; i++)
    if (clients[i] != NULL) RegCloseKey(clients[i]);
}

// The first client of this root whose name holds either product name and whose
// open command can be read whole and is not empty.
static WCHAR *SearchClients(HKEY root) {
  for (DWORD index = 0;; index++) {
    WCHAR name[COMMAND_LENGTH];
    DWORD length = COMMAND_LENGTH;
    HKEY client;
    WCHAR *command;
    LONG size = COMMAND_LENGTH * sizeof(WCHAR);
    LSTATUS status;
    int terminated = 0;

    // Any other result ends this root: past the last client, or an error.
    if (RegEnumKeyExW(root, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) return NULL;
    if (!IsKestrovaClient(name)) continue;
    if (RegOpenKeyExW(root, name, 0, KEY_READ, &client) != ERROR_SUCCESS) continue;
    command = (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, COMMAND_LENGTH * sizeof(WCHAR));
    if (command == NULL) {
      /* result not examined: the key was only read */
      RegCloseKey(client);
      continue;
    }
    status = RegQueryValueW(client, L"shell\\open\\command", command, &size);
    /* result not examined: the key was only read */
    RegCloseKey(client);
    // A stored text that fills the buffer without its terminator is not a
    // command this program wrote: pass it over rather than read past it.
    for (int i = 0; i < COMMAND_LENGTH && !terminated; i++) terminated = command[i] == 0;
    // Windows reads a command key without its value as the empty text, with
    // success: that client has no command, and must not hide the next one.
    if (status == ERROR_SUCCESS && terminated && command[0] != 0) return command;
    HeapFree(GetProcessHeap(), 0, command);
  }
}

WCHAR *FindExistingInstallation() {
  HKEY clients[2];
  WCHAR *command = NULL;
  WCHAR *start;
  WCHAR *lastBackslash = NULL;

  OpenClientKeys(clients);
  // A per-user registration is proposed before a machine-wide one.
  for (DWORD i = 0; i < 2 && command == NULL; i++)
    if (clients[i] != NULL) command = SearchClients(clients[i]);
  CloseClientKeys(clients);
  if (command == NULL) return NULL;

  // The program is the quoted text at the start ("C:\Folder\chrome.exe"
  // --single-argument %1), or the whole command when it is not quoted; its
  // folder ends at its last backslash, and the arguments play no part.
  start = command[0] == L'"' ? command + 1 : command;
  for (WCHAR *p = start; *p != 0 && !(*p == L'"' && start != command); p++)
    if (*p == L'\\') lastBackslash = p;
  if (lastBackslash == NULL || lastBackslash == start) {
    HeapFree(GetProcessHeap(), 0, command);
    return NULL;
  }
  *lastBackslash = 0;
  CopyToPath(command, COMMAND_LENGTH, start);
  return command;
}
