// COM and the shell link object: what the shortcut step uses to write a
// Windows shortcut (.lnk) file. On Windows these are ole32's apartment and
// class functions and shell32's own shell link class; on the host the same
// names are our interfaces over an emulated shell link object that writes the
// link file format into the sandbox (platform/host/com.cpp, shell_link.cpp).
#pragma once

#include "platform/types.h"

#ifdef _WIN32

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#else  // host

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;
typedef WCHAR OLECHAR;
typedef const OLECHAR *LPCOLESTR;

#define CLSCTX_INPROC_SERVER 0x1
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define E_POINTER ((HRESULT)0x80004003L)

// The interfaces list only the methods the program calls, in the order
// Windows declares them; the host's objects implement exactly these.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;  // objects go away through Release only
};
typedef IUnknown *LPUNKNOWN;

struct IShellLinkW : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR arguments) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR file) = 0;

 protected:
  ~IShellLinkW() = default;
};

struct IPersistFile : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Save(LPCOLESTR fileName, BOOL remember) = 0;

 protected:
  ~IPersistFile() = default;
};

extern const CLSID CLSID_ShellLink;  // {00021401-0000-0000-C000-000000000046}
extern const IID IID_IUnknown;       // {00000000-0000-0000-C000-000000000046}
extern const IID IID_IShellLinkW;    // {000214F9-0000-0000-C000-000000000046}
extern const IID IID_IPersistFile;   // {0000010B-0000-0000-C000-000000000046}

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID *object);

#endif  // host
