#include "tools/otap_file/otap_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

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
    "  image --target <0|1|2> --size <bytes> [--seed <n>] [--text <text>] <out>\n"
    "      write a target image with a valid boot information block whose\n"
    "      image text (1 to 31 printable ASCII characters, by default\n"
    "      QKR5100_1.00.00.0002) the radio shows as the image's version\n"
    "  wrap-copy --sufi <hex> --target <0|1|2> --base <hex> [--deflate] <image> <out>\n"
    "      write a software file that copies image (plain or one zlib stream)\n"
    "  bzdiff --sufi <hex> --target <0|1|2> --base <hex> <old> <new> <out>\n"
    "  bzdiff --sufi <hex> --target <0|1|2> --base <hex> --triples <file> <out>\n"
    "      write a software file holding a BZDIFF40 patch from old to new, or of\n"
    "      the triples and data of a triples file\n"
    "  manifest --sufi <hex> [--hw <name>:<min>:<max>:<id>]...\n"
    "           [--version <name>:<maj>.<min>.<patch>.<build>:<id>]...\n"
    "           [--file <sufi hex>[:<variant>,...]]... <out>\n"
    "      write a manifest (type 2): hardware and version checks, then the files\n"
    "  script --sufi <hex> <lines> <out>\n"
    "      write a database file (type 1): format byte 0 and the programming\n"
    "      lines of the text file <lines> (one command a line in hex, opcode\n"
    "      first; 'sum' appends the block checksum; '#' comments), each escaped\n"
    "      with DLE and ended by CR\n"
    "  --help  this text\n";

int Bad(std::string* error, const std::string& reason) {
  *error = reason;
  return 2;
}

bool ReadAll(const std::string& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteAll(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  return static_cast<bool>(out);
}

bool Number(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

bool Signed(const std::string& text, int64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

// Options of the software-file commands.
struct Options {
  uint64_t sufi = 0, target = 0, base = 0, size = 0, seed = 1;
  bool have_sufi = false, have_target = false, have_base = false, have_size = false, deflate = false;
  std::string triples;
  std::string text = kDefaultImageText;
  std::vector<std::string> files;
};

int ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error) {
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--sufi") {
      if (!has_value || !Hex(args[++i], 0xFFFFFFFF, &o->sufi)) return Bad(error, "--sufi needs 1 to 8 hex digits");
      o->have_sufi = true;
    } else if (a == "--target") {
      if (!has_value || !Number(args[++i], 2, &o->target)) return Bad(error, "--target needs 0, 1 or 2");
      o->have_target = true;
    } else if (a == "--base") {
      if (!has_value || !Hex(args[++i], 0xFFFFFFFF, &o->base)) return Bad(error, "--base needs 1 to 8 hex digits");
      o->have_base = true;
    } else if (a == "--size") {
      if (!has_value || !Number(args[++i], 0xFFFFFFFF, &o->size)) return Bad(error, "--size needs a byte count");
      o->have_size = true;
    } else if (a == "--seed") {
      if (!has_value || !Number(args[++i], 0xFFFFFFFF, &o->seed)) return Bad(error, "--seed needs a number");
    } else if (a == "--deflate") {
      o->deflate = true;
    } else if (a == "--text") {
      if (!has_value) return Bad(error, "--text needs a text");
      o->text = args[++i];
    } else if (a == "--triples") {
      if (!has_value) return Bad(error, "--triples needs a file");
      o->triples = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Bad(error, "unknown option " + a);
    } else {
      o->files.push_back(a);
    }
  }
  return 0;
}

int ImageCommand(const std::vector<std::string>& args, std::string* error) {
  Options o;
  if (const int r = ParseOptions(args, &o, error); r != 0) return r;
  if (!o.have_target || !o.have_size) return Bad(error, "image needs --target and --size");
  if (o.files.size() != 1) return Bad(error, "image needs <out>");
  if (!ImageTextValid(o.text)) return Bad(error, "--text needs 1 to 31 printable ASCII characters");
  const Bytes image = TargetImage(static_cast<uint8_t>(o.target), static_cast<uint32_t>(o.size),
                                  static_cast<uint32_t>(o.seed), o.text);
  if (image.empty()) return Bad(error, "--size too small for the boot information block");
  if (!WriteAll(o.files[0], image)) return Bad(error, "cannot write " + o.files[0]);
  return 0;
}

int SoftwareFile(const Options& o, uint8_t method, const Bytes& data, std::string* error) {
  Bytes payload = MethodRecord(method, static_cast<uint8_t>(o.target), static_cast<uint32_t>(o.base));
  payload.insert(payload.end(), data.begin(), data.end());
  if (!WriteAll(o.files.back(), Wrap(static_cast<uint32_t>(o.sufi), 0, {}, payload))) {
    return Bad(error, "cannot write " + o.files.back());
  }
  return 0;
}

int WrapCopyCommand(const std::vector<std::string>& args, std::string* error) {
  Options o;
  if (const int r = ParseOptions(args, &o, error); r != 0) return r;
  if (!o.have_sufi || !o.have_target || !o.have_base) return Bad(error, "wrap-copy needs --sufi, --target and --base");
  if (o.files.size() != 2) return Bad(error, "wrap-copy needs <image> and <out>");
  Bytes image;
  if (!ReadAll(o.files[0], &image)) return Bad(error, "cannot read " + o.files[0]);
  return SoftwareFile(o, o.deflate ? 1 : 0, o.deflate ? Deflate(image) : image, error);
}

int BzdiffCommand(const std::vector<std::string>& args, std::string* error) {
  Options o;
  if (const int r = ParseOptions(args, &o, error); r != 0) return r;
  if (!o.have_sufi || !o.have_target || !o.have_base) return Bad(error, "bzdiff needs --sufi, --target and --base");
  if (!o.triples.empty()) {
    if (o.files.size() != 1) return Bad(error, "bzdiff --triples needs <out>");
    Bytes text;
    if (!ReadAll(o.triples, &text)) return Bad(error, "cannot read " + o.triples);
    PatchPlan plan;
    if (!ParseTriples(std::string(text.begin(), text.end()), &plan, error)) return 2;
    return SoftwareFile(o, 2, PatchFromPlan(plan), error);
  }
  if (o.files.size() != 3) return Bad(error, "bzdiff needs <old>, <new> and <out>");
  Bytes old_image;
  Bytes new_image;
  if (!ReadAll(o.files[0], &old_image)) return Bad(error, "cannot read " + o.files[0]);
  if (!ReadAll(o.files[1], &new_image)) return Bad(error, "cannot read " + o.files[1]);
  return SoftwareFile(o, 2, PatchBetween(old_image, new_image), error);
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

// Decimal number of at most max (no sign, no base prefix).
bool Decimal(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::stoull(text);
  return *out <= max;
}

// Splits text at its last n colons: n + 1 parts (the first may hold colons).
bool SplitLast(const std::string& text, size_t n, std::vector<std::string>* parts) {
  parts->assign(n + 1, std::string());
  size_t end = text.size();
  for (size_t i = n; i > 0; i--) {
    const size_t colon = text.rfind(':', end == 0 ? 0 : end - 1);
    if (colon == std::string::npos || end == 0) return false;
    (*parts)[i] = text.substr(colon + 1, end - colon - 1);
    end = colon;
  }
  (*parts)[0] = text.substr(0, end);
  return true;
}

int ManifestCommand(const std::vector<std::string>& args, std::string* error) {
  uint64_t sufi = 0;
  bool have_sufi = false;
  ManifestContents plan;
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    std::vector<std::string> p;
    uint64_t v[6] = {};
    if (a == "--sufi") {
      if (!has_value || !Hex(args[++i], 0xFFFFFFFF, &sufi)) return Bad(error, "--sufi needs 1 to 8 hex digits");
      have_sufi = true;
    } else if (a == "--hw") {
      if (!has_value || !SplitLast(args[++i], 3, &p) || !Decimal(p[1], 0xFFFFFFFF, &v[0]) ||
          !Decimal(p[2], 0xFFFFFFFF, &v[1]) || !Decimal(p[3], 0xFF, &v[2])) {
        return Bad(error, "--hw needs <name>:<min>:<max>:<id>");
      }
      plan.hardware.push_back({p[0], static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]),
                               static_cast<uint8_t>(v[2])});
    } else if (a == "--version") {
      std::vector<std::string> n;
      if (!has_value || !SplitLast(args[++i], 2, &p) || !Decimal(p[2], 0xFF, &v[4])) {
        return Bad(error, "--version needs <name>:<maj>.<min>.<patch>.<build>:<id>");
      }
      std::string text = p[1];
      for (char& c : text) c = c == '.' ? ':' : c;
      if (!SplitLast(text, 3, &n) || !Decimal(n[0], 0xFF, &v[0]) || !Decimal(n[1], 0xFF, &v[1]) ||
          !Decimal(n[2], 0xFF, &v[2]) || !Decimal(n[3], 0xFFFF, &v[3])) {
        return Bad(error, "--version needs <name>:<maj>.<min>.<patch>.<build>:<id>");
      }
      plan.versions.push_back({p[0], static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                               static_cast<uint8_t>(v[2]), static_cast<uint16_t>(v[3]), static_cast<uint8_t>(v[4])});
    } else if (a == "--file") {
      if (!has_value) return Bad(error, "--file needs <sufi hex>[:<variant>,...]");
      const std::string& f = args[++i];
      const size_t colon = f.find(':');
      ManifestFile file;
      bool ok = Hex(f.substr(0, colon), 0xFFFFFFFF, &v[0]);
      file.sufi = static_cast<uint32_t>(v[0]);
      for (size_t at = colon; ok && at != std::string::npos;) {
        const size_t comma = f.find(',', at + 1);
        ok = Decimal(f.substr(at + 1, comma == std::string::npos ? std::string::npos : comma - at - 1), 0xFF, &v[1]);
        file.variants.push_back(static_cast<uint8_t>(v[1]));
        at = comma;
      }
      if (!ok) return Bad(error, "--file needs <sufi hex>[:<variant>,...]");
      plan.files.push_back(file);
    } else if (!a.empty() && a[0] == '-') {
      return Bad(error, "unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (!have_sufi) return Bad(error, "manifest needs --sufi");
  if (files.size() != 1) return Bad(error, "manifest needs <out>");
  if (!WriteAll(files[0], Wrap(static_cast<uint32_t>(sufi), 2, {}, ManifestBody(plan)))) {
    return Bad(error, "cannot write " + files[0]);
  }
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

void EncodeNumber(int64_t v, uint8_t out[8]) {
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  for (int i = 0; i < 8; i++) {
    out[i] = static_cast<uint8_t>(magnitude);
    magnitude >>= 8;
  }
  out[7] = static_cast<uint8_t>((out[7] & 0x7F) | (v < 0 ? 0x80 : 0));
}

Bytes Deflate(const Bytes& data) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  Bytes out(n);
  if (compress2(out.data(), &n, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) return {};
  out.resize(n);
  return out;
}

namespace {

constexpr uint32_t kBlockBytes = 252;
constexpr uint32_t kImageTextAt = 10;  // after the magic and 2F 2A

void PutAt(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

uint32_t SumWords(const Bytes& b, size_t from, size_t to) {
  uint32_t sum = 0;
  for (size_t i = from; i + 4 <= to; i += 4) {
    sum += static_cast<uint32_t>(b[i]) << 24 | static_cast<uint32_t>(b[i + 1]) << 16 |
           static_cast<uint32_t>(b[i + 2]) << 8 | b[i + 3];
  }
  return sum;
}

void PutNumber(Bytes& b, int64_t v) {
  uint8_t n[8];
  EncodeNumber(v, n);
  b.insert(b.end(), n, n + 8);
}

}  // namespace

bool ImageTextValid(const std::string& text) {
  return !text.empty() && text.size() <= kImageTextMax &&
         std::none_of(text.begin(), text.end(), [](char ch) { return ch < 0x20 || ch > 0x7E; });
}

uint32_t ImageTableAddressAt(size_t length) {
  // The word after the one holding the text's terminating zero.
  return static_cast<uint32_t>((kImageTextAt + length) / 4 + 1) * 4;
}

Bytes TargetImage(uint8_t target, uint32_t size, uint32_t seed, const std::string& text) {
  const uint32_t link_bases[3] = {0, 0x580000, 0x360000};
  const uint32_t block_offsets[3] = {0x80000 - 256, 0, 0};
  if (target > 2 || !ImageTextValid(text)) return {};
  const uint32_t block = block_offsets[target];
  if (static_cast<uint64_t>(block) + kBlockBytes > size) return {};
  Bytes image(size);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : image) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  // Word-aligned pieces outside the block: before it and after it.
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  if (block >= 4) spans.push_back({0, block & ~3u});
  const uint32_t after = block + kBlockBytes;
  if (size - after >= 4) spans.push_back({after, after + ((size - after) & ~3u)});
  std::vector<std::pair<uint32_t, uint32_t>> segments;
  for (const auto& [from, to] : spans) {
    const uint32_t parts = spans.size() == 1 ? 5 : (from == 0 ? 3 : 2);
    const uint32_t words = (to - from) / 4;
    uint32_t start = from;
    for (uint32_t k = 0; k < parts; k++) {
      const uint32_t end = k + 1 == parts ? to : from + 4 * (words * (k + 1) / parts);
      if (end > start) segments.push_back({start, end});
      start = end;
    }
  }
  const uint8_t magic[10] = {0x2A, 0x2F, 0x69, 0x42, 0x62, 0x62, 0x45, 0x6C, 0x2F, 0x2A};
  std::fill(image.begin() + block, image.begin() + block + kBlockBytes, 0);
  std::copy(magic, magic + 10, image.begin() + block);
  std::copy(text.begin(), text.end(), image.begin() + block + kImageTextAt);
  const uint32_t table_at = ImageTableAddressAt(text.size());
  PutAt(image, block + table_at, link_bases[target] + block + table_at + 4);
  size_t at = block + table_at + 4;
  for (const auto& [from, to] : segments) {
    PutAt(image, at, (to - from) / 4);
    PutAt(image, at + 4, link_bases[target] + from);
    PutAt(image, at + 8, 0xFFFFFFFFu - SumWords(image, from, to));
    at += 12;
  }
  return image;
}

Bytes MethodRecord(uint8_t method, uint8_t target, uint32_t base) {
  Bytes b{0, method, target};
  Put(b, base, 4);
  return b;
}

Bytes PatchFromPlan(const PatchPlan& plan) {
  Bytes control;
  Bytes diff;
  Bytes extra;
  int64_t n = 0;
  for (const Triple& t : plan.triples) {
    PutNumber(control, t.x);
    PutNumber(control, t.y);
    PutNumber(control, t.z);
    diff.insert(diff.end(), t.diff.begin(), t.diff.end());
    extra.insert(extra.end(), t.extra.begin(), t.extra.end());
    n += t.x + t.y;
  }
  const Bytes c = Deflate(control);
  const Bytes d = Deflate(diff);
  const Bytes e = Deflate(extra);
  Bytes patch{'B', 'Z', 'D', 'I', 'F', 'F', '4', '0'};
  PutNumber(patch, plan.has_c ? plan.c : static_cast<int64_t>(c.size()));
  PutNumber(patch, plan.has_d ? plan.d : static_cast<int64_t>(d.size()));
  PutNumber(patch, plan.has_n ? plan.n : n);
  patch.insert(patch.end(), c.begin(), c.end());
  patch.insert(patch.end(), d.begin(), d.end());
  patch.insert(patch.end(), e.begin(), e.end());
  return patch;
}

Bytes PatchBetween(const Bytes& old_image, const Bytes& new_image) {
  constexpr size_t kRegion = 0x10000;
  PatchPlan plan;
  for (size_t p = 0; p < new_image.size(); p += kRegion) {
    const size_t length = std::min(kRegion, new_image.size() - p);
    const size_t x = p < old_image.size() ? std::min(length, old_image.size() - p) : 0;
    Triple t{static_cast<int64_t>(x), static_cast<int64_t>(length - x), static_cast<int64_t>(length - x), {}, {}};
    for (size_t i = 0; i < x; i++) t.diff.push_back(static_cast<uint8_t>(new_image[p + i] - old_image[p + i]));
    t.extra.assign(new_image.begin() + static_cast<std::ptrdiff_t>(p + x),
                   new_image.begin() + static_cast<std::ptrdiff_t>(p + length));
    plan.triples.push_back(std::move(t));
  }
  return PatchFromPlan(plan);
}

bool ParseTriples(const std::string& text, PatchPlan* plan, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    *error = "triples line " + std::to_string(number) + ": " + why;
    return false;
  };
  auto data = [](const std::string& word, int64_t length, Bytes* out) {
    if (word.empty() || word == "-") {
      if (length > 0 && length <= 0x100000) out->assign(static_cast<size_t>(length), 0);
      return true;
    }
    return HexBytes(word, out);
  };
  while (std::getline(lines, line)) {
    number++;
    std::istringstream words(line);
    std::string key;
    if (!(words >> key) || key[0] == '#') continue;
    if (key == "N" || key == "C" || key == "D") {
      std::string v;
      int64_t value = 0;
      if (!(words >> v) || !Signed(v, &value)) return fail("needs a number");
      (key == "N" ? plan->has_n : key == "C" ? plan->has_c : plan->has_d) = true;
      (key == "N" ? plan->n : key == "C" ? plan->c : plan->d) = value;
    } else if (key == "triple") {
      std::string xs, ys, zs, ds, es;
      Triple t{};
      if (!(words >> xs >> ys >> zs) || !Signed(xs, &t.x) || !Signed(ys, &t.y) || !Signed(zs, &t.z)) {
        return fail("needs x y z");
      }
      words >> ds >> es;
      if (!data(ds, t.x, &t.diff) || !data(es, t.y, &t.extra)) return fail("data is not hex");
      plan->triples.push_back(std::move(t));
    } else {
      return fail("unknown key " + key);
    }
  }
  return true;
}

Bytes ManifestBody(const ManifestContents& plan) {
  Bytes b{0};
  const size_t records = std::min<size_t>(plan.hardware.size() + plan.versions.size(), 255);
  b.push_back(static_cast<uint8_t>(records));
  auto text = [&b](const std::string& t) {
    const size_t n = std::min<size_t>(t.size(), 255);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), t.begin(), t.begin() + static_cast<long>(n));
  };
  size_t written = 0;
  for (const HardwareCheck& h : plan.hardware) {
    if (written++ == records) break;
    b.push_back(0);
    text(h.name);
    Put(b, h.minimum, 4);
    Put(b, h.maximum, 4);
    b.push_back(h.id);
  }
  for (const VersionCheck& v : plan.versions) {
    if (written++ >= records) break;
    b.push_back(1);
    text(v.name);
    b.insert(b.end(), {v.major, v.minor, v.patch});
    Put(b, v.build, 2);
    b.push_back(v.id);
  }
  const size_t files = std::min<size_t>(plan.files.size(), 255);
  b.push_back(static_cast<uint8_t>(files));
  for (size_t i = 0; i < files; i++) {
    const ManifestFile& f = plan.files[i];
    Put(b, f.sufi, 4);
    const size_t n = std::min<size_t>(f.variants.size(), 255);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), f.variants.begin(), f.variants.begin() + static_cast<long>(n));
  }
  return b;
}

Bytes ScriptPayload(const std::vector<Bytes>& lines) {
  Bytes b{0};
  for (const Bytes& line : lines) {
    for (const uint8_t x : line) {
      if (x == 0x0D || x == 0x10 || x == 0x5E) b.push_back(0x10);
      b.push_back(x);
    }
    b.push_back(0x0D);
  }
  return b;
}

bool ParseScriptLines(const std::string& text, std::vector<Bytes>* lines, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    number++;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string word;
    Bytes bytes;
    while (words >> word) {
      if (word == "sum") {
        uint8_t sum = 0;
        for (size_t i = 1; i < bytes.size(); i++) sum = static_cast<uint8_t>(sum + bytes[i]);
        bytes.push_back(static_cast<uint8_t>(-sum));
        continue;
      }
      Bytes more;
      if (!HexBytes(word, &more)) {
        *error = "script line " + std::to_string(number) + ": '" + word + "' is not hex bytes";
        return false;
      }
      bytes.insert(bytes.end(), more.begin(), more.end());
    }
    if (bytes.empty()) continue;
    if ((bytes[0] & 0x80) == 0) {
      *error = "script line " + std::to_string(number) + ": the first byte is not an opcode (bit 7)";
      return false;
    }
    lines->push_back(std::move(bytes));
  }
  return true;
}

int ScriptCommand(const std::vector<std::string>& args, std::string* error) {
  uint64_t sufi = 0;
  bool have_sufi = false;
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--sufi") {
      if (i + 1 >= args.size() || !Hex(args[++i], 0xFFFFFFFF, &sufi)) return Bad(error, "--sufi needs 1 to 8 hex digits");
      have_sufi = true;
    } else if (!a.empty() && a[0] == '-') {
      return Bad(error, "unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (!have_sufi) return Bad(error, "script needs --sufi");
  if (files.size() != 2) return Bad(error, "script needs <lines> <out>");
  Bytes text;
  if (!ReadAll(files[0], &text)) return Bad(error, "cannot read " + files[0]);
  std::vector<Bytes> lines;
  if (!ParseScriptLines(std::string(text.begin(), text.end()), &lines, error)) return 2;
  if (!WriteAll(files[1], Wrap(static_cast<uint32_t>(sufi), 1, {}, ScriptPayload(lines)))) {
    return Bad(error, "cannot write " + files[1]);
  }
  return 0;
}

int Run(const std::vector<std::string>& args, std::string* out, std::string* error) {
  if (args.empty()) return Bad(error, "no command (see --help)");
  if (args[0] == "--help") {
    *out = kHelp;
    return 0;
  }
  if (args[0] == "wrap") return WrapCommand(args, error);
  if (args[0] == "image") return ImageCommand(args, error);
  if (args[0] == "wrap-copy") return WrapCopyCommand(args, error);
  if (args[0] == "bzdiff") return BzdiffCommand(args, error);
  if (args[0] == "manifest") return ManifestCommand(args, error);
  if (args[0] == "script") return ScriptCommand(args, error);
  return Bad(error, "unknown command " + args[0]);
}

}  // namespace kr_otap_file
