// Fuzz target of the EXI codec's lowest layer, as a location server's datagram
// reaches it: the bytes go into the header decoder; after an accepted header
// the body's string tables are opened with the options it gave, and the bytes
// that follow go into each datatype decoder in turn (Unsigned Integer,
// Integer, n-bit, Boolean, enumeration, Binary, Decimal, Float, Date-Time, a
// QName, and a string value of one of three qnames), round after round until
// the input is used up or a decoder refuses. After a refused header the same
// decoders run from the input's first bit. The bytes are held in a buffer of
// exactly the input's length, so a read past it is caught; every decoder must
// also leave its reader inside the input. No stop is allowed.
#include <string>
#include <vector>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/protocol/exi/exi_header.h"
#include "location/protocol/exi/exi_strings.h"
#include "location/protocol/exi/exi_types.h"

namespace {

void CheckInside(const ExiBitReader& r, const char* what) {
  if (r.bit > r.length * 8u) fz::Finding("exi_header", what, "reader past the input's end");
}

// Which path a value read takes: the Unsigned Integer in front of it.
const char* ValuePath(const ExiBitReader& r) {
  ExiBitReader peek = r;
  uint64_t code = 0;
  if (exi_ReadUInt(&peek, &code) != EXI_OK) return nullptr;
  return code == 0 ? "strings: value local hit" : code == 1 ? "strings: value global hit" : "strings: value miss";
}

void RunDecoders(ExiBitReader* r, ExiStrings* strings) {
  static const char* const kQNames[] = {"request-id", "application", "recipient-addr"};
  uint32_t round = 0;
  while (exi_ReaderBitsLeft(r) > 0) {
    uint64_t u = 0;
    int64_t i = 0;
    bool b = false;
    uint32_t index = 0, length = 0;
    uint8_t bytes[EXI_MAX_BINARY_BYTES];
    ExiDecimal d{};
    ExiFloat f{};
    ExiDateTime t{};
    ExiQName q{};
    char text[EXI_MAX_STRING_CHARS * 4 + 1];
    if (exi_ReadUInt(r, &u) != EXI_OK) break;
    if (exi_ReadInt(r, &i) != EXI_OK) break;
    if (exi_ReadNBit(r, 0, 100, &i) != EXI_OK) break;
    if (exi_ReadBool(r, &b) != EXI_OK) break;
    if (exi_ReadEnum(r, 7, &index) != EXI_OK) break;
    if (exi_ReadBinary(r, bytes, &length) != EXI_OK) break;
    CheckInside(*r, "binary");
    if (exi_ReadDecimal(r, &d) != EXI_OK) break;
    if (exi_ReadFloat(r, &f) != EXI_OK) break;
    if (exi_ReadDateTime(r, &t) != EXI_OK) break;
    const uint32_t uris = exi_StringsUriCount(strings);
    if (exi_ReadQName(strings, r, &q) != EXI_OK) break;
    if (exi_StringsUriCount(strings) > uris) fz::Reach("strings: uri miss");
    ExiQName value_name{};
    (void)exi_StringsFind(strings, "", kQNames[round++ % 3], &value_name);
    const char* path = ValuePath(*r);
    if (exi_ReadValue(strings, r, value_name, text, sizeof(text), &length) != EXI_OK) break;
    if (path != nullptr) fz::Reach(path);
    CheckInside(*r, "value");
  }
  CheckInside(*r, "decoders");
}

void RunInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + (size > EXI_STREAM_BYTES ? EXI_STREAM_BYTES : size));
  ExiBitReader r{};
  exi_ReaderInit(&r, input.data(), static_cast<uint32_t>(input.size()));
  ExiHeaderOptions options{};
  const ExiResult header = exi_ReadHeader(&r, &options);
  CheckInside(r, "header");
  ExiStringsConfig config{EXI_NAMES_LOCATION, EXI_UNBOUNDED_OPTION, EXI_UNBOUNDED_OPTION};
  if (header == EXI_OK) {
    fz::Reach("options: accepted");
    config.value_max_length = options.value_max_length;
    config.value_capacity = options.value_capacity;
  } else {
    fz::Reach(header == EXI_REFUSED_OPTION ? "options: refused" : "header: refused");
    exi_ReaderInit(&r, input.data(), static_cast<uint32_t>(input.size()));
  }
  ExiStrings strings{};
  exi_StringsOpen(&strings, config);
  RunDecoders(&r, &strings);
  exi_StringsClose(&strings);
}

}  // namespace

int kr_FuzzExiHeader(const uint8_t* data, size_t size) {
  fz::RunOnCopy("exi_header", fz::kPoweredUp, RunInput, data, size);
  return 0;
}
