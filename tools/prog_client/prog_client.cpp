#include "tools/prog_client/prog_client.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kr_prog {

namespace {

constexpr uint32_t kTeaDelta = 0x9E3779B9;
constexpr size_t kBlockDataMax = 255;  // k is one byte
constexpr size_t kChallengeChars = 28;
constexpr uint8_t kOpCrc = 0xA0;
constexpr uint8_t kOpData = 0xA1;
constexpr uint8_t kOpError = 0xA2;
constexpr uint8_t kOpErrorExtended = 0xA3;
constexpr uint8_t kOpChallenge = 0xA4;
constexpr uint8_t kChunkSeqLast = 127;  // chunk and block sequences go 0, 1..127, 1..
constexpr unsigned kDirRecordBits = 56;
constexpr uint32_t kConnectQuietMs = 500;  // wait for the first prompt before asking for one

Result Fail(Status s, std::string detail, uint32_t code = 0) {
  Result r;
  r.status = s;
  r.code = code;
  r.detail = std::move(detail);
  return r;
}

const char kHex[] = "0123456789ABCDEF";

// Upper-case hex digit value, -1 for anything else.
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHexBytes(const uint8_t* chars, size_t count, std::vector<uint8_t>* out) {
  if (count % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < count; i += 2) {
    const int hi = HexValue(chars[i]);
    const int lo = HexValue(chars[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool ParseHexWord(const uint8_t* chars, uint32_t* out) {
  std::vector<uint8_t> b;
  if (!ParseHexBytes(chars, 8, &b)) return false;
  *out = GetU32(b.data());
  return true;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

uint8_t NextSeq(uint8_t seq) { return seq >= kChunkSeqLast ? 1 : static_cast<uint8_t>(seq + 1); }

// ---- TCP transport -------------------------------------------------------------------

class TcpTransport : public Transport {
 public:
  explicit TcpTransport(int fd) : fd_(fd) {}
  ~TcpTransport() override { close(fd_); }

  bool Send(const uint8_t* data, size_t length) override {
    while (length > 0) {
      const ssize_t n = send(fd_, data, length, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      length -= static_cast<size_t>(n);
    }
    return true;
  }

  long Receive(uint8_t* out, size_t max, uint32_t timeout_ms) override {
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
      r = poll(&p, 1, static_cast<int>(timeout_ms));
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0) return 0;
    ssize_t n;
    do {
      n = recv(fd_, out, max, 0);
    } while (n < 0 && errno == EINTR);
    return n <= 0 ? -1 : static_cast<long>(n);
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<Transport> ConnectTcp(const std::string& host, uint16_t port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int gai = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (gai != 0) {
    *error = "cannot resolve " + host + ": " + gai_strerror(gai);
    return nullptr;
  }
  int fd = -1;
  int last_errno = 0;
  for (addrinfo* a = list; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) {
      last_errno = errno;
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      last_errno = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  if (fd < 0) {
    *error = "cannot connect to " + host + ":" + service + ": " + strerror(last_errno);
    return nullptr;
  }
  return std::make_unique<TcpTransport>(fd);
}

std::string Describe(const Result& r) {
  static const char* const kNames[] = {"ok", "time-out", "connection closed", "bad reply", "radio error",
                                       "access refused", "bad data"};
  std::string s = kNames[static_cast<size_t>(r.status)];
  if (r.status == Status::kRadio || r.status == Status::kAccess) {
    if (r.code != 0) s += " " + std::to_string(r.code);
  }
  if (!r.detail.empty()) s += ": " + r.detail;
  return s;
}

// ---- Framing -------------------------------------------------------------------------

bool IsSpecialByte(uint8_t b) { return b == kCr || b == kEscape || b == kPrompt || b == kBootRequest; }

std::vector<uint8_t> EncodeText(const Command& cmd, const uint8_t* params, size_t count) {
  std::vector<uint8_t> out(cmd.name, cmd.name + strlen(cmd.name));
  for (size_t i = 0; i < count; i++) {
    out.push_back(static_cast<uint8_t>(kHex[params[i] >> 4]));
    out.push_back(static_cast<uint8_t>(kHex[params[i] & 0xF]));
  }
  out.push_back(kCr);
  return out;
}

std::vector<uint8_t> EncodeBinary(const Command& cmd, const uint8_t* params, size_t count) {
  std::vector<uint8_t> out{cmd.opcode};
  for (size_t i = 0; i < count; i++) {
    if (IsSpecialByte(params[i])) out.push_back(kEscape);
    out.push_back(params[i]);
  }
  out.push_back(kCr);
  return out;
}

uint8_t Checksum8(const uint8_t* bytes, size_t count, uint8_t start) {
  uint8_t sum = start;
  for (size_t i = 0; i < count; i++) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(-sum);
}

namespace {
// head bytes, the data, then the block checksum over both. Sized once, so the
// copy needs no growth of the vector.
std::vector<uint8_t> BlockParams(std::initializer_list<uint8_t> head, const uint8_t* data, size_t count) {
  std::vector<uint8_t> p(head.size() + count + 1);
  std::copy(head.begin(), head.end(), p.begin());
  if (count != 0) memcpy(p.data() + head.size(), data, count);
  p.back() = Checksum8(p.data(), p.size() - 1);
  return p;
}
}  // namespace

std::vector<uint8_t> WriteBlockParams(uint8_t seq, uint8_t table, const uint8_t* data, size_t count) {
  return BlockParams({seq, table, static_cast<uint8_t>(count)}, data, count);
}

std::vector<uint8_t> WriteSelectedBlockParams(uint8_t seq, const uint8_t* data, size_t count) {
  return BlockParams({seq, static_cast<uint8_t>(count)}, data, count);
}

void ReplyParser::Feed(const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const uint8_t b = data[i];
    if (state_ == State::kIdle) {
      if (b == kPrompt) {
        ready_.push_back(Frame{Frame::Kind::kPrompt, 0, {}});
      } else if (b & 0x80) {
        state_ = State::kBinary;
        current_ = Frame{Frame::Kind::kBinary, b, {}};
      } else if (b != kCr) {  // a stray CR between replies carries nothing
        state_ = State::kText;
        current_ = Frame{Frame::Kind::kText, 0, {}};
        if (b == kEscape) {
          escape_ = true;
        } else {
          current_.bytes.push_back(b);
        }
      }
      continue;
    }
    if (escape_) {
      escape_ = false;
      current_.bytes.push_back(b);
    } else if (b == kEscape) {
      escape_ = true;
    } else if (b == kCr) {
      ready_.push_back(std::move(current_));
      state_ = State::kIdle;
    } else if (b == kPrompt && state_ == State::kText) {
      // Text replies never hold a raw '>': the line was cut short.
      ready_.push_back(std::move(current_));
      ready_.push_back(Frame{Frame::Kind::kPrompt, 0, {}});
      state_ = State::kIdle;
    } else {
      current_.bytes.push_back(b);
    }
  }
}

bool ReplyParser::Next(Frame* out) {
  if (taken_ == ready_.size()) {
    ready_.clear();
    taken_ = 0;
    return false;
  }
  *out = std::move(ready_[taken_++]);
  return true;
}

void ReplyParser::Reset() {
  state_ = State::kIdle;
  escape_ = false;
  current_ = Frame{};
  ready_.clear();
  taken_ = 0;
}

ReplyKind Classify(const Frame& f) {
  if (f.kind == Frame::Kind::kBinary) {
    switch (f.opcode) {
      case kOpCrc: return ReplyKind::kCrc;
      case kOpData: return ReplyKind::kData;
      case kOpError:
      case kOpErrorExtended: return ReplyKind::kError;
      case kOpChallenge: return ReplyKind::kChallenge;
      default: return ReplyKind::kUnknown;
    }
  }
  if (f.kind != Frame::Kind::kText || f.bytes.empty()) return ReplyKind::kUnknown;
  if (f.bytes[0] == '{') return ReplyKind::kError;
  if (f.bytes.size() >= 2 && f.bytes[0] == 'a' && f.bytes[1] == 'c') return ReplyKind::kChallenge;
  for (uint8_t c : f.bytes) {
    if (HexValue(c) < 0) return ReplyKind::kUnknown;
  }
  return ReplyKind::kData;
}

bool DecodeError(const Frame& f, uint32_t* code) {
  if (f.kind == Frame::Kind::kBinary) {
    if (f.opcode != kOpError && f.opcode != kOpErrorExtended) return false;
    if (f.bytes.size() != 2 || Checksum8(f.bytes.data(), 2, f.opcode) != 0) return false;
    *code = f.bytes[0];
    return true;
  }
  // "{Cnn}" or, in extended mode, "{Enn-}".
  const std::vector<uint8_t>& b = f.bytes;
  const bool extended = b.size() == 6 && b[1] == 'E' && b[4] == '-';
  if (!(b.size() == 5 && b[1] == 'C') && !extended) return false;
  if (b[0] != '{' || b.back() != '}') return false;
  if (b[2] < '0' || b[2] > '9' || b[3] < '0' || b[3] > '9') return false;
  *code = static_cast<uint32_t>((b[2] - '0') * 10 + (b[3] - '0'));
  return true;
}

bool DecodeData(const Frame& f, std::vector<uint8_t>* data) {
  if (f.kind == Frame::Kind::kBinary) {
    if (f.opcode != kOpData || f.bytes.empty()) return false;
    if (Checksum8(f.bytes.data(), f.bytes.size(), f.opcode) != 0) return false;
    data->assign(f.bytes.begin(), f.bytes.end() - 1);
    return true;
  }
  if (f.kind != Frame::Kind::kText) return false;
  std::vector<uint8_t> bytes;
  if (!ParseHexBytes(f.bytes.data(), f.bytes.size(), &bytes) || bytes.empty()) return false;
  if (Checksum8(bytes.data(), bytes.size()) != 0) return false;
  bytes.pop_back();
  *data = std::move(bytes);
  return true;
}

bool DecodeCrc(const Frame& f, uint32_t* crc) {
  std::vector<uint8_t> bytes;
  if (f.kind == Frame::Kind::kBinary) {
    if (f.opcode != kOpCrc) return false;
    bytes = f.bytes;
  } else if (f.kind != Frame::Kind::kText || !ParseHexBytes(f.bytes.data(), f.bytes.size(), &bytes)) {
    return false;
  }
  if (bytes.size() != 4) return false;
  *crc = GetU32(bytes.data());
  return true;
}

bool DecodeChallenge(const Frame& f, Challenge* out) {
  if (f.kind == Frame::Kind::kBinary && f.opcode != kOpChallenge) return false;
  if (f.kind == Frame::Kind::kPrompt) return false;
  const std::vector<uint8_t>& b = f.bytes;
  if (b.size() != kChallengeChars || b[0] != 'a' || b[1] != 'c' || b[10] != '0' || b[11] != '1') return false;
  Challenge c;
  if (!ParseHexWord(&b[2], &c.key_id) || !ParseHexWord(&b[12], &c.serial) || !ParseHexWord(&b[20], &c.time)) {
    return false;
  }
  *out = c;
  return true;
}

// ---- Ciphers and checks --------------------------------------------------------------

void TeaEncipher(uint32_t v[2], const uint8_t key[16]) {
  uint32_t k[4];
  for (int i = 0; i < 4; i++) k[i] = GetU32(key + 4 * i);
  uint32_t l = v[0], r = v[1], sum = 0;
  for (int cycle = 0; cycle < 32; cycle++) {
    sum += kTeaDelta;
    l += ((r << 4) + k[0]) ^ (r + sum) ^ ((r >> 5) + k[1]);
    r += ((l << 4) + k[2]) ^ (l + sum) ^ ((l >> 5) + k[3]);
  }
  v[0] = l;
  v[1] = r;
  WipeSecret(k, sizeof k);  // key words are secret
}

void AnswerChallenge(const Challenge& c, const uint8_t key[16], uint8_t answer[8]) {
  uint32_t v[2] = {c.time, c.serial};
  TeaEncipher(v, key);
  for (int i = 0; i < 4; i++) {
    answer[i] = static_cast<uint8_t>(v[0] >> (24 - 8 * i));
    answer[4 + i] = static_cast<uint8_t>(v[1] >> (24 - 8 * i));
  }
}

uint32_t Crc32(const uint8_t* data, size_t count, uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < count; i++) {
    crc ^= data[i];
    for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// ---- Bit streams ---------------------------------------------------------------------

bool BitReader::Take(unsigned width, uint32_t* value) {
  if (width == 0 || width > 32 || BitsLeft() < width) return false;
  uint32_t v = 0;
  for (unsigned i = 0; i < width; i++, pos_++) {
    v |= uint32_t{(data_[pos_ / 8] >> (pos_ % 8)) & 1u} << i;
  }
  *value = v;
  return true;
}

bool BitReader::OnlyPaddingLeft() const {
  if (BitsLeft() >= 8) return false;
  if (BitsLeft() == 0) return true;
  return (data_[count_ - 1] >> (pos_ % 8)) == 0;
}

void BitWriter::Put(uint32_t value, unsigned width) {
  for (unsigned i = 0; i < width; i++) {
    if (used_ == 8) {
      bytes_.push_back(0);
      used_ = 0;
    }
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | ((value >> i) & 1u) << used_);
    used_++;
  }
}

namespace {

// Reads whole 56-bit directory records; false when the stream is not made of them.
template <typename Entry, typename Fill>
bool DecodeRecords(const std::vector<uint8_t>& stream, const unsigned* widths, unsigned fields, Fill fill, std::vector<Entry>* out, std::string* error) {
  out->clear();
  BitReader r(stream.data(), stream.size());
  while (r.BitsLeft() >= kDirRecordBits) {
    uint32_t v[6] = {};
    for (unsigned i = 0; i < fields; i++) r.Take(widths[i], &v[i]);
    out->push_back(fill(v));
  }
  if (!r.OnlyPaddingLeft()) {
    *error = "directory stream of " + std::to_string(stream.size()) + " bytes is not whole records";
    return false;
  }
  return true;
}

constexpr unsigned kTableDirWidths[6] = {8, 16, 16, 8, 8, 0};
constexpr unsigned kFieldDirWidths[6] = {8, 8, 8, 8, 16, 8};

}  // namespace

bool DecodeTableDirectory(const std::vector<uint8_t>& stream, std::vector<TableDirEntry>* out, std::string* error) {
  auto fill = [](const uint32_t* v) {
    return TableDirEntry{static_cast<uint8_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2]),
                         static_cast<uint8_t>(v[3]), static_cast<uint8_t>(v[4])};
  };
  if (!DecodeRecords(stream, kTableDirWidths, 5, fill, out, error)) return false;
  for (size_t i = 0; i < out->size(); i++) {
    const uint8_t t = (*out)[i].table;
    if (t < 3 || (i > 0 && t <= (*out)[i - 1].table)) {
      *error = "table directory lists table " + std::to_string(t) + " out of order";
      return false;
    }
  }
  return true;
}

bool DecodeFieldDirectory(const std::vector<uint8_t>& stream, std::vector<FieldDirEntry>* out, std::string* error) {
  auto fill = [](const uint32_t* v) {
    return FieldDirEntry{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                         static_cast<uint8_t>(v[3]), static_cast<uint16_t>(v[4]), static_cast<uint8_t>(v[5])};
  };
  return DecodeRecords(stream, kFieldDirWidths, 6, fill, out, error);
}

std::vector<uint8_t> EncodeTableDirectory(const std::vector<TableDirEntry>& entries) {
  BitWriter w;
  for (const TableDirEntry& e : entries) {
    w.Put(e.table, 8);
    w.Put(e.record_bits, 16);
    w.Put(e.record_count, 16);
    w.Put(e.step_bytes, 8);
    w.Put(e.field_count, 8);
  }
  return w.Bytes();
}

std::vector<uint8_t> EncodeFieldDirectory(const std::vector<FieldDirEntry>& entries) {
  BitWriter w;
  for (const FieldDirEntry& e : entries) {
    w.Put(e.table, 8);
    w.Put(e.entry, 8);
    w.Put(e.width, 8);
    w.Put(e.prefix, 8);
    w.Put(e.count, 16);
    w.Put(e.step, 8);
  }
  return w.Bytes();
}

bool TableFormats(const std::vector<FieldDirEntry>& dir, uint8_t table, uint8_t field_count,
                  std::vector<FieldFormat>* out, std::string* error) {
  out->clear();
  const std::string where = "table " + std::to_string(table) + ": ";
  uint32_t next_entry = 0;
  for (const FieldDirEntry& e : dir) {
    if (e.table != table) continue;
    if (e.entry != next_entry) {
      *error = where + "field directory entry " + std::to_string(e.entry) + " out of order";
      return false;
    }
    next_entry++;
    if (e.width < 1 || e.width > 32 || e.prefix > 3 || e.step == 0) {
      *error = where + "impossible format in entry " + std::to_string(e.entry);
      return false;
    }
    out->insert(out->end(), e.step, FieldFormat{e.width, e.prefix, e.count});
  }
  if (out->size() > field_count) {
    *error = where + std::to_string(out->size()) + " formats for " + std::to_string(field_count) + " fields";
    return false;
  }
  return true;
}

bool DecodeTable(const std::vector<uint8_t>& stream, uint16_t record_count, const std::vector<FieldFormat>& formats,
                 TableValues* out, std::string* error) {
  out->values.clear();
  if (formats.empty()) record_count = 0;  // a table without fields has an empty stream
  if (static_cast<uint64_t>(record_count) * formats.size() > kTableMaxValues) {
    *error = std::to_string(record_count) + " records of " + std::to_string(formats.size()) +
             " fields: more values than a partition holds";
    return false;
  }
  BitReader r(stream.data(), stream.size());
  for (uint32_t rec = 0; rec < record_count; rec++) {
    std::vector<std::vector<uint32_t>> fields;
    for (size_t f = 0; f < formats.size(); f++) {
      const FieldFormat& fmt = formats[f];
      uint32_t count = fmt.count;
      if (fmt.prefix != 0) {
        if (!r.Take(8u * fmt.prefix, &count)) break;
        if (count > fmt.count) {
          *error = "record " + std::to_string(rec) + " field " + std::to_string(f) + ": count " +
                   std::to_string(count) + " above " + std::to_string(fmt.count);
          return false;
        }
      }
      std::vector<uint32_t> elements(count);
      for (uint32_t& e : elements) {
        if (!r.Take(fmt.width, &e)) {
          *error = "stream ends in record " + std::to_string(rec) + " field " + std::to_string(f);
          return false;
        }
      }
      fields.push_back(std::move(elements));
    }
    if (fields.size() != formats.size()) {
      *error = "stream ends in record " + std::to_string(rec);
      return false;
    }
    out->values.push_back(std::move(fields));
  }
  if (!r.OnlyPaddingLeft()) {
    *error = std::to_string(r.BitsLeft()) + " bits left over after the last record";
    return false;
  }
  return true;
}

bool EncodeTable(const TableValues& table, const std::vector<FieldFormat>& formats, std::vector<uint8_t>* stream,
                 std::string* error) {
  BitWriter w;
  for (size_t rec = 0; rec < table.values.size(); rec++) {
    const auto& fields = table.values[rec];
    if (fields.size() != formats.size()) {
      *error = "record " + std::to_string(rec) + " has " + std::to_string(fields.size()) + " fields";
      return false;
    }
    for (size_t f = 0; f < formats.size(); f++) {
      const FieldFormat& fmt = formats[f];
      const size_t n = fields[f].size();
      if (fmt.prefix == 0 ? n != fmt.count : n > fmt.count) {
        *error = "record " + std::to_string(rec) + " field " + std::to_string(f) + " has " + std::to_string(n) +
                 " elements";
        return false;
      }
      if (fmt.prefix != 0) w.Put(static_cast<uint32_t>(n), 8u * fmt.prefix);
      for (uint32_t v : fields[f]) w.Put(v, fmt.width);
    }
  }
  *stream = w.Bytes();
  return true;
}

// ---- Instance image ------------------------------------------------------------------

const ImageSection* Image::Find(uint8_t table) const {
  for (const ImageSection& s : sections) {
    if (s.table == table) return &s;
  }
  return nullptr;
}

bool CheckImage(const Image& image, std::string* error) {
  if (image.instance > 3) {
    *error = "instance " + std::to_string(image.instance) + " above 3";
    return false;
  }
  if (image.sections.size() < 2 || image.sections[0].table != 1 || image.sections[1].table != 2) {
    *error = "the image does not start with the table and field directories";
    return false;
  }
  std::vector<TableDirEntry> tables;
  std::vector<FieldDirEntry> fields;
  if (!DecodeTableDirectory(image.sections[0].stream, &tables, error)) return false;
  if (!DecodeFieldDirectory(image.sections[1].stream, &fields, error)) return false;
  if (image.sections.size() != tables.size() + 2) {
    *error = "the directory lists " + std::to_string(tables.size()) + " tables, the image holds " +
             std::to_string(image.sections.size() - 2);
    return false;
  }
  for (size_t i = 0; i < tables.size(); i++) {
    const TableDirEntry& t = tables[i];
    const ImageSection& s = image.sections[i + 2];
    if (s.table != t.table) {
      *error = "section " + std::to_string(i + 2) + " holds table " + std::to_string(s.table) + ", the directory " +
               std::to_string(t.table);
      return false;
    }
    std::vector<FieldFormat> formats;
    if (!TableFormats(fields, t.table, t.field_count, &formats, error)) return false;
    TableValues values;
    if (!DecodeTable(s.stream, t.record_count, formats, &values, error)) {
      *error = "table " + std::to_string(t.table) + ": " + *error;
      return false;
    }
  }
  return true;
}

uint8_t LastTable(const Image& image) {
  uint8_t last = 0;
  for (size_t i = 2; i < image.sections.size(); i++) {
    if (image.sections[i].table > last) last = image.sections[i].table;
  }
  return last;
}

namespace {
constexpr char kImageMagic[8] = {'K', 'R', 'C', 'P', 'I', 'M', 'G', '1'};
constexpr size_t kImageHeaderBytes = 12;
constexpr size_t kSectionHeaderBytes = 10;
}  // namespace

std::vector<uint8_t> SaveImage(const Image& image) {
  std::vector<uint8_t> out(kImageMagic, kImageMagic + sizeof kImageMagic);
  out.push_back(image.instance);
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(image.sections.size() >> 8));
  out.push_back(static_cast<uint8_t>(image.sections.size()));
  for (const ImageSection& s : image.sections) {
    out.push_back(s.table);
    out.push_back(0);
    PutU32(&out, static_cast<uint32_t>(s.stream.size()));
    PutU32(&out, Crc32(s.stream.data(), s.stream.size()));
    out.insert(out.end(), s.stream.begin(), s.stream.end());
  }
  return out;
}

bool LoadImage(const std::vector<uint8_t>& bytes, Image* out, std::string* error) {
  if (bytes.size() < kImageHeaderBytes || memcmp(bytes.data(), kImageMagic, sizeof kImageMagic) != 0) {
    *error = "not a codeplug image file";
    return false;
  }
  Image image;
  image.instance = bytes[8];
  const size_t sections = size_t{bytes[10]} << 8 | bytes[11];
  size_t at = kImageHeaderBytes;
  for (size_t i = 0; i < sections; i++) {
    if (bytes.size() - at < kSectionHeaderBytes) {
      *error = "image file ends in the header of section " + std::to_string(i);
      return false;
    }
    ImageSection s;
    s.table = bytes[at];
    const uint32_t length = GetU32(&bytes[at + 2]);
    const uint32_t crc = GetU32(&bytes[at + 6]);
    at += kSectionHeaderBytes;
    if (bytes.size() - at < length) {
      *error = "image file ends in the stream of table " + std::to_string(s.table);
      return false;
    }
    s.stream.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
    at += length;
    if (Crc32(s.stream.data(), s.stream.size()) != crc) {
      *error = "CRC of table " + std::to_string(s.table) + " does not match its stream";
      return false;
    }
    image.sections.push_back(std::move(s));
  }
  if (at != bytes.size()) {
    *error = std::to_string(bytes.size() - at) + " bytes after the last section";
    return false;
  }
  if (!CheckImage(image, error)) return false;
  *out = std::move(image);
  return true;
}

// ---- Client --------------------------------------------------------------------------

Client::Client(Transport& transport, ClientOptions options) : transport_(transport), options_(options) {}

Client::~Client() {
  WipeSecret(key_, sizeof key_);
}

void Client::SetKey(const uint8_t key[16]) {
  memcpy(key_, key, sizeof key_);
  have_key_ = true;
}

Result Client::Connect() {
  parser_.Reset();
  std::vector<Frame> frames;
  // The session's first prompt goes out when the port is given to the
  // protocol, which may be before this connection: after a short quiet time
  // a bare CR asks for a prompt (it carries any result left pending).
  Result r = CollectUntilPrompt(&frames, std::min(kConnectQuietMs, options_.reply_timeout_ms));
  if (r.status == Status::kTimeout) {
    r = SendLine({kCr});
    if (r.ok()) r = CollectUntilPrompt(&frames, options_.reply_timeout_ms);
  }
  if (!r.ok()) r.detail = "no prompt from the radio" + (r.detail.empty() ? "" : ": " + r.detail);
  return r;
}

Result Client::SendLine(const std::vector<uint8_t>& line) {
  if (!transport_.Send(line.data(), line.size())) return Fail(Status::kClosed, "send failed");
  return {};
}

Result Client::CollectUntilPrompt(std::vector<Frame>* frames, uint32_t timeout_ms) {
  uint8_t buf[1024];
  size_t received = 0;
  for (;;) {
    Frame f;
    while (parser_.Next(&f)) {
      if (f.kind == Frame::Kind::kPrompt) return {};
      frames->push_back(std::move(f));
    }
    const long n = transport_.Receive(buf, sizeof buf, timeout_ms);
    if (n < 0) return Fail(Status::kClosed, "the radio closed the connection");
    if (n == 0) return Fail(Status::kTimeout, "no prompt within " + std::to_string(timeout_ms) + " ms");
    received += static_cast<size_t>(n);
    if (received > kReplyMaxBytes) {
      parser_.Reset();
      return Fail(Status::kBadReply, "a reply of more than " + std::to_string(kReplyMaxBytes) + " bytes");
    }
    parser_.Feed(buf, static_cast<size_t>(n));
  }
}

Result Client::Exchange(const Command& cmd, const uint8_t* params, size_t count, std::vector<Frame>* frames,
                        uint32_t timeout_ms) {
  const std::vector<uint8_t> line =
      options_.binary ? EncodeBinary(cmd, params, count) : EncodeText(cmd, params, count);
  const size_t decoded = options_.binary ? count + 1 : line.size() - 1;
  if (decoded > kLineMax) {
    return Fail(Status::kBadData, std::string("\"") + cmd.name + "\" line of " + std::to_string(decoded) + " bytes");
  }
  frames->clear();
  Result r = SendLine(line);
  if (!r.ok()) return r;
  return CollectUntilPrompt(frames, timeout_ms);
}

namespace {

// The first error reply among the frames, as a result.
Result ErrorIn(const std::vector<Frame>& frames, const char* name) {
  for (const Frame& f : frames) {
    if (Classify(f) != ReplyKind::kError) continue;
    uint32_t code = 0;
    if (!DecodeError(f, &code)) return Fail(Status::kBadReply, std::string("unreadable error reply to ") + name);
    if (code == kResultAccess) {
      return Fail(Status::kAccess, std::string("\"") + name + "\": the radio refused access", code);
    }
    return Fail(Status::kRadio, std::string("\"") + name + "\"", code);
  }
  return {};
}

const Frame* ChallengeIn(const std::vector<Frame>& frames) {
  for (const Frame& f : frames) {
    if (Classify(f) == ReplyKind::kChallenge) return &f;
  }
  return nullptr;
}

}  // namespace

Result Client::Answer(const Challenge& c) {
  uint8_t answer[8];
  AnswerChallenge(c, key_, answer);
  std::vector<Frame> frames;
  Result r = Exchange(kCmdAnswer, answer, sizeof answer, &frames, options_.reply_timeout_ms);
  WipeSecret(answer, sizeof answer);
  if (!r.ok()) return r;
  r = ErrorIn(frames, kCmdAnswer.name);
  if (r.status == Status::kAccess) r.detail = "the radio refused the access answer (wrong key?)";
  return r;
}

Result Client::Run(const Command& cmd, const uint8_t* params, size_t count, std::vector<Frame>* frames,
                   uint32_t timeout_ms) {
  if (timeout_ms == 0) timeout_ms = options_.reply_timeout_ms;
  Result r = Exchange(cmd, params, count, frames, timeout_ms);
  if (!r.ok()) return r;
  if (const Frame* f = ChallengeIn(*frames)) {
    Challenge c;
    if (!DecodeChallenge(*f, &c)) return Fail(Status::kBadReply, "unreadable access challenge");
    if (!have_key_) {
      return Fail(Status::kAccess, std::string("\"") + cmd.name + "\" needs the access key (--key-file or --key-stdin)");
    }
    r = Answer(c);
    if (!r.ok()) return r;
    r = Exchange(cmd, params, count, frames, timeout_ms);
    if (!r.ok()) return r;
    if (ChallengeIn(*frames) != nullptr) {
      return Fail(Status::kAccess, std::string("\"") + cmd.name + "\" challenged again after a right answer");
    }
  }
  return ErrorIn(*frames, cmd.name);
}

Result Client::Flush(uint32_t timeout_ms) {
  if (timeout_ms == 0) timeout_ms = options_.reply_timeout_ms;
  std::vector<Frame> frames;
  Result r = SendLine({kCr});
  if (!r.ok()) return r;
  r = CollectUntilPrompt(&frames, timeout_ms);
  if (!r.ok()) return r;
  return ErrorIn(frames, "(end of line)");
}

Result Client::SelectInstance(uint8_t instance) {
  std::vector<Frame> frames;
  return Run(kCmdSelectInstance, &instance, 1, &frames);
}

Result Client::ReadChunks(const Command& cmd, const uint8_t* params, size_t count, int prefix_table,
                          std::vector<std::vector<uint8_t>>* chunks) {
  std::vector<Frame> frames;
  Result r = Run(cmd, params, count, &frames);
  if (!r.ok()) return r;
  chunks->clear();
  uint8_t seq = 0;
  for (const Frame& f : frames) {
    std::vector<uint8_t> data;
    if (Classify(f) != ReplyKind::kData || !DecodeData(f, &data)) {
      return Fail(Status::kBadReply, std::string("chunk ") + std::to_string(chunks->size()) + " of \"" + cmd.name +
                                         "\" is not a data reply with a right checksum");
    }
    size_t at = 0;
    if (prefix_table >= 0) {
      if (data.empty() || data[0] != prefix_table) {
        return Fail(Status::kBadReply, "chunk for another table than " + std::to_string(prefix_table));
      }
      at = 1;
    }
    if (data.size() < at + 2 || data[at] != seq || data[at + 1] != data.size() - at - 2) {
      return Fail(Status::kBadReply, "chunk " + std::to_string(chunks->size()) + " of \"" + cmd.name +
                                         "\" has a wrong sequence or length");
    }
    chunks->emplace_back(data.begin() + static_cast<long>(at + 2), data.end());
    seq = NextSeq(seq);
  }
  return {};
}

Result Client::ReadInfo(std::vector<std::vector<uint8_t>>* items) {
  const uint8_t table = 0;
  return ReadChunks(kCmdRead, &table, 1, 0, items);
}

Result Client::ReadStream(uint8_t table, std::vector<uint8_t>* stream) {
  std::vector<std::vector<uint8_t>> chunks;
  Result r = ReadChunks(kCmdRead, &table, 1, table, &chunks);
  if (!r.ok()) return r;
  stream->clear();
  for (const auto& c : chunks) stream->insert(stream->end(), c.begin(), c.end());
  return {};
}

Result Client::ListTables(std::vector<uint8_t>* tables) {
  std::vector<std::vector<uint8_t>> chunks;
  Result r = ReadChunks(kCmdList, nullptr, 0, -1, &chunks);
  if (!r.ok()) return r;
  tables->clear();
  for (const auto& c : chunks) tables->insert(tables->end(), c.begin(), c.end());
  return {};
}

namespace {
Result CrcFrom(const std::vector<Frame>& frames, uint32_t* crc) {
  for (const Frame& f : frames) {
    if ((Classify(f) == ReplyKind::kCrc || Classify(f) == ReplyKind::kData) && DecodeCrc(f, crc)) return {};
  }
  return Fail(Status::kBadReply, "no CRC reply to \"c\"");
}
}  // namespace

Result Client::TableCrc(uint8_t table, uint32_t* crc) {
  std::vector<Frame> frames;
  Result r = Run(kCmdCrc, &table, 1, &frames);
  if (!r.ok()) return r;
  return CrcFrom(frames, crc);
}

Result Client::CheckTableCrc(uint8_t table, uint32_t expected) {
  std::vector<uint8_t> p{table};
  PutU32(&p, expected);
  std::vector<Frame> frames;
  Result r = Run(kCmdCrc, p.data(), p.size(), &frames);
  if (!r.ok()) return r;
  uint32_t crc = 0;
  r = CrcFrom(frames, &crc);
  if (!r.ok()) return r;
  if (crc != expected) return Fail(Status::kBadReply, "\"c\" accepted a CRC that differs from its own");
  return {};
}

Result Client::ReadImage(uint8_t instance, Image* image) {
  Result r = SelectInstance(instance);
  if (!r.ok()) return r;
  Image out;
  out.instance = instance;
  for (uint8_t t : {uint8_t{1}, uint8_t{2}}) {
    out.sections.push_back({t, {}});
    r = ReadStream(t, &out.sections.back().stream);
    if (!r.ok()) return r;
  }
  std::vector<TableDirEntry> tables;
  std::string error;
  if (!DecodeTableDirectory(out.sections[0].stream, &tables, &error)) return Fail(Status::kBadData, error);
  for (const TableDirEntry& t : tables) {
    out.sections.push_back({t.table, {}});
    r = ReadStream(t.table, &out.sections.back().stream);
    if (!r.ok()) {
      r.detail += " (reading table " + std::to_string(t.table) + ")";
      return r;
    }
  }
  if (!CheckImage(out, &error)) return Fail(Status::kBadData, error);
  *image = std::move(out);
  return {};
}

Result Client::WriteStream(uint8_t table, const std::vector<uint8_t>& stream) {
  if (stream.empty()) return {};  // nothing to put into the table
  uint8_t seq = 0;
  for (size_t at = 0; at < stream.size(); at += kBlockDataMax) {
    const size_t n = std::min(kBlockDataMax, stream.size() - at);
    const std::vector<uint8_t> p = at == 0 ? WriteBlockParams(seq, table, &stream[at], n)
                                           : WriteSelectedBlockParams(seq, &stream[at], n);
    std::vector<Frame> frames;
    Result r = Run(at == 0 ? kCmdWrite : kCmdWriteSelected, p.data(), p.size(), &frames, options_.write_timeout_ms);
    if (!r.ok()) {
      r.detail += " (table " + std::to_string(table) + ", block at byte " + std::to_string(at) + ")";
      return r;
    }
    seq = NextSeq(seq);
  }
  // The last block prompts before it is consumed; its result comes with the next line.
  Result r = Flush(options_.write_timeout_ms);
  if (!r.ok()) r.detail += " (table " + std::to_string(table) + ", end of its stream)";
  return r;
}

namespace {
// A "vaw" line stays within the radio's 520-byte line in text form:
// "vaw" + 2 x (slot 2, sequence, length, data, checksum).
constexpr size_t kVaBlockDataMax = 250;
}  // namespace

Result Client::VaSlotCount(uint16_t* count) {
  std::vector<Frame> frames;
  Result r = Run(kCmdVaCount, nullptr, 0, &frames);
  if (!r.ok()) return r;
  for (const Frame& f : frames) {
    std::vector<uint8_t> data;
    if (Classify(f) == ReplyKind::kData && DecodeData(f, &data) && data.size() == 2) {
      *count = static_cast<uint16_t>(data[0] << 8 | data[1]);
      return {};
    }
  }
  return Fail(Status::kBadReply, "no slot count in the reply to \"van\"");
}

Result Client::VaProgramSlot(uint16_t slot, const std::vector<uint8_t>& data) {
  const uint8_t hi = static_cast<uint8_t>(slot >> 8), lo = static_cast<uint8_t>(slot);
  uint8_t seq = 0;
  size_t at = 0;
  do {
    const size_t n = std::min(kVaBlockDataMax, data.size() - at);
    const std::vector<uint8_t> p =
        BlockParams({hi, lo, seq, static_cast<uint8_t>(n)}, n != 0 ? &data[at] : nullptr, n);
    std::vector<Frame> frames;
    Result r = Run(kCmdVaWrite, p.data(), p.size(), &frames, options_.write_timeout_ms);
    if (!r.ok()) {
      r.detail += " (slot " + std::to_string(slot) + ", block at byte " + std::to_string(at) + ")";
      return r;
    }
    seq = NextSeq(seq);
    at += n;
  } while (at < data.size());
  const uint8_t p[2] = {hi, lo};
  std::vector<Frame> frames;
  Result r = Run(kCmdVaFinish, p, sizeof p, &frames, options_.write_timeout_ms);
  if (!r.ok()) r.detail += " (slot " + std::to_string(slot) + ", finish)";
  return r;
}

Result Client::VaReadSlot(uint16_t slot, std::vector<uint8_t>* data) {
  const uint8_t p[2] = {static_cast<uint8_t>(slot >> 8), static_cast<uint8_t>(slot)};
  std::vector<Frame> frames;
  Result r = Run(kCmdVaRead, p, sizeof p, &frames, options_.write_timeout_ms);
  if (!r.ok()) return r;
  data->clear();
  uint8_t seq = 0;
  for (const Frame& f : frames) {
    std::vector<uint8_t> d;
    if (Classify(f) != ReplyKind::kData || !DecodeData(f, &d) || d.size() < 4 || d[0] != p[0] || d[1] != p[1] ||
        d[2] != seq || d[3] != d.size() - 4) {
      return Fail(Status::kBadReply, "chunk " + std::to_string(seq) + " of \"var\" is not a chunk of the slot");
    }
    data->insert(data->end(), d.begin() + 4, d.end());
    seq = NextSeq(seq);
  }
  return {};
}

Result Client::WriteImage(const Image& image, bool commit) {
  std::string error;
  if (!CheckImage(image, &error)) return Fail(Status::kBadData, error);
  Result r = SelectInstance(image.instance);
  if (!r.ok()) return r;
  std::vector<Frame> frames;
  r = Run(kCmdBegin, nullptr, 0, &frames, options_.write_timeout_ms);
  if (!r.ok()) return r;
  const uint8_t full[4] = {LastTable(image), 0, 0, 0};
  r = Run(kCmdImage, full, sizeof full, &frames);
  for (size_t i = 0; r.ok() && i < image.sections.size(); i++) {
    r = WriteStream(image.sections[i].table, image.sections[i].stream);
  }
  if (!r.ok()) {
    Result abort = Run(kCmdAbort, nullptr, 0, &frames);  // leave no write open; the first failure is the one told
    (void)abort;
    return r;
  }
  return Run(commit ? kCmdCommit : kCmdAbort, nullptr, 0, &frames, options_.write_timeout_ms);
}

Result Client::VerifyImage(const Image& image) {
  Result r = SelectInstance(image.instance);
  for (size_t i = 0; r.ok() && i < image.sections.size(); i++) {
    const ImageSection& s = image.sections[i];
    r = CheckTableCrc(s.table, Crc32(s.stream.data(), s.stream.size()));
    if (!r.ok()) r.detail += " (table " + std::to_string(s.table) + ")";
  }
  return r;
}

bool ParseKeyText(const std::string& text, uint8_t key[16]) {
  uint8_t out[16] = {};
  size_t digits = 0;
  bool ok = true;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') continue;
    int v = HexValue(static_cast<uint8_t>(ch));
    if (v < 0 && ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    if (v < 0 || digits >= 32) {
      ok = false;
      break;
    }
    out[digits / 2] = static_cast<uint8_t>(out[digits / 2] | v << (digits % 2 == 0 ? 4 : 0));
    digits++;
  }
  ok = ok && digits == 32;
  if (ok) memcpy(key, out, sizeof out);
  WipeSecret(out, sizeof out);
  return ok;
}

void WipeSecret(void* bytes, size_t count) {
  volatile uint8_t* p = static_cast<uint8_t*>(bytes);
  for (size_t i = 0; i < count; i++) p[i] = 0;
}

}  // namespace kr_prog
