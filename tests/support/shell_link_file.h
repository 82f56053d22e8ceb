// Reads a shortcut (.lnk) file the way the shell does, for tests: what it
// starts, with which arguments, and what it says about itself. Written apart
// from the host's writer so a slip in one is not mirrored in the other.
#pragma once

#include <cstdint>
#include <string>

namespace test {

struct ShellLinkFile {
  uint32_t flags = 0;
  uint32_t showCommand = 0;
  uint16_t hotKey = 0;
  uint32_t targetSize = 0;
  std::wstring target;     // from LinkInfo, its UTF-16 copy
  std::string targetAnsi;  // the same from the ANSI copy
  bool onShare = false;    // a network link rather than a drive path
  std::wstring description, relativePath, workingDirectory, arguments, iconLocation;
};

// False, with the reason, when the bytes are not a well-formed shell link.
bool ParseShellLink(const std::string &bytes, ShellLinkFile *link, std::string *why);
// The link saved at a Windows path; false, with the reason, when it is
// missing or not a well-formed shell link.
bool ReadShellLink(const std::wstring &path, ShellLinkFile *link, std::string *why);

// The arguments the program's links carry for its two modes, both together
// ungoogled first.
extern const wchar_t kUngoogledArguments[];
extern const wchar_t kClassicArguments[];

}  // namespace test
