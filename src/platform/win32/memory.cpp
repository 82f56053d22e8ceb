// What the compiler calls on its own, even in code that calls no C library
// function: structure copies and zero-filled buffers become memcpy and memset
// calls, comparisons of whole blocks memcmp. The stack probe that 64-bit
// functions with more than a page (4 KB) of locals call first comes from
// libgcc; the 32-bit program commits its whole stack and probes nothing.
// Built freestanding, so these bodies are not themselves turned into calls.
#include <stddef.h>

extern "C" {

// Windows keeps the direction flag clear between calls, so the string
// instructions run forwards unless a function sets it.
void *memset(void *destination, int value, size_t count) {
  void *d = destination;
  __asm__ volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return destination;
}

void *memcpy(void *destination, const void *source, size_t count) {
  void *d = destination;
  __asm__ volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

// Overlapping blocks: a copy to a higher address runs backwards, from the last
// byte, so that no byte is overwritten before it has been read.
void *memmove(void *destination, const void *source, size_t count) {
  char *d = (char *)destination;
  const char *s = (const char *)source;
  if (d <= s || d >= s + count) return memcpy(destination, source, count);
  d += count - 1;
  s += count - 1;
  __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return destination;
}

int memcmp(const void *first, const void *second, size_t count) {
  const unsigned char *a = (const unsigned char *)first;
  const unsigned char *b = (const unsigned char *)second;
  for (; count != 0; --count, ++a, ++b)
    if (*a != *b) return *a - *b;
  return 0;
}

}  // extern "C"
