// kr5100-exixml: between XML text and the location protocol's EXI datagrams,
// through the same bridge the radio runs.
//   kr5100-exixml decode [--hex] [FILE|-]   EXI bytes -> the XML document
//   kr5100-exixml encode [--hex] [FILE|-]   XML text  -> the EXI bytes
// --hex reads (decode) or writes (encode) the bytes as hex digits; blanks
// between the digits are ignored. A refused stream or document prints
// "kr5100-exixml: <reason> at bit <offset>" and exits 1; a header option the
// codec does not take prints "header option refused (<option>)" as reason,
// an xsi:type value "not implemented (xsi:type)".
#include <libxml/parser.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "location/protocol/exi/exi_header.h"
#include "location/protocol/exi_bridge.h"
#include "platform/hal/hal.h"

namespace {

HalLogRecord g_refusal{};
bool g_refused = false;
const char* g_option = nullptr;  // the header option a refusal named
uint32_t g_option_bit = 0;
bool g_qname = false;  // the decode stopped on an xsi:type value

void KeepRefusal(const HalLogRecord& rec) {
  if (g_option == nullptr && exi_HeaderLogOption(rec.line) != nullptr) {
    g_option = exi_HeaderLogOption(rec.line);
    g_option_bit = rec.aux1;
  }
  if (rec.line == EXI_LOG_QNAME) g_qname = true;
  if (rec.line == EXI_LOG_DECODE || rec.line == EXI_LOG_ENCODE) {
    if (!g_refused) g_refusal = rec;
    g_refused = true;
  }
}

const char* Reason(uint32_t code) {
  switch (code) {
    case EXI_NOT_IMPLEMENTED:
      return "not implemented";
    case EXI_UNEXPECTED:
      return "unexpected event or value";
    case EXI_HANDLER_STOP:
      return "stopped";
    case EXI_BUFFER_FULL:
      return "longer than one datagram";
    case EXI_READ_PAST_END:
      return "stream ends early";
    case EXI_REFUSED_OPTION:
      return "header option refused";
    case EXI_BAD_HEADER:
      return "bad header";
    case EXI_TOO_LONG:
      return "too long";
    case EXI_TABLE_FULL:
      return "string table full";
    case EXI_BAD_VALUE:
      return "value outside its type";
    default:
      return "refused";
  }
}

int Usage() {
  std::fprintf(stderr, "usage: kr5100-exixml decode|encode [--hex] [FILE|-]\n");
  return 2;
}

bool ReadAll(const char* path, std::string* out) {
  FILE* f = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out->append(buf, n);
  if (f != stdin) std::fclose(f);
  return true;
}

bool FromHex(const std::string& text, std::vector<uint8_t>* out) {
  int high = -1;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      out->push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return high < 0;
}

int Decode(const std::string& input, bool hex) {
  std::vector<uint8_t> bytes;
  if (hex) {
    if (!FromHex(input, &bytes)) {
      std::fprintf(stderr, "kr5100-exixml: bad hex input\n");
      return 1;
    }
  } else {
    bytes.assign(input.begin(), input.end());
  }
  xmlDocPtr doc = exi_DecodeToXml(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (doc == nullptr) {
    if (g_option != nullptr) {
      std::fprintf(stderr, "kr5100-exixml: header option refused (%s) at bit %u\n", g_option, g_option_bit);
    } else if (g_qname) {
      std::fprintf(stderr, "kr5100-exixml: not implemented (xsi:type) at bit %u\n", g_refusal.aux1);
    } else {
      std::fprintf(stderr, "kr5100-exixml: %s at bit %u\n", Reason(g_refusal.aux2 & 0xFF), g_refusal.aux1);
    }
    return 1;
  }
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemory(doc, &text, &size, 1);
  std::fwrite(text, 1, static_cast<size_t>(size), stdout);
  xmlFree(text);
  xmlFreeDoc(doc);
  return 0;
}

int Encode(const std::string& input, bool hex) {
  xmlDocPtr doc = xmlReadMemory(input.data(), static_cast<int>(input.size()), "input.xml", nullptr,
                                XML_PARSE_NOBLANKS | XML_PARSE_NONET);
  if (doc == nullptr) {
    std::fprintf(stderr, "kr5100-exixml: not an XML document\n");
    return 1;
  }
  uint8_t out[EXI_STREAM_BYTES];
  const int32_t n = exi_EncodeFromXml(doc, out);
  xmlFreeDoc(doc);
  if (n <= 0) {
    std::fprintf(stderr, "kr5100-exixml: %s at bit %u\n", Reason(g_refusal.aux1), g_refusal.aux2);
    return 1;
  }
  if (hex) {
    for (int32_t k = 0; k < n; k++) std::printf("%02X%s", out[k], k + 1 < n ? " " : "\n");
  } else {
    std::fwrite(out, 1, static_cast<size_t>(n), stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  bool hex = false;
  const char* path = "-";
  for (int k = 2; k < argc; k++) {
    if (std::strcmp(argv[k], "--hex") == 0) {
      hex = true;
    } else if (path[0] == '-' && path[1] == '\0') {
      path = argv[k];
    } else {
      return Usage();
    }
  }
  if (command != "decode" && command != "encode") return Usage();
  std::string input;
  if (!ReadAll(path, &input)) {
    std::fprintf(stderr, "kr5100-exixml: cannot read %s\n", path);
    return 1;
  }
  sys_HeapInit();
  hal_SetLogSink(KeepRefusal);
  exi_BridgeStart();
  const int rc = command == "decode" ? Decode(input, hex) : Encode(input, hex);
  exi_BridgeStop();
  return rc;
}
