#include "ui/framework/format_text.h"

#include <cstdio>
#include <cstring>

namespace {

// A conversion as read from the format: everything between '%' and its
// letter, with width and precision already cut to the output size.
struct Conversion {
  char flags[6];  // at most one of each of "-+ #0", terminated
  uint32_t width;
  bool hasPrecision;
  uint32_t precision;
  uint32_t lengthL;  // count of 'l'
  char letter;       // 0 when the format ended inside the conversion
  uint32_t end;      // index just past the conversion in the format
};

constexpr char kFlags[] = "-+ #0";
constexpr uint32_t kMaxL = 2;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number, saturating at cap (so a huge width cannot wrap).
uint32_t ReadNumber(const char* format, uint32_t* i, uint32_t cap) {
  uint64_t n = 0;
  while (IsDigit(format[*i])) {
    n = n * 10 + static_cast<uint64_t>(format[*i] - '0');
    if (n > cap) n = cap;
    (*i)++;
  }
  return static_cast<uint32_t>(n);
}

Conversion Parse(const char* format, uint32_t start, uint32_t cap) {
  Conversion c{};
  uint32_t i = start + 1;
  uint32_t nflags = 0;
  while (format[i] != '\0' && strchr(kFlags, format[i]) != nullptr) {
    if (strchr(c.flags, format[i]) == nullptr && nflags < sizeof c.flags - 1) c.flags[nflags++] = format[i];
    i++;
  }
  c.width = ReadNumber(format, &i, cap);
  if (format[i] == '.') {
    i++;
    c.hasPrecision = true;
    c.precision = ReadNumber(format, &i, cap);
  }
  while (format[i] == 'l') {
    c.lengthL++;
    i++;
  }
  c.letter = format[i];
  c.end = format[i] == '\0' ? i : i + 1;
  return c;
}

bool IsIntegerLetter(char c) { return c != '\0' && strchr("diuxX", c) != nullptr; }

bool Fits(const Conversion& c, const UiFormatArg& arg) {
  if (c.lengthL > kMaxL) return false;
  if (c.letter == 's') return arg.kind == UiFormatArg::Kind::Text && c.lengthL == 0;
  return IsIntegerLetter(c.letter) && arg.kind != UiFormatArg::Kind::Text;
}

class Writer {
 public:
  Writer(char* out, uint32_t size) : out_(out), size_(size) {}
  bool Full() const { return at_ + 1 >= size_; }
  void Put(char ch) {
    if (!Full()) out_[at_++] = ch;
  }
  void PutRun(const char* s, uint32_t n) {
    for (uint32_t k = 0; k < n; k++) Put(s[k]);
  }
  void Pad(uint32_t n) {
    for (uint32_t k = 0; k < n && !Full(); k++) Put(' ');
  }
  // snprintf into the room left; the result is cut to that room.
  template <typename T>
  void Print(const char* conv, T value) {
    if (Full()) return;
    const uint32_t room = size_ - at_;
    const int n = snprintf(out_ + at_, room, conv, value);
    if (n > 0) at_ += static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room - 1;
  }
  uint32_t Finish() {
    if (size_ != 0) out_[at_] = '\0';
    return at_;
  }

 private:
  char* out_;
  uint32_t size_;
  uint32_t at_ = 0;
};

void PutText(Writer* w, const Conversion& c, const char* text) {
  if (text == nullptr) text = "";
  const uint32_t len = static_cast<uint32_t>(c.hasPrecision ? strnlen(text, c.precision) : strlen(text));
  const uint32_t pad = c.width > len ? c.width - len : 0;
  const bool left = strchr(c.flags, '-') != nullptr;
  if (!left) w->Pad(pad);
  w->PutRun(text, len);
  if (left) w->Pad(pad);
}

void PutInteger(Writer* w, const Conversion& c, const UiFormatArg& arg) {
  // The conversion is rebuilt from checked parts only: flags, bounded numbers and
  // a fixed length and letter, so the printf call sees one known argument.
  char conv[40];
  const bool is_signed_letter = c.letter == 'd' || c.letter == 'i';
  uint64_t bits = static_cast<uint64_t>(arg.value);
  if (arg.bits == 32) bits &= 0xFFFFFFFFu;
  const bool negative = arg.kind == UiFormatArg::Kind::Signed && arg.value < 0;
  char letter = c.letter;
  // A value printf would read with another sign is printed for what it is:
  // an unsigned value above the signed range keeps its digits under %d, a
  // negative value under %u/%x shows its bits in its own width.
  if (is_signed_letter && !negative && arg.kind == UiFormatArg::Kind::Unsigned) letter = 'u';
  // '#' is defined for x and X only.
  char flags[sizeof c.flags];
  uint32_t nf = 0;
  for (const char* f = c.flags; *f != '\0'; f++) {
    if (*f != '#' || letter == 'x' || letter == 'X') flags[nf++] = *f;
  }
  flags[nf] = '\0';
  if (c.hasPrecision) {
    snprintf(conv, sizeof conv, "%%%s%u.%ull%c", flags, static_cast<unsigned>(c.width),
             static_cast<unsigned>(c.precision), letter);
  } else {
    snprintf(conv, sizeof conv, "%%%s%ull%c", flags, static_cast<unsigned>(c.width), letter);
  }
  if (letter == 'd' || letter == 'i') {
    w->Print(conv, static_cast<long long>(arg.value));
  } else {
    w->Print(conv, static_cast<unsigned long long>(bits));
  }
}

}  // namespace

uint32_t ui_FormatText(char* out, uint32_t size, const char* format, const UiFormatArg* args, uint32_t count) {
  if (out == nullptr || size == 0) return 0;
  Writer w(out, size);
  if (format == nullptr) return w.Finish();
  uint32_t next = 0;
  uint32_t i = 0;
  while (format[i] != '\0' && !w.Full()) {
    if (format[i] != '%') {
      w.Put(format[i++]);
      continue;
    }
    if (format[i + 1] == '%') {
      w.Put('%');
      i += 2;
      continue;
    }
    const Conversion c = Parse(format, i, size);
    if (next < count && Fits(c, args[next])) {
      if (c.letter == 's') {
        PutText(&w, c, args[next].text);
      } else {
        PutInteger(&w, c, args[next]);
      }
      next++;
    } else {
      w.PutRun(format + i, c.end - i);
    }
    i = c.end;
  }
  return w.Finish();
}

uint32_t ui_FormatText(char* out, uint32_t size, const char* format, std::initializer_list<UiFormatArg> args) {
  return ui_FormatText(out, size, format, args.begin(), static_cast<uint32_t>(args.size()));
}

uint32_t ui_FormatIdentifier(uint32_t, uint16_t, uint32_t address, uint32_t, uint32_t max_chars, char* out) {
  if (out == nullptr) return 0;
  char digits[11];  // 4294967295 and its end
  (void)std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(address));
  uint32_t n = 0;
  while (digits[n] != '\0' && n < max_chars) {
    out[n] = digits[n];
    n++;
  }
  out[n] = '\0';
  return n;
}
