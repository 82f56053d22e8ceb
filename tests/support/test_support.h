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

// Deletes a key with everything below it (the registry itself never does).
void DeleteKeyTree(HKEY root, const std::wstring &path);
bool KeyExists(HKEY root, const std::wstring &path);
// Reads a value as text (REG_SZ) or number (REG_DWORD); false when missing.
bool ReadText(HKEY root, const std::wstring &path, const std::wstring &name, std::wstring *text);
bool ReadNumber(HKEY root, const std::wstring &path, const std::wstring &name, DWORD *number);
std::vector<std::wstring> SubkeyNames(HKEY key);

std::string Narrow(const std::wstring &text);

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
