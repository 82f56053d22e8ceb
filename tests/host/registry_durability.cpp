// Helper of the durability test: "write" changes the registry for ever (two
// values per round, each change saved on its own); "check" loads the file and
// prints both values, or fails when the file does not load.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/sandbox.h"
#include "platform/registry.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  host::OpenSandbox(host::DefaultSandboxRoot());
  std::string error;
  if (!host::RegistryLoad(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  HKEY key;
  if (RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Durability", &key) != ERROR_SUCCESS) return 1;
  DWORD counter = 0, check = 0, size = 4;
  RegQueryValueExW(key, L"Counter", nullptr, nullptr, reinterpret_cast<BYTE *>(&counter), &size);
  size = 4;
  RegQueryValueExW(key, L"Check", nullptr, nullptr, reinterpret_cast<BYTE *>(&check), &size);
  if (std::strcmp(argv[1], "check") == 0) {
    std::printf("%u %u\n", counter, check);
    return 0;
  }
  // A little ballast, so a save takes long enough to be cut in the middle.
  std::wstring ballast(4000, L'x');
  RegSetValueW(key, L"Ballast", REG_SZ, ballast.c_str(), 0);
  // Finish the round an earlier writer was killed in, so the two values
  // never differ by more than the one change in flight.
  if (check != counter &&
      RegSetValueExW(key, L"Check", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&counter), 4) != ERROR_SUCCESS)
    return 1;
  for (DWORD n = counter + 1;; ++n) {
    if (RegSetValueExW(key, L"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&n), 4) != ERROR_SUCCESS) return 1;
    if (RegSetValueExW(key, L"Check", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&n), 4) != ERROR_SUCCESS) return 1;
  }
}
