// The fonts offered to programs (platform/fonts.h). They are the session's,
// so they are kept in the sandbox (fonts.txt) for every program until Windows
// restarts.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/fonts.h"
#include "platform/host/internal.h"

namespace host {

namespace {
std::string FontsFile() { return SandboxRoot() + "/fonts.txt"; }
}  // namespace

std::vector<std::wstring> SessionFonts() {
  std::vector<std::wstring> fonts;
  std::ifstream in(FontsFile());
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) fonts.push_back(FromUtf8(line));
  return fonts;
}

void RestartWindows() { std::remove(FontsFile().c_str()); }

}  // namespace host

using host::FailWith;

int AddFontResourceW(LPCWSTR fileName) {
  FAULT_GATE("AddFontResourceW", FailWith(fault_error, 0));
  std::string hostPath;
  if (!fileName || !host::MapPath(fileName, &hostPath)) return 0;
  // Only a TrueType/OpenType file or collection is a font.
  unsigned char magic[4] = {0, 0, 0, 0};
  FILE *f = std::fopen(hostPath.c_str(), "rb");
  if (!f) return 0;
  size_t got = std::fread(magic, 1, 4, f);
  std::fclose(f);
  static const unsigned char kMagics[][4] = {
      {0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
  bool font = false;
  for (const auto &m : kMagics) font = font || (got == 4 && std::memcmp(magic, m, 4) == 0);
  if (!font) return 0;
  std::wstring full = host::WindowsPathOf(hostPath);
  std::vector<std::wstring> fonts = host::SessionFonts();
  bool known = false;
  for (const auto &existing : fonts) known = known || host::SameName(existing, full);
  if (!known) {
    std::string content;
    for (const auto &existing : fonts) content += host::ToUtf8(existing) + "\n";
    content += host::ToUtf8(full) + "\n";
    if (!host::WriteFileAtomically(host::FontsFile(), content)) return 0;
  }
  return 1;
}
