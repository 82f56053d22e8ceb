// The switches against a plain model: any argument array, NUL-separated
// UTF-8 in the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/switches.h"
#include "platform/host/sandbox.h"
#include "platform/shell.h"

// Runs once, before any input: it opens the sandbox that the host calls use and sets its boxes
// quiet.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  host::OpenSandbox("/tmp/kestrova-fuzz-switches");
  host::SetBoxesQuiet(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Each NUL ends an argument and the end of the input ends the last one, so empty arguments
  // count. For example, "a\0b" gives setup.exe, a, b.
  std::vector<std::wstring> arguments{L"setup.exe"};
  std::string current;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      arguments.push_back(host::FromUtf8(current));
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  std::vector<LPWSTR> argv;
  // argv points into the strings in arguments. The model can then compare pointers: the switches
  // must point into the argument they came from.
  for (auto &a : arguments) argv.push_back(a.data());

  CommandLine line = {};
  // Reading must succeed for any argument array.
  if (!ReadSwitches(static_cast<int>(argv.size()), argv.data(), &line)) abort();
  const InstallOptions &options = line.Options;
  const DWORD unattended = line.Unattended;
  WCHAR *const defaultFolder = line.DefaultFolder;

  // The model.
  bool silent = false, perUser = true, flags[5] = {};
  const wchar_t *names[5] = {L"--install_emoji", L"--shortcuts", L"--no_registry_writes", L"--ungoogled",
                             L"--classic_theme"};
  const wchar_t *folder = nullptr;
  const wchar_t *log = nullptr;
  bool noBoxes = false;
  bool fromDefault = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring &a = arguments[i];
    if (a.find(L"--silent") != std::wstring::npos) silent = true;
    // "--path=" counts only if more follows it, and the first one wins. The model expects the
    // folder at the argument's eighth character, wherever "--path=" was found.
    if (a.find(L"--path=") != std::wstring::npos && a.size() > 7 && !folder) folder = argv[i] + 7;
    if (a.find(L"--system-level") != std::wstring::npos) {
      perUser = false;
      // "--system-level" with no folder yet takes the default folder, so a later "--path=" is
      // ignored.
      if (!folder) {
        folder = defaultFolder;
        fromDefault = true;
      }
    }
    for (int f = 0; f < 5; ++f)
      if (a.find(names[f]) != std::wstring::npos) flags[f] = true;
    size_t at = a.find(L"--log=");
    // The log starts just past the first "--log=", wherever it sits: "x--log=a" gives "a".
    if (at != std::wstring::npos && !log) log = argv[i] + at + 6;
    if (a.find(L"--no_message_boxes") != std::wstring::npos) noBoxes = true;
  }
  if (line.LogFile != log || line.NoMessageBoxes != static_cast<DWORD>(noBoxes)) abort();
  DWORD got[5] = {options.InstallEmoji, options.Shortcuts, options.NoRegistryWrites, options.Ungoogled,
                  options.ClassicTheme};
  for (int f = 0; f < 5; ++f)
    if (got[f] != static_cast<DWORD>(flags[f])) abort();
  if (unattended != static_cast<DWORD>(silent) || options.PerUser != static_cast<DWORD>(perUser)) abort();
  if (options.TargetFolder != folder) abort();
  if (fromDefault && std::wstring(defaultFolder) != L"C:\\Program Files\\Kestrova") abort();
  // The default folder is filled in only when the model took it.
  if (!fromDefault && defaultFolder) abort();
  // The default folder is on the process heap and is freed on each run.
  if (defaultFolder) HeapFree(GetProcessHeap(), 0, defaultFolder);
  return 0;
}
