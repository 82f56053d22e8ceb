// Helper of the durability test: "write NAME" changes the registry for ever
// (two values per round under Software\Durability\NAME, each change on disk
// on its own, the journal merged into the file every few kilobytes); "check
// NAME" loads the registry, merges it as the end of a program does, loads it
// again and prints both values, or fails when the file does not load or the
// merge changed what it holds.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/sandbox.h"
#include "platform/registry.h"

namespace {

bool Read(const std::wstring &path, DWORD *counter, DWORD *check) {
  HKEY key;
  if (RegCreateKeyW(HKEY_CURRENT_USER, path.c_str(), &key) != ERROR_SUCCESS) return false;
  DWORD size = 4;
  *counter = *check = 0;
  RegQueryValueExW(key, L"Counter", nullptr, nullptr, reinterpret_cast<BYTE *>(counter), &size);
  size = 4;
  RegQueryValueExW(key, L"Check", nullptr, nullptr, reinterpret_cast<BYTE *>(check), &size);
  RegCloseKey(key);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  const std::wstring path = L"Software\\Durability\\" + host::FromUtf8(argv[2]);
  host::OpenSandbox(host::DefaultSandboxRoot());
  host::SetRegistryJournalLimit(4096);
  std::string error;
  if (!host::RegistryLoad(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  DWORD counter, check;
  if (!Read(path, &counter, &check)) return 1;
  if (std::strcmp(argv[1], "check") == 0) {
    DWORD merged[2];
    if (!host::SaveRegistry(&error) || !host::RegistryLoad(&error) || !Read(path, &merged[0], &merged[1])) {
      std::fprintf(stderr, "the merge failed: %s\n", error.c_str());
      return 1;
    }
    if (merged[0] != counter || merged[1] != check) {
      std::fprintf(stderr, "the merge changed %u %u into %u %u\n", counter, check, merged[0], merged[1]);
      return 1;
    }
    std::printf("%u %u\n", counter, check);
    return 0;
  }
  HKEY key;
  if (RegCreateKeyW(HKEY_CURRENT_USER, path.c_str(), &key) != ERROR_SUCCESS) return 1;
  // A little ballast, so a merge takes long enough to be cut in the middle.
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
