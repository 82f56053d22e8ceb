// The shell link object of the simulated Windows, and the file it saves: a
// shortcut in the Windows Shell Link (.lnk) binary format, which Windows reads
// back and starts.
//
// File layout written (integers little-endian, text UTF-16LE where marked):
//   ShellLinkHeader  0x4C bytes: header size, the shell link class id,
//                    LinkFlags, the target's attributes, times and size as
//                    they were when the path was set, icon index 0, show
//                    command SW_SHOWNORMAL, no hotkey, reserved zeros.
//   LinkInfo         where the target lies: a drive path as a VolumeID and a
//                    local base path, a share path (\\server\share\...) as a
//                    network link and a path suffix; each text twice, in the
//                    ANSI code page and in UTF-16LE.
//   StringData       NAME_STRING (the description), COMMAND_LINE_ARGUMENTS:
//                    each a count of UTF-16 units, then the units, no NUL.
//   ExtraData        only the terminal block.
// No target ID list is written: its items are the shell namespace's own
// private format, and LinkInfo alone names the target for the shell.
//
// Data model of the object: one record shared by its two interfaces,
// IShellLinkW and IPersistFile, with one reference count; the path, the
// description, the arguments and the file it was last saved to.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/internal.h"
#include "platform/shell.h"

namespace host {
namespace {

// LinkFlags
constexpr uint32_t kHasLinkInfo = 0x00000002;
constexpr uint32_t kHasName = 0x00000004;
constexpr uint32_t kHasArguments = 0x00000020;
constexpr uint32_t kIsUnicode = 0x00000080;
// LinkInfoFlags
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x2;
// A header this size carries the offsets of the UTF-16 copies of the paths.
constexpr uint32_t kLinkInfoHeaderSize = 0x24;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kValidNetType = 0x2;
constexpr uint32_t kNetworkProviderLanman = 0x00020000;
constexpr uint32_t kShowNormal = 1;
constexpr uint8_t kShellLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

int liveObjects = 0;

void Put16(std::string *out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}
void Put32(std::string *out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
void Put64(std::string *out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value));
  Put32(out, static_cast<uint32_t>(value >> 32));
}
void Set32(std::string *out, size_t at, size_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The ANSI copy, NUL-terminated, in the code page of a Western European
// Windows: ASCII and the Latin-1 letters stay, anything else becomes '?', as
// Windows writes what its code page cannot hold. The UTF-16 copy keeps it all.
std::string Ansi(const std::wstring &text) {
  std::string out;
  for (wchar_t c : text) {
    uint32_t code = static_cast<uint32_t>(c);  // NOLINT(bugprone-signed-char-misuse): wchar_t holds code points
    out.push_back(code < 0x80 || (code >= 0xA0 && code <= 0xFF) ? static_cast<char>(code) : '?');
  }
  out.push_back('\0');
  return out;
}

std::string Unicode(const std::wstring &text) {
  std::vector<uint8_t> units = ToUtf16Le(text);
  std::string out(units.begin(), units.end());
  out.append(2, '\0');
  return out;
}

// LinkInfo for a full path: a drive path, or a share path \\server\share\...
std::string LinkInfo(const std::wstring &target) {
  std::string info(kLinkInfoHeaderSize, '\0');
  Set32(&info, 4, kLinkInfoHeaderSize);
  std::wstring suffix;
  if (target.compare(0, 2, L"\\\\") == 0) {
    // The share is the network name; the rest of the path is the suffix.
    size_t server = target.find(L'\\', 2);
    size_t share = server == std::wstring::npos ? server : target.find(L'\\', server + 1);
    std::wstring netName = target.substr(0, share);
    if (share != std::wstring::npos) suffix = target.substr(share + 1);
    Set32(&info, 8, kCommonNetworkRelativeLinkAndPathSuffix);
    std::string link(0x1C, '\0');  // with the offsets of the UTF-16 names
    Set32(&link, 4, kValidNetType);
    Set32(&link, 8, link.size());
    Set32(&link, 16, kNetworkProviderLanman);
    link += Ansi(netName);
    Set32(&link, 20, link.size());
    link += Unicode(netName);
    Set32(&link, 0, link.size());
    Set32(&info, 20, info.size());
    info += link;
    Set32(&info, 24, info.size());
    info += Ansi(suffix);
  } else {
    Set32(&info, 8, kVolumeIdAndLocalBasePath);
    Set32(&info, 12, info.size());
    Put32(&info, 0x11);  // VolumeID: its size, drive type, serial number, label offset, empty label
    Put32(&info, kDriveFixed);
    Put32(&info, 0);
    Put32(&info, 0x10);
    info.push_back('\0');
    Set32(&info, 16, info.size());
    info += Ansi(target);
    Set32(&info, 24, info.size());
    info += Ansi(suffix);
    Set32(&info, 28, info.size());
    info += Unicode(target);
  }
  Set32(&info, 32, info.size());
  info += Unicode(suffix);
  Set32(&info, 0, info.size());
  return info;
}

void PutCountedString(std::string *out, const std::wstring &text) {
  std::vector<uint8_t> units = ToUtf16Le(text);
  Put16(out, static_cast<uint32_t>(units.size() / 2));
  out->append(units.begin(), units.end());
}

// 100-nanosecond intervals since 1601, as Windows keeps file times.
uint64_t FileTime(const struct timespec &time) {
  return (static_cast<uint64_t>(time.tv_sec) + 11644473600ULL) * 10000000ULL +
         static_cast<uint64_t>(time.tv_nsec) / 100;
}

struct TargetFacts {
  uint32_t attributes = 0;
  uint64_t creation = 0, access = 0, write = 0;
  uint32_t size = 0;
};

struct ShellLink;

struct LinkInterface final : IShellLinkW {
  ShellLink *object = nullptr;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR arguments) override;
  HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR file) override;
};

struct PersistInterface final : IPersistFile {
  ShellLink *object = nullptr;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR fileName, BOOL remember) override;
};

struct ShellLink {
  LinkInterface link;
  PersistInterface persist;
  ULONG references = 0;
  std::wstring path, description, arguments, currentFile;
  TargetFacts target;

  ShellLink() {
    link.object = this;
    persist.object = this;
    ++liveObjects;
  }
  ~ShellLink() { --liveObjects; }
  ShellLink(const ShellLink &) = delete;
  ShellLink &operator=(const ShellLink &) = delete;

  HRESULT QueryInterface(REFIID iid, void **out) {
    if (out) *out = nullptr;  // the caller holds nothing unless it succeeds
    FAULT_GATE("QueryInterface", FaultResult(fault_error));
    return Query(iid, out);
  }

  // The query itself, also taken by CoCreateInstance for the first reference.
  HRESULT Query(REFIID iid, void **out) {
    if (!out) return E_POINTER;
    if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_IShellLinkW)) {
      *out = static_cast<IShellLinkW *>(&link);
    } else if (SameGuid(iid, IID_IPersistFile)) {
      *out = static_cast<IPersistFile *>(&persist);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ++references;
    return S_OK;
  }

  // AddRef and Release cannot fail; they are counted so a test sees their order.
  ULONG AddRef(const char *name) {
    CountCall(name);
    return ++references;
  }
  ULONG Release(const char *name) {
    CountCall(name);
    ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }

  std::string FileContent() const {
    std::string out;
    uint32_t flags = kIsUnicode;
    if (!path.empty()) flags |= kHasLinkInfo;
    if (!description.empty()) flags |= kHasName;
    if (!arguments.empty()) flags |= kHasArguments;
    Put32(&out, 0x4C);
    out.append(reinterpret_cast<const char *>(kShellLinkClassId), sizeof kShellLinkClassId);
    Put32(&out, flags);
    Put32(&out, target.attributes);
    Put64(&out, target.creation);
    Put64(&out, target.access);
    Put64(&out, target.write);
    Put32(&out, target.size);
    Put32(&out, 0);  // icon index
    Put32(&out, kShowNormal);
    Put16(&out, 0);  // hotkey
    out.append(10, '\0');
    if (flags & kHasLinkInfo) out += LinkInfo(path);
    if (flags & kHasName) PutCountedString(&out, description);
    if (flags & kHasArguments) PutCountedString(&out, arguments);
    Put32(&out, 0);  // terminal block
    return out;
  }
};

HRESULT LinkInterface::QueryInterface(REFIID iid, void **out) { return object->QueryInterface(iid, out); }
ULONG LinkInterface::AddRef() { return object->AddRef("IShellLinkW::AddRef"); }
ULONG LinkInterface::Release() { return object->Release("IShellLinkW::Release"); }

HRESULT LinkInterface::SetDescription(LPCWSTR name) {
  FAULT_GATE("IShellLinkW::SetDescription", FaultResult(fault_error));
  if (!name) return E_INVALIDARG;
  object->description = name;
  return S_OK;
}

HRESULT LinkInterface::SetArguments(LPCWSTR arguments) {
  FAULT_GATE("IShellLinkW::SetArguments", FaultResult(fault_error));
  if (!arguments) return E_INVALIDARG;
  object->arguments = arguments;
  return S_OK;
}

// The path is kept in full, read against the current directory; the target
// need not exist, but when it does its attributes, times and size go into the
// link as Windows records them.
HRESULT LinkInterface::SetPath(LPCWSTR file) {
  FAULT_GATE("IShellLinkW::SetPath", FaultResult(fault_error));
  if (!file) return E_INVALIDARG;
  object->target = TargetFacts();
  if (*file == 0) {
    object->path.clear();
    return S_OK;
  }
  std::wstring full = FullPathName(file);
  if (full.empty()) return E_INVALIDARG;
  object->path = full;
  std::string hostPath;
  struct stat st;
  if (MapPath(full, &hostPath) && stat(hostPath.c_str(), &st) == 0) {
    object->target.attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    object->target.creation = FileTime(st.st_mtim);
    object->target.access = FileTime(st.st_atim);
    object->target.write = FileTime(st.st_mtim);
    object->target.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint32_t>(st.st_size);
  }
  return S_OK;
}

HRESULT PersistInterface::QueryInterface(REFIID iid, void **out) { return object->QueryInterface(iid, out); }
ULONG PersistInterface::AddRef() { return object->AddRef("IPersistFile::AddRef"); }
ULONG PersistInterface::Release() { return object->Release("IPersistFile::Release"); }

// Written as Windows writes it: into the file at that name, made anew or
// emptied, so a second name of that file (a hard link) gets the link too, and
// a symbolic link there is written through. A missing folder or a folder in
// the link's place fails as on Windows.
HRESULT PersistInterface::Save(LPCOLESTR fileName, BOOL remember) {
  FAULT_GATE("IPersistFile::Save", FaultResult(fault_error));
  std::wstring name = fileName ? fileName : object->currentFile;
  if (name.empty()) return E_INVALIDARG;
  std::string hostPath;
  DWORD error = 0;
  // A shortcut is written like any file: inside the sandbox only.
  if (!MapPathForWrite(name, &hostPath, &error)) return HRESULT_FROM_WIN32(error);
  struct stat st;
  if (stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  size_t slash = hostPath.find_last_of('/');
  if (slash != std::string::npos && slash > 0 &&
      (stat(hostPath.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  // What a symbolic link there leads to must lie inside the sandbox too.
  char real[PATH_MAX];
  if (lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      (!realpath(hostPath.c_str(), real) || !MayWrite(real)))
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return HRESULT_FROM_WIN32(Win32ErrorOf(errno));
  bool written = WriteAll(fd, object->FileContent());
  if (close(fd) != 0) written = false;
  if (!written) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  if (remember) object->currentFile = FullPathName(name);
  return S_OK;
}

}  // namespace

HRESULT CreateShellLink(const GUID &iid, void **object) {
  auto *created = new ShellLink();
  // The query takes the first reference; when it fails the object goes.
  HRESULT result = created->Query(iid, object);
  if (FAILED(result)) delete created;
  return result;
}

int LiveComObjects() { return liveObjects; }

}  // namespace host
