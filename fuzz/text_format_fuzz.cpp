// Fuzz target: a codeplug text used as a format by the safe formatter.
// Byte 0 is the output size (0..255, the buffer exactly that large so a
// write past it is caught), byte 1 chooses the kind of each of the four
// arguments (bit set: a text, else an integer of its own width), the rest
// is the format. The result must be terminated within the size, its length
// must be the return value, and no argument may be read that was not
// passed (the sanitizers see that).
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "ui/framework/format_text.h"

namespace {

constexpr char kText[] = "<ARG>";
constexpr char kNumber[] = "-12345";

bool Contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

}  // namespace

int kr_FuzzTextFormat(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t outSize = data[0];
  const std::string format(reinterpret_cast<const char*>(data + 2), size - 2);
  const UiFormatArg numbers[4] = {int32_t{-12345}, uint32_t{0xFFFFFFFFu}, int64_t{INT64_MIN}, uint64_t{ULLONG_MAX}};
  std::vector<UiFormatArg> args;
  for (uint32_t i = 0; i < 4; i++) args.push_back((data[1] >> i & 1) != 0 ? UiFormatArg(kText) : numbers[i]);
  std::vector<char> out(outSize);
  const uint32_t n = ui_FormatText(out.data(), outSize, format.c_str(), args.data(), 4);
  if (outSize == 0) {
    if (n != 0) fz::Finding("text_format", "size 0", "wrote " + std::to_string(n));
    return 0;
  }
  if (n >= outSize || out[n] != '\0' || strlen(out.data()) != n) {
    fz::Finding("text_format", "result", "length " + std::to_string(n) + " of size " + std::to_string(outSize));
    return 0;
  }
  const std::string result(out.data(), n);
  const std::string fmt(format.c_str());
  if (Contains(result, kText) && !Contains(fmt, kText)) fz::Reach("format: text substituted");
  if (Contains(result, kNumber) && !Contains(fmt, kNumber)) fz::Reach("format: integer substituted");
  if (Contains(fmt, "%n") && Contains(result, "%n")) fz::Reach("format: %n copied");
  if (n + 1 == outSize && fmt.size() > n) fz::Reach("format: result cut");
  return 0;
}
