// Text conversions of the host backend. Inside the program text is wchar_t
// (32-bit on Linux); Windows keeps registry and link text as UTF-16LE, and the
// sandbox's files and registry file are UTF-8. Lone surrogates survive every
// round trip so no stored byte is lost.
#include <clocale>
#include <cwctype>
#include <locale.h>

#include "platform/host/internal.h"

namespace host {

void AppendUtf8(std::string *out, const std::wstring &text) { AppendUtf8(out, text.data(), text.size()); }

void AppendUtf8(std::string *out, const wchar_t *text, size_t length) {
  const wchar_t *end = text + length;
  size_t bytes = 0;
  for (const wchar_t *q = text; q != end; ++q) {
    wchar_t wc = *q;
    uint32_t c = static_cast<uint32_t>(wc);  // NOLINT(bugprone-signed-char-misuse): wchar_t holds code points
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  size_t at = out->size();
  out->resize(at + bytes);
  char *p = &(*out)[at];
  for (const wchar_t *q = text; q != end; ++q) {
    wchar_t wc = *q;
    uint32_t c = static_cast<uint32_t>(wc);  // NOLINT(bugprone-signed-char-misuse): wchar_t holds code points
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

std::string ToUtf8(const std::wstring &text) {
  std::string out;
  AppendUtf8(&out, text);
  return out;
}

namespace {

// The character a UTF-8 sequence at `text` begins with, and the bytes it
// takes; 0 when the bytes there are no UTF-8.
size_t DecodeOne(const char *text, size_t left, uint32_t *character) {
  unsigned char b = static_cast<unsigned char>(text[0]);
  uint32_t c;
  size_t extra;
  if (b < 0x80) {
    c = b;
    extra = 0;
  } else if ((b & 0xE0) == 0xC0) {
    c = b & 0x1F;
    extra = 1;
  } else if ((b & 0xF0) == 0xE0) {
    c = b & 0x0F;
    extra = 2;
  } else if ((b & 0xF8) == 0xF0) {
    c = b & 0x07;
    extra = 3;
  } else {
    return 0;
  }
  if (extra >= left) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    unsigned char n = static_cast<unsigned char>(text[k]);
    if ((n & 0xC0) != 0x80) return 0;
    c = (c << 6) | (n & 0x3F);
  }
  static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMinimum[extra] || c > 0x10FFFF) return 0;
  *character = c;
  return extra + 1;
}

}  // namespace

bool DecodeUtf8(const std::string &text, std::wstring *out) {
  out->clear();
  size_t i = 0;
  while (i < text.size()) {
    uint32_t c;
    size_t taken = DecodeOne(text.data() + i, text.size() - i, &c);
    if (taken == 0) return false;
    out->push_back(static_cast<wchar_t>(c));
    i += taken;
  }
  return true;
}

bool AppendFoldedUtf8(std::string *out, std::string_view text) {
  // Most names are ASCII: folded byte for byte into room made once.
  size_t at = out->size();
  out->resize(at + text.size());
  char *p = &(*out)[at];
  size_t i = 0;
  for (; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) break;
    p[i] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
  }
  out->resize(at + i);
  while (i < text.size()) {
    uint32_t c;
    size_t taken = DecodeOne(text.data() + i, text.size() - i, &c);
    if (taken == 0) return false;
    wchar_t folded = FoldCase(static_cast<wchar_t>(c));
    AppendUtf8(out, &folded, 1);
    i += taken;
  }
  return true;
}

std::wstring FromUtf8(const std::string &text) {
  std::wstring out;
  if (DecodeUtf8(text, &out)) return out;
  // Not UTF-8: take the bytes as Latin-1 so nothing is dropped.
  out.clear();
  for (unsigned char b : text) out.push_back(static_cast<wchar_t>(b));
  return out;
}

std::vector<uint8_t> ToUtf16Le(const std::wstring &text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() * 2);
  auto unit = [&out](uint32_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);  // NOLINT(bugprone-signed-char-misuse): wchar_t holds code points
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      unit(0xD800 | (c >> 10));
      unit(0xDC00 | (c & 0x3FF));
    } else {
      unit(c & 0xFFFF);
    }
  }
  return out;
}

std::wstring FromUtf16Le(const uint8_t *bytes, size_t count) {
  std::wstring out;
  size_t units = count / 2;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      uint32_t v = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(u));
  }
  return out;
}

size_t Utf16Length(const std::wstring &text) {
  size_t n = 0;
  for (wchar_t wc : text) n += static_cast<uint32_t>(wc) >= 0x10000 ? 2 : 1;
  return n;
}

// Windows compares names by their upper-case form.
wchar_t FoldCase(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return utf8 ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), utf8)) : c;
}

std::wstring Folded(const std::wstring &text) {
  std::wstring out(text);
  for (auto &c : out) c = FoldCase(c);
  return out;
}

bool SameName(const std::wstring &a, const std::wstring &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace host
