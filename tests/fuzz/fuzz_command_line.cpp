// The command-line splitter: never reads or writes out of bounds, and what it
// splits joins back (with the quoting the host uses for argv) to the same
// arguments.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/sandbox.h"
#include "platform/shell.h"

static std::vector<std::wstring> Split(const std::wstring &line) {
  int count = 0;
  LPWSTR *argv = CommandLineToArgvW(line.c_str(), &count);
  if (!argv || count < 1) abort();
  std::vector<std::wstring> out(argv, argv + count);
  LocalFree(argv);
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::wstring line = host::FromUtf8(std::string(reinterpret_cast<const char *>(data), size));
  std::wstring clean;
  for (wchar_t c : line)
    if (c != 0) clean += c;
  if (clean.empty()) return 0;  // an empty line stands for the program's own path
  std::vector<std::wstring> first = Split(clean);
  if (first[0].find(L'"') != std::wstring::npos) return 0;  // a program path never holds a quote
  std::vector<std::wstring> again = Split(host::CommandLineFromArguments(first));
  if (again != first) abort();
  return 0;
}
