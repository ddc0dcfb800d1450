#include "tools/otap_file/otap_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kr_otap_file {

namespace {

void Put(Bytes& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; i--) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool Hex(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty() || text.size() > 16) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 16);
  if (errno != 0 || *end != '\0' || text[0] == '-' || v > max) return false;
  *out = v;
  return true;
}

bool HexBytes(const std::string& text, Bytes* out) {
  if (text.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    uint64_t v = 0;
    if (!Hex(text.substr(i, 2), 0xFF, &v)) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

constexpr const char* kHelp =
    "usage: kr5100-otap COMMAND ...\n"
    "commands:\n"
    "  wrap --sufi <hex> --type <0..3> [--field <tag>:<hex>]... <payload> <out>\n"
    "      write an over-the-air file: the 18-byte header (header CRC-16/GSM,\n"
    "      payload CRC-32), the extension fields and the payload file's bytes\n"
    "  --help  this text\n";

int Bad(std::string* error, const std::string& reason) {
  *error = reason;
  return 2;
}

int WrapCommand(const std::vector<std::string>& args, std::string* error) {
  uint64_t sufi = 0;
  uint64_t type = 0;
  bool have_sufi = false;
  bool have_type = false;
  std::vector<Field> fields;
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--sufi") {
      if (!has_value || !Hex(args[++i], 0xFFFFFFFF, &sufi)) return Bad(error, "--sufi needs 1 to 8 hex digits");
      have_sufi = true;
    } else if (a == "--type") {
      if (!has_value || args[i + 1].size() != 1 || args[i + 1][0] < '0' || args[i + 1][0] > '3') {
        return Bad(error, "--type needs 0, 1, 2 or 3");
      }
      type = static_cast<uint64_t>(args[++i][0] - '0');
      have_type = true;
    } else if (a == "--field") {
      if (!has_value) return Bad(error, "--field needs <tag>:<hex>");
      const std::string& f = args[++i];
      const size_t colon = f.find(':');
      uint64_t tag = 0;
      Field field{};
      if (colon == std::string::npos || !Hex(f.substr(0, colon), 0xFE, &tag) ||
          !HexBytes(f.substr(colon + 1), &field.data) || field.data.size() > 255) {
        return Bad(error, "--field needs <tag 00..FE>:<0 to 255 bytes in hex>");
      }
      field.tag = static_cast<uint8_t>(tag);
      fields.push_back(field);
    } else if (!a.empty() && a[0] == '-') {
      return Bad(error, "unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (!have_sufi || !have_type) return Bad(error, "wrap needs --sufi and --type");
  if (files.size() != 2) return Bad(error, "wrap needs <payload> and <out>");
  std::ifstream in(files[0], std::ios::binary);
  if (!in) return Bad(error, "cannot read " + files[0]);
  const Bytes payload((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Bad(error, "cannot read " + files[0]);
  if (payload.size() > 0xFFFFFFFFu) return Bad(error, "payload longer than 4 GiB");
  const Bytes file = Wrap(static_cast<uint32_t>(sufi), static_cast<uint8_t>(type), fields, payload);
  std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) return Bad(error, "cannot write " + files[1]);
  return 0;
}

}  // namespace

uint16_t Crc16Gsm(const uint8_t* data, size_t n) {
  uint16_t reg = 0;
  for (size_t i = 0; i < n; i++) {
    reg = static_cast<uint16_t>(reg ^ data[i] << 8);
    for (int b = 0; b < 8; b++) reg = static_cast<uint16_t>((reg & 0x8000) != 0 ? (reg << 1) ^ 0x1021 : reg << 1);
  }
  return static_cast<uint16_t>(~reg);
}

uint32_t Crc32(const uint8_t* data, size_t n) {
  uLong crc = crc32(0, Z_NULL, 0);
  while (n > 0) {
    const uInt piece = n > 0x40000000 ? 0x40000000 : static_cast<uInt>(n);
    crc = crc32(crc, data, piece);
    data += piece;
    n -= piece;
  }
  return static_cast<uint32_t>(crc);
}

Bytes Wrap(uint32_t sufi, uint8_t type, const std::vector<Field>& fields, const Bytes& payload) {
  Bytes ext;
  for (const Field& f : fields) {
    ext.push_back(f.tag);
    ext.push_back(static_cast<uint8_t>(f.data.size()));
    ext.insert(ext.end(), f.data.begin(), f.data.end());
  }
  if (!fields.empty()) ext.push_back(0xFF);
  Bytes file{0};
  Put(file, sufi, 4);
  file.push_back(type);
  Put(file, static_cast<uint32_t>(payload.size()), 4);
  Put(file, Crc32(payload.data(), payload.size()), 4);
  Put(file, static_cast<uint32_t>(ext.size()), 2);
  Put(file, 0, 2);
  Bytes covered = file;
  covered.insert(covered.end(), ext.begin(), ext.end());
  const uint16_t crc = Crc16Gsm(covered.data(), covered.size());
  file[16] = static_cast<uint8_t>(crc >> 8);
  file[17] = static_cast<uint8_t>(crc);
  file.insert(file.end(), ext.begin(), ext.end());
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

int Run(const std::vector<std::string>& args, std::string* out, std::string* error) {
  if (args.empty()) return Bad(error, "no command (see --help)");
  if (args[0] == "--help") {
    *out = kHelp;
    return 0;
  }
  if (args[0] == "wrap") return WrapCommand(args, error);
  return Bad(error, "unknown command " + args[0]);
}

}  // namespace kr_otap_file
