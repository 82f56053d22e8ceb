// Scratch files and registry keys for tests, on the host backend and on
// Windows alike.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/shell.h"

namespace test {

// Runs once per test binary: on the host, a fresh sandbox of its own.
void PrepareEnvironment();
bool OnHost();

// What a conformance check expects where the host and Wine differ, for a
// reason the test gives. Each side's own outcome stays asserted, so a drift
// of either one shows.
template <typename T>
T HostOrWine(T onHost, T underWine) {
  return OnHost() ? onHost : underWine;
}

// A new empty folder for one test (a Windows path, no trailing backslash).
std::wstring ScratchFolder(const std::wstring &name);

bool MakeFolder(const std::wstring &path);
void WriteFile(const std::wstring &path, const std::string &content);
bool ReadFile(const std::wstring &path, std::string *content);
bool Exists(const std::wstring &path);
bool IsFolder(const std::wstring &path);
void RemoveTree(const std::wstring &path);
// A second name for an existing file (a hard link).
bool MakeHardLink(const std::wstring &existing, const std::wstring &link);
// Names directly in a folder, sorted without regard to case.
std::vector<std::wstring> ListFolder(const std::wstring &path);

// C:\unix-links, laid out before the suite runs under Wine by
// tests/conformance/wine.sh, and on the host by this call: for each name of
// kUnixLinkNames, user\NAME, a user's file holding "the user's NAME", and
// links\NAME, a Unix symbolic link to it, which Wine shows as a file. On
// the host the sandbox plays Wine's links meanwhile (PlayUnixLinks).
extern const wchar_t *const kUnixLinkNames[6];
std::wstring UnixLinks();
// Whether the host sandbox plays Wine's Unix links to files (nothing under Wine).
void PlayUnixLinks(bool on);
// The name of an open file from the root of its volume, as
// NtQueryInformationFile gives it; empty when it cannot be had.
std::wstring NameOfOpenFile(HANDLE file);

// Deletes a key with everything below it (the registry itself never does).
void DeleteKeyTree(HKEY root, const std::wstring &path);
bool KeyExists(HKEY root, const std::wstring &path);
// Reads a value as text (REG_SZ) or number (REG_DWORD); false when missing.
bool ReadText(HKEY root, const std::wstring &path, const std::wstring &name, std::wstring *text);
bool ReadNumber(HKEY root, const std::wstring &path, const std::wstring &name, DWORD *number);
std::vector<std::wstring> SubkeyNames(HKEY key);

std::string Narrow(const std::wstring &text);

// The bytes of a small Windows program file that does nothing but carries a
// version resource naming `product` in US English (none when empty), and
// `filler` after it, as tools/make-versioned-exe writes one.
std::string VersionedProgram(const std::wstring &product, const std::string &filler = "");

// Lets this much time pass, so a write after it carries another time.
void Pause(unsigned milliseconds);

// What Windows reports of a window beyond the calls the program makes: its
// class name (GetClassNameW), style (GetWindowLongW) and control id
// (GetDlgCtrlID); on the host, the window layer's record of them.
struct WindowFacts {
  std::wstring className;
  DWORD style;
  int id;
};
WindowFacts FactsOf(HWND window);
// The module of the test program, for the window classes it registers.
HINSTANCE ThisModule();
// Holds the Shift key down, or lets it go, as the keys the thread reads.
void HoldShift(bool down);

}  // namespace test
