// The registry file loader: any text either is refused with a line number or
// loads into a registry that saves to a file which loads back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string error, saved, savedAgain;
  if (!host::ParseRegistryText(text, &error, &saved)) {
    if (error.compare(0, 5, "line ") != 0) abort();
    return 0;
  }
  if (!host::ParseRegistryText(saved, &error, &savedAgain)) abort();
  if (savedAgain != saved) abort();
  return 0;
}
