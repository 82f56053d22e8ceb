// The registry file loader and the journal's changes: any text either is
// refused with a line number or loads into a registry that saves to a file
// which loads back to itself. What follows a line "; changes" is applied to
// the loaded registry as journal fragments (keys and values set and deleted).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string changes;
  size_t split = text.find("\n; changes\n");
  if (split != std::string::npos) {
    changes = text.substr(split + 11);
    text.resize(split + 1);
  }
  std::string error, saved, savedAgain;
  bool parsed = split == std::string::npos ? host::ParseRegistryText(text, &error, &saved)
                                           : host::ApplyRegistryChanges(text, changes, &error, &saved);
  if (!parsed) {
    if (error.compare(0, 5, "line ") != 0) abort();
    return 0;
  }
  if (!host::ParseRegistryText(saved, &error, &savedAgain)) abort();
  if (savedAgain != saved) abort();
  return 0;
}
