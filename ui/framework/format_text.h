// Safe text formatting for formats that come from outside the code.
//
// Screen texts are codeplug data, and several screens use one as a printf
// format. Handing such a text to printf would let a bad codeplug read
// arguments that were never passed or write memory through %n. ui_FormatText
// takes the arguments with their types and substitutes a conversion only
// when its letter fits the next argument:
// - %s takes a text argument (flag '-', width and precision);
// - %d %i %u %x %X take an integer argument, with the flags "-+ #0", width,
//   precision and up to two 'l' (the argument's own type decides its width:
//   -1 of a 32-bit argument prints as ffffffff under %x);
// - %% is one percent sign.
// Every other conversion (%n, %p, %c, %*d, %hd, a %d whose next argument is
// a text, a conversion with no argument left) is copied to the output as it
// is written, and the argument stays the next one. Width and precision are
// cut to the output size, so no field can be larger than the buffer.
//
// The output is always terminated within size (nothing is written when
// size is 0); the result is the length written. Text arguments are borrowed
// for the call; a null text reads as empty.
//
// Formats written in the code itself keep snprintf.
//
// Any task.
#pragma once

#include <cstdint>
#include <initializer_list>

struct UiFormatArg {
  enum class Kind : uint8_t { Text, Signed, Unsigned };
  Kind kind;
  uint8_t bits;  // 32 or 64: the width of an integer argument
  const char* text;
  int64_t value;  // Signed; Unsigned keeps its bits here

  UiFormatArg(const char* t) : kind(Kind::Text), bits(0), text(t), value(0) {}
  UiFormatArg(int32_t v) : kind(Kind::Signed), bits(32), text(nullptr), value(v) {}
  UiFormatArg(uint32_t v) : kind(Kind::Unsigned), bits(32), text(nullptr), value(v) {}
  UiFormatArg(int64_t v) : kind(Kind::Signed), bits(64), text(nullptr), value(v) {}
  UiFormatArg(uint64_t v) : kind(Kind::Unsigned), bits(64), text(nullptr), value(static_cast<int64_t>(v)) {}
};

uint32_t ui_FormatText(char* out, uint32_t size, const char* format, const UiFormatArg* args, uint32_t count);
uint32_t ui_FormatText(char* out, uint32_t size, const char* format, std::initializer_list<UiFormatArg> args);

// The source address of a received frame as the screens show a unit: its
// number in decimal, cut to max_chars characters, into out (max_chars + 1
// bytes, always terminated); the count. The format flag, code entry and
// address type name no other form the radio keeps.
uint32_t ui_FormatIdentifier(uint32_t format_flag, uint16_t code_entry, uint32_t address, uint32_t address_type,
                             uint32_t max_chars, char* out);
