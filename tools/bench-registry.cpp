// Benchmark (not a test) of the registry writes of an installation: the
// removal of earlier registrations and the registration itself, on a fresh
// sandbox and on one whose registry holds 20,000 keys, paired round by round.
// Each round times the changes (each on disk when its call returns) and then
// the merge of the journal into registry.reg that the host program makes at
// its end. Built by tools/bench-registry in an optimised build.
//   bench-registry [ROUNDS] [KEYS]
//   bench-registry --large-registry FILE KEYS   (only writes that registry)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "install/install.h"
#include "platform/host/sandbox.h"
#include "platform/registry.h"
#include "registration/registration.h"

namespace {

// A registry like a used machine's: file types and their program
// identifiers, COM-like classes, and settings of many programs.
std::string LargeRegistry(int keys) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  char line[512];
  int made = 0;
  for (int i = 0; made < keys; ++i) {
    switch (i % 4) {
      case 0:
        std::snprintf(line, sizeof line,
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.ext%05d]\n@=\"Program.File%05d\"\n"
                      "\"Content Type\"=\"application/x-sample-%05d\"\n\n",
                      i, i, i);
        made += 1;
        break;
      case 1:
        std::snprintf(line, sizeof line,
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Program.File%05d]\n@=\"Sample document %05d\"\n\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Program.File%05d\\shell]\n\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Program.File%05d\\shell\\open]\n\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Program.File%05d\\shell\\open\\command]\n"
                      "@=\"\\\"C:\\\\Program Files\\\\Sample %05d\\\\sample.exe\\\" \\\"%%1\\\"\"\n\n",
                      i, i, i, i, i, i);
        made += 4;
        break;
      case 2:
        std::snprintf(line, sizeof line,
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{%08X-1234-5678-9ABC-DEF012345678}]\n"
                      "@=\"Sample object %05d\"\n\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{%08X-1234-5678-9ABC-DEF012345678}\\"
                      "InprocServer32]\n@=hex(2):43,00,3a,00,5c,00,73,00,2e,00,64,00,6c,00,6c,00,00,00\n"
                      "\"ThreadingModel\"=\"Apartment\"\n\n",
                      i, i, i);
        made += 2;
        break;
      default:
        std::snprintf(line, sizeof line,
                      "[HKEY_CURRENT_USER\\Software\\Vendor%03d\\Program%05d\\Settings]\n"
                      "\"WindowPlacement\"=hex:2c,00,00,00,00,00,00,00,01,00,00,00,ff,ff,ff,ff,ff,ff,ff,ff\n"
                      "\"Runs\"=dword:%08x\n\n",
                      i % 300, i, i);
        made += 1;
        break;
    }
    text += line;
  }
  return text;
}

double Milliseconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Times {
  std::vector<double> changes, withMerge;
};

void Round(const std::string &root, const std::string *registry, Times *times) {
  std::filesystem::create_directories(root);
  if (registry) std::ofstream(root + "/registry.reg", std::ios::binary) << *registry;
  host::OpenSandbox(root);
  host::SetBoxesQuiet(true);
  std::string error;
  if (!host::RegistryLoad(&error)) {
    std::fprintf(stderr, "bench-registry: %s\n", error.c_str());
    std::exit(1);
  }
  HKEY registrationRoot, scopeRoot;
  ChooseRegistryRoots(&registrationRoot, &scopeRoot);
  auto t0 = std::chrono::steady_clock::now();
  RemovePreviousRegistrations();
  RegisterBrowser(L"C:\\Kestrova", registrationRoot, scopeRoot);
  auto t1 = std::chrono::steady_clock::now();
  if (!host::SaveRegistry(&error)) {
    std::fprintf(stderr, "bench-registry: %s\n", error.c_str());
    std::exit(1);
  }
  auto t2 = std::chrono::steady_clock::now();
  times->changes.push_back(Milliseconds(t0, t1));
  times->withMerge.push_back(Milliseconds(t0, t2));
}

void Report(const char *what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("  %-34s median %8.3f ms   min %8.3f   max %8.3f\n", what, v[v.size() / 2], v.front(), v.back());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == "--large-registry") {
    std::ofstream(argv[2], std::ios::binary) << LargeRegistry(std::atoi(argv[3]));
    return 0;
  }
  int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  int keys = argc > 2 ? std::atoi(argv[2]) : 20000;
  char base[] = "/tmp/kestrova-bench-registry-XXXXXX";
  if (!mkdtemp(base)) return 1;
  const std::string large = LargeRegistry(keys);
  Times fresh, big;
  for (int r = 0; r < rounds; ++r) {
    // Alternate the order so neither always meets a warmer cache.
    for (int k = 0; k < 2; ++k) {
      bool first = (r % 2 == 0) == (k == 0);
      std::string root = std::string(base) + "/" + std::to_string(r) + (first ? "-fresh" : "-large");
      Round(root, first ? nullptr : &large, first ? &fresh : &big);
      host::OpenSandbox(std::string(base) + "/idle");
      std::filesystem::remove_all(root);
    }
  }
  std::filesystem::remove_all(base);
  std::printf("registration + removal, %d rounds (registry.reg of %d keys: %zu bytes)\n", rounds, keys, large.size());
  std::printf("fresh sandbox:\n");
  Report("changes", fresh.changes);
  Report("changes + merge at the end", fresh.withMerge);
  std::printf("registry of %d keys:\n", keys);
  Report("changes", big.changes);
  Report("changes + merge at the end", big.withMerge);
  return 0;
}
