// COM of the simulated Windows: the per-thread apartment that CoInitialize
// and CoUninitialize count, and CoCreateInstance for the one class the
// program asks for, the shell link (platform/host/shell_link.cpp).
//
// Data model: each thread holds a count of CoInitialize calls not yet
// balanced by CoUninitialize; objects may only be made while it is above 0,
// as on Windows. The count is visible to tests, so they can see every path
// out of a step leaves COM as it found it.
#include <cstring>

#include "platform/host/internal.h"

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace host {
namespace {
thread_local int initializations = 0;
}  // namespace

bool SameGuid(const GUID &a, const GUID &b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

int ComInitializations() { return initializations; }

}  // namespace host

HRESULT CoInitialize(LPVOID) {
  FAULT_GATE("CoInitialize", host::FaultResult(fault_error));
  // The first call on a thread sets up its apartment; later ones only count.
  return host::initializations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  host::CountCall("CoUninitialize");
  if (host::initializations > 0) --host::initializations;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID *object) {
  // Whatever happens, the caller holds no object unless it succeeds.
  if (object) *object = nullptr;
  FAULT_GATE("CoCreateInstance", host::FaultResult(fault_error));
  if (!object) return E_POINTER;
  if (host::initializations == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  // The shell link is an in-process server; nothing else is registered here.
  if (!(context & CLSCTX_INPROC_SERVER) || !host::SameGuid(clsid, CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
  return host::CreateShellLink(iid, object);
}
