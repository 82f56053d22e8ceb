// Registration: the keys that make Windows know the browser just copied into
// the target folder. The step only writes and fails silently: whatever a
// registry call returns, the installation goes on and reports success.
#include "install/install.h"
#include "install/text.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "registration/registration.h"

// Windows 8 is build 9200: from there on a browser may register for the
// current user alone; older Windows only read machine-wide clients.
#define FIRST_PER_USER_BUILD 9200

void ChooseRegistryRoots(HKEY *RegistrationRoot, HKEY *ScopeRoot) {
  OSVERSIONINFOW version = {0};
  DWORD build = FIRST_PER_USER_BUILD;

  version.dwOSVersionInfoSize = sizeof version;
  // A failed query is taken as today's Windows: a per-user install then stays
  // under HKEY_CURRENT_USER instead of needing administrator rights it may lack.
  if (GetVersionExW(&version)) build = version.dwBuildNumber;

  *ScopeRoot = PerUserInstall ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  *RegistrationRoot = build < FIRST_PER_USER_BUILD ? HKEY_LOCAL_MACHINE : *ScopeRoot;
}

// Each text is composed in a buffer twice its capacity. The commands stay
// within 258 characters so that the open command, read back by the lookup of
// an earlier installation, fits its 260-character buffer; the plain file paths
// of the uninstall entry keep to 130.
#define COMMAND_BUFFER 516
#define COMMAND_CAPACITY 258
#define FILE_BUFFER 260
#define FILE_CAPACITY 130

static void ComposeText(WCHAR *buffer, DWORD capacity, const WCHAR *first, const WCHAR *folder, const WCHAR *last) {
  CopyToPath(buffer, capacity, first);
  /* results not examined: a long folder is cut silently to the capacity */
  AppendToPath(buffer, capacity, folder);
  AppendToPath(buffer, capacity, last);
}

// REG_SZ data is the text with its terminator counted in the length.
static void SetText(HKEY key, const WCHAR *name, const WCHAR *text) {
  /* result not examined: a value that cannot be written is passed over */
  RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)text, (DWORD)((lstrlenW(text) + 1) * sizeof(WCHAR)));
}

static void SetNumber(HKEY key, const WCHAR *name, DWORD number) {
  /* result not examined: a value that cannot be written is passed over */
  RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE *)&number, sizeof number);
}

// The unnamed value of the key, or of a subkey that RegSetValueW creates on the way.
static void SetDefault(HKEY key, const WCHAR *subKey, const WCHAR *text) {
  /* result not examined: a value that cannot be written is passed over */
  RegSetValueW(key, subKey, REG_SZ, text, (DWORD)(lstrlenW(text) * sizeof(WCHAR)));
}

static void WriteProgramIdentifier(HKEY key, const WCHAR *iconLocation, const WCHAR *openCommand) {
  SetDefault(key, NULL, L"Kestrova HTML Document");
  SetDefault(key, L"DefaultIcon", iconLocation);
  SetDefault(key, L"shell\\open\\command", openCommand);
}

void RegisterBrowser(const WCHAR *TargetFolder, HKEY RegistrationRoot, HKEY ScopeRoot) {
  static const WCHAR *const fileTypes[] = {L".htm", L".html", L".pdf", L".shtml",
                                           L".svg", L".webp", L".xht",  L".xhtml"};
  static const WCHAR *const urlSchemes[] = {L"http", L"https", L"irc", L"mailto", L"mms",    L"news",  L"nntp",
                                            L"sms",  L"smsto", L"snews", L"tel",   L"urn",   L"webcal"};
  WCHAR iconLocation[COMMAND_BUFFER] = {0};
  WCHAR openCommand[COMMAND_BUFFER] = {0};
  WCHAR hideIconsCommand[COMMAND_BUFFER] = {0};
  WCHAR showIconsCommand[COMMAND_BUFFER] = {0};
  WCHAR reinstallCommand[COMMAND_BUFFER] = {0};
  WCHAR executablePath[FILE_BUFFER] = {0};
  WCHAR uninstallerPath[FILE_BUFFER] = {0};
  HKEY key;
  HKEY client;
  HKEY capabilities;
  HKEY fileAssociations;
  HKEY startMenu;
  HKEY urlAssociations;
  LSTATUS capabilitiesCreated;
  LSTATUS fileAssociationsCreated;
  LSTATUS startMenuCreated;
  LSTATUS urlAssociationsCreated;
  DWORD i;

  ComposeText(iconLocation, COMMAND_CAPACITY, L"", TargetFolder, L"\\chrome.exe,0");
  ComposeText(openCommand, COMMAND_CAPACITY, L"\"", TargetFolder, L"\\chrome.exe\" --single-argument %1");
  ComposeText(hideIconsCommand, COMMAND_CAPACITY, L"\"", TargetFolder, L"\\chrome.exe\" --hide-icons");
  ComposeText(showIconsCommand, COMMAND_CAPACITY, L"\"", TargetFolder, L"\\chrome.exe\" --show-icons");
  ComposeText(reinstallCommand, COMMAND_CAPACITY, L"\"", TargetFolder, L"\\chrome.exe\" --make-default-browser");
  ComposeText(executablePath, FILE_CAPACITY, L"", TargetFolder, L"\\chrome.exe");
  ComposeText(uninstallerPath, FILE_CAPACITY, L"", TargetFolder, L"\\uninstall.exe");

  // The program identifier under the merged classes view. A standard user
  // cannot create it there when it is new (Windows puts new classes
  // machine-wide), but the per-user registration below must still be written.
  if (RegCreateKeyW(HKEY_CLASSES_ROOT, L"KestrovaHTM", &key) == ERROR_SUCCESS) {
    WriteProgramIdentifier(key, iconLocation, openCommand);
    RegCloseKey(key);
  }
  if (RegCreateKeyW(RegistrationRoot, L"Software\\Classes\\KestrovaHTM", &key) == ERROR_SUCCESS) {
    WriteProgramIdentifier(key, iconLocation, openCommand);
    RegCloseKey(key);
  }

  // Without the client key nothing below it can be written, nor is there a
  // point in an uninstall entry or a registered application for it.
  if (RegCreateKeyW(RegistrationRoot, L"SOFTWARE\\Clients\\StartMenuInternet\\Kestova", &client) != ERROR_SUCCESS)
    return;
  SetDefault(client, NULL, L"Kestrova");
  SetDefault(client, L"shell\\open\\command", openCommand);
  SetDefault(client, L"DefaultIcon", iconLocation);
  RegCloseKey(client);

  capabilitiesCreated =
      RegCreateKeyW(RegistrationRoot, L"SOFTWARE\\Clients\\StartMenuInternet\\Kestova\\Capabilities", &capabilities);
  fileAssociationsCreated = RegCreateKeyW(
      RegistrationRoot, L"SOFTWARE\\Clients\\StartMenuInternet\\Kestova\\Capabilities\\FileAssociations",
      &fileAssociations);
  startMenuCreated = RegCreateKeyW(
      RegistrationRoot, L"SOFTWARE\\Clients\\StartMenuInternet\\Kestova\\Capabilities\\StartMenu", &startMenu);
  urlAssociationsCreated = RegCreateKeyW(
      RegistrationRoot, L"SOFTWARE\\Clients\\StartMenuInternet\\Kestova\\Capabilities\\URLAssociations",
      &urlAssociations);

  if (capabilitiesCreated == ERROR_SUCCESS) {
    SetText(capabilities, L"ApplicationDescription",
            L"Kestrova is a web browser targetting legacy versions of Windows and has various other important "
            L"features.");
    SetText(capabilities, L"ApplicationIcon", iconLocation);
    SetText(capabilities, L"ApplicationName", L"Kestrova");
    RegCloseKey(capabilities);
  }
  if (fileAssociationsCreated == ERROR_SUCCESS) {
    for (i = 0; i < sizeof fileTypes / sizeof fileTypes[0]; i++) SetText(fileAssociations, fileTypes[i], L"KestrovaHTM");
    RegCloseKey(fileAssociations);
  }
  if (startMenuCreated == ERROR_SUCCESS) {
    SetText(startMenu, L"StartMenuInternet", L"Kestova");
    RegCloseKey(startMenu);
  }
  if (urlAssociationsCreated == ERROR_SUCCESS) {
    for (i = 0; i < sizeof urlSchemes / sizeof urlSchemes[0]; i++) SetText(urlAssociations, urlSchemes[i], L"KestrovaHTM");
    RegCloseKey(urlAssociations);
  }

  if (RegCreateKeyW(RegistrationRoot, L"SOFTWARE\\Clients\\StartMenuInternet\\Kestova\\InstallInfo", &key) ==
      ERROR_SUCCESS) {
    SetText(key, L"HideIconsCommand", hideIconsCommand);
    SetText(key, L"ShowIconsCommand", showIconsCommand);
    SetText(key, L"ReinstallCommand", reinstallCommand);
    SetNumber(key, L"IconsVisible", 1);
    RegCloseKey(key);
  }

  if (RegCreateKeyW(RegistrationRoot, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova", &key) ==
      ERROR_SUCCESS) {
    SetText(key, L"DisplayIcon", executablePath);
    SetText(key, L"DisplayName", L"Kestrova");
    // The folder as given, not cut: nothing here is composed.
    SetText(key, L"InstallLocation", TargetFolder);
    SetNumber(key, L"NoModify", 1);
    SetNumber(key, L"NoRepair", 1);
    // Windows reads it as kilobytes.
    SetNumber(key, L"EstimatedSize", 250000);
    SetText(key, L"DisplayVersion", L"126.0.6478.256 R5");
    SetText(key, L"UninstallString", uninstallerPath);
    RegCloseKey(key);
  }

  // Opened, never created: where this key is missing, Windows of that scope
  // has no registered applications to join.
  if (RegOpenKeyW(ScopeRoot, L"SOFTWARE\\RegisteredApplications", &key) == ERROR_SUCCESS) {
    SetText(key, L"Kestova", L"Software\\Clients\\StartMenuInternet\\Kestova\\Capabilities");
    RegCloseKey(key);
  }
}
