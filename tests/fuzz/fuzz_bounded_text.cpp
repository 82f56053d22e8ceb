// CopyToPath and AppendToPath against a plain model of what they promise.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  // The first byte sets the capacity, 0 to 39; capacity 0 leaves no room for a terminator, so
  // Append is expected to refuse.
  DWORD capacity = data[0] % 40;  // 0 to 39
  // The second byte picks a split from 0 to restSize: the first split bytes fill the buffer and
  // the rest become the text. For example, size 10 gives restSize 8 and split data[1] % 9.
  size_t split = data[1] % (size - 2 + 1);
  const uint8_t *rest = data + 2;
  size_t restSize = size - 2;
  // The buffer: capacity characters, maybe without a terminator.
  std::vector<WCHAR> buffer(capacity + 1, L'#');
  // A byte divisible by 4 writes a terminator, so the buffer may end early or hold no terminator
  // within capacity. The slot at capacity stays '#'.
  for (DWORD i = 0; i < capacity && i < split; ++i) buffer[i] = rest[i] % 4 == 0 ? 0 : L'a' + rest[i] % 26;
  std::wstring text;
  // Zero bytes become 'z', so the text holds no NUL and its size matches what c_str() passes.
  for (size_t i = split; i < restSize; ++i) text += static_cast<wchar_t>(rest[i] ? rest[i] : 'z');
  std::vector<WCHAR> before = buffer;

  // Append: the model.
  size_t end = 0;
  while (end < capacity && buffer[end] != 0) ++end;
  HRESULT result = AppendToPath(buffer.data(), capacity, text.c_str());
  // With no terminator within capacity, the model expects a refusal and an untouched buffer.
  if (end == capacity) {
    if (result != STRSAFE_E_INVALID_PARAMETER || buffer != before) abort();
  } else {
    // One slot stays for the terminator. With capacity 10, end 4 and a 7-character text: room 5,
    // taken 5, result insufficient buffer.
    size_t room = capacity - 1 - end;
    size_t taken = text.size() < room ? text.size() : room;
    std::wstring want = std::wstring(before.data(), end) + text.substr(0, taken);
    if (std::wstring(buffer.data()) != want) abort();
    if (result != (taken == text.size() ? STRSAFE_OK : STRSAFE_E_INSUFFICIENT_BUFFER)) abort();
    // Everything after the new terminator, up to the sentinel at capacity, must be as before.
    for (size_t i = end + taken + 1; i <= capacity; ++i)
      if (buffer[i] != before[i]) abort();
  }

  // Copy: at most capacity - 1 characters, always terminated, nothing beyond touched.
  if (capacity > 0) {
    std::vector<WCHAR> copy(capacity + 1, L'#');
    CopyToPath(copy.data(), capacity, text.c_str());
    // Capacity 1 copies no characters, only the terminator.
    size_t taken = text.size() < capacity - 1 ? text.size() : capacity - 1;
    if (std::wstring(copy.data()) != text.substr(0, taken)) abort();
    for (size_t i = taken + 1; i <= capacity; ++i)
      if (copy[i] != L'#') abort();
  }
  return 0;
}
