// Programming client without a radio: command encoding, reply parsing and
// checks, TEA and CRC against independently computed values, the bit-stream
// codec, the image file, and the client's command logic against a scripted
// peer.
#include "tools/prog_client/prog_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using kr_prog::Frame;
using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<Frame> Parse(const Bytes& in) {
  kr_prog::ReplyParser p;
  p.Feed(in.data(), in.size());
  std::vector<Frame> out;
  Frame f;
  while (p.Next(&f)) out.push_back(f);
  return out;
}

// ---- Commands ------------------------------------------------------------------------

TEST(ProgFraming, CommandsEncodeInTextAndBinaryForm) {
  struct Case {
    kr_prog::Command cmd;
    Bytes params;
    std::string text;
    Bytes binary;
  };
  const Case cases[] = {
      {kr_prog::kCmdIdentity, {}, "ld\r", {0x90, 0x0D}},
      {kr_prog::kCmdRead, {0x00}, "r00\r", {0x85, 0x00, 0x0D}},
      {kr_prog::kCmdCrc, {0x22, 0xDE, 0xAD, 0xBE, 0xEF}, "c22DEADBEEF\r", {0x94, 0x22, 0xDE, 0xAD, 0xBE, 0xEF, 0x0D}},
      // Every special byte is escaped in binary form; a raw 0x5E would restart the radio.
      {kr_prog::kCmdWrite,
       {0x0D, 0x10, 0x3E, 0x5E, 0x41},
       "w0D103E5E41\r",
       {0x89, 0x10, 0x0D, 0x10, 0x10, 0x10, 0x3E, 0x10, 0x5E, 0x41, 0x0D}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kr_prog::EncodeText(c.cmd, c.params.data(), c.params.size()), B(c.text)) << c.text;
    EXPECT_EQ(kr_prog::EncodeBinary(c.cmd, c.params.data(), c.params.size()), c.binary) << c.text;
  }
}

TEST(ProgFraming, WriteBlocksCarrySequenceLengthAndChecksum) {
  const Bytes data = {0x8D, 0xC8};
  // 00 + 03 + 02 + 8D + C8 = 0x15A; the checksum makes the low byte 0.
  EXPECT_EQ(kr_prog::WriteBlockParams(0, 3, data.data(), data.size()), (Bytes{0x00, 0x03, 0x02, 0x8D, 0xC8, 0xA6}));
  EXPECT_EQ(kr_prog::WriteSelectedBlockParams(5, data.data(), data.size()), (Bytes{0x05, 0x02, 0x8D, 0xC8, 0xA4}));
  EXPECT_EQ(kr_prog::Checksum8(nullptr, 0), 0);
}

// ---- Replies -------------------------------------------------------------------------

TEST(ProgReplies, DataRepliesDecodeInBothFormsAndCheckTheirChecksum) {
  struct Case {
    const char* what;
    Bytes wire;
    bool ok;
    Bytes data;
  };
  const Case cases[] = {
      {"text ld", B("000401FF00FFFD\r>"), true, {0x00, 0x04, 0x01, 0xFF, 0x00, 0xFF}},
      {"binary ld", {0xA1, 0x00, 0x04, 0x01, 0xFF, 0x00, 0xFF, 0x5C, 0x0D, 0x3E}, true, {0, 4, 1, 0xFF, 0, 0xFF}},
      {"binary CR in the data", {0xA1, 0x10, 0x0D, 0x52, 0x0D, 0x3E}, true, {0x0D}},
      {"binary escaped prompt in the data", {0xA1, 0x10, 0x3E, 0x21, 0x0D, 0x3E}, true, {0x3E}},
      {"binary escaped checksum", {0xA1, 0x4F, 0x10, 0x10, 0x0D, 0x3E}, true, {0x4F}},
      {"text bad checksum", B("000401FF00FFFE\r>"), false, {}},
      {"binary bad checksum", {0xA1, 0x00, 0x04, 0x01, 0xFF, 0x00, 0xFF, 0x5D, 0x0D, 0x3E}, false, {}},
      {"text odd digits", B("0004F\r>"), false, {}},
      {"text lower-case digits", B("0afa\r>"), false, {}},
  };
  for (const Case& c : cases) {
    const std::vector<Frame> f = Parse(c.wire);
    ASSERT_EQ(f.size(), 2u) << c.what;
    EXPECT_EQ(f[1].kind, Frame::Kind::kPrompt) << c.what;
    Bytes data;
    EXPECT_EQ(kr_prog::DecodeData(f[0], &data), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(data, c.data) << c.what;
    }
  }
}

TEST(ProgReplies, ErrorsCrcsAndChallengesAreTold) {
  struct Case {
    const char* what;
    Bytes wire;
    kr_prog::ReplyKind kind;
    uint32_t value;  // error code or CRC; 0 with kind kUnknown-decoding failures below
    bool decodes;
  };
  const Case cases[] = {
      {"{C05}", B("{C05}\r>"), kr_prog::ReplyKind::kError, 5, true},
      {"{E34-}", B("{E34-}\r>"), kr_prog::ReplyKind::kError, 34, true},
      {"binary A2 05", {0xA2, 0x05, 0x59, 0x0D, 0x3E}, kr_prog::ReplyKind::kError, 5, true},
      {"binary A3 0C", {0xA3, 0x0C, 0x51, 0x0D, 0x3E}, kr_prog::ReplyKind::kError, 12, true},
      {"binary A2 bad checksum", {0xA2, 0x05, 0x58, 0x0D, 0x3E}, kr_prog::ReplyKind::kError, 0, false},
      {"{C5}", B("{C5}\r>"), kr_prog::ReplyKind::kError, 0, false},
      {"{E05} without dash", B("{E05}\r>"), kr_prog::ReplyKind::kError, 0, false},
      {"binary CRC", {0xA0, 0xCB, 0xF4, 0x39, 0x26, 0x0D, 0x3E}, kr_prog::ReplyKind::kCrc, 0xCBF43926, true},
      {"text CRC", B("CBF43926\r>"), kr_prog::ReplyKind::kData, 0xCBF43926, true},
      {"binary CRC with escaped CR", {0xA0, 0x00, 0x10, 0x0D, 0x00, 0x01, 0x0D, 0x3E}, kr_prog::ReplyKind::kCrc,
       0x000D0001, true},
  };
  for (const Case& c : cases) {
    const std::vector<Frame> f = Parse(c.wire);
    ASSERT_EQ(f.size(), 2u) << c.what;
    EXPECT_EQ(kr_prog::Classify(f[0]), c.kind) << c.what;
    uint32_t v = 0;
    const bool ok = c.kind == kr_prog::ReplyKind::kError ? kr_prog::DecodeError(f[0], &v) : kr_prog::DecodeCrc(f[0], &v);
    EXPECT_EQ(ok, c.decodes) << c.what;
    if (c.decodes) {
      EXPECT_EQ(v, c.value) << c.what;
    }
  }
}

TEST(ProgReplies, ChallengeIsReadInTextAndAfterTheBinaryOpcode) {
  const std::string text = "ac1234ABCD0189ABCDEF01234567";
  Bytes binary = {0xA4};
  for (char ch : text) binary.push_back(static_cast<uint8_t>(ch));
  binary.push_back(0x0D);
  for (const Bytes& wire : {B(text + "\r>"), binary}) {
    const std::vector<Frame> f = Parse(wire);
    ASSERT_GE(f.size(), 1u);
    EXPECT_EQ(kr_prog::Classify(f[0]), kr_prog::ReplyKind::kChallenge);
    kr_prog::Challenge c;
    ASSERT_TRUE(kr_prog::DecodeChallenge(f[0], &c));
    EXPECT_EQ(c.key_id, 0x1234ABCDu);
    EXPECT_EQ(c.serial, 0x89ABCDEFu);
    EXPECT_EQ(c.time, 0x01234567u);
  }
  for (const char* bad : {"ac1234abcd0189ABCDEF01234567", "ac1234ABCD0289ABCDEF01234567", "ac1234ABCD0189ABCDEF0123456"}) {
    const std::vector<Frame> f = Parse(B(std::string(bad) + "\r"));
    kr_prog::Challenge c;
    ASSERT_EQ(f.size(), 1u);
    EXPECT_FALSE(kr_prog::DecodeChallenge(f[0], &c)) << bad;
  }
}

TEST(ProgReplies, PromptsAreCountedOnlyOutsideReplies) {
  // A transfer: two binary chunks with escaped '>' and CR bytes, then the prompt;
  // fed one byte at a time, as a slow line delivers it.
  const Bytes wire = {0xA1, 0x10, 0x3E, 0x00, 0x10, 0x0D, 0x14, 0x0D,  // data 3E 00 0D, checksum 0x14
                      0xA1, 0x10, 0x3E, 0x21, 0x0D, 0x3E};
  kr_prog::ReplyParser p;
  std::vector<Frame> got;
  for (uint8_t b : wire) {
    p.Feed(&b, 1);
    Frame f;
    while (p.Next(&f)) got.push_back(f);
  }
  ASSERT_EQ(got.size(), 3u);
  Bytes data;
  ASSERT_TRUE(kr_prog::DecodeData(got[0], &data));
  EXPECT_EQ(data, (Bytes{0x3E, 0x00, 0x0D}));
  ASSERT_TRUE(kr_prog::DecodeData(got[1], &data));
  EXPECT_EQ(data, (Bytes{0x3E}));
  EXPECT_EQ(got[2].kind, Frame::Kind::kPrompt);
}

// ---- TEA and CRC ---------------------------------------------------------------------

TEST(ProgCiphers, TeaAndCrcMatchIndependentValues) {
  // The published all-zero TEA vector, and the answer to time 0x01234567,
  // serial 0x89ABCDEF under key 10 11 .. 1F, both computed with a separate
  // script from the cipher's definition.
  const uint8_t zero[16] = {};
  uint32_t v[2] = {0, 0};
  kr_prog::TeaEncipher(v, zero);
  EXPECT_EQ(v[0], 0x41EA3A0Au);
  EXPECT_EQ(v[1], 0x94BAA940u);
  uint8_t key[16];
  for (int i = 0; i < 16; i++) key[i] = static_cast<uint8_t>(0x10 + i);
  kr_prog::Challenge c;
  c.time = 0x01234567;
  c.serial = 0x89ABCDEF;
  uint8_t answer[8];
  kr_prog::AnswerChallenge(c, key, answer);
  EXPECT_EQ(Bytes(answer, answer + 8), (Bytes{0x96, 0x54, 0x30, 0xB0, 0xC0, 0x4D, 0x10, 0xFA}));

  const Bytes check = B("123456789");
  EXPECT_EQ(kr_prog::Crc32(check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(kr_prog::Crc32(check.data() + 4, 5, kr_prog::Crc32(check.data(), 4)), 0xCBF43926u) << "continued";
  EXPECT_EQ(kr_prog::Crc32(nullptr, 0), 0u);
}

TEST(ProgCiphers, KeyTextIsThirtyTwoHexDigits) {
  uint8_t key[16];
  EXPECT_TRUE(kr_prog::ParseKeyText("00112233 44556677\n8899aabbCCDDEEFF\n", key));
  EXPECT_EQ(key[0], 0x00);
  EXPECT_EQ(key[5], 0x55);
  EXPECT_EQ(key[15], 0xFF);
  for (const char* bad : {"", "0011", "00112233445566778899AABBCCDDEEFF00", "0011223344556677889AABBCCDDEEFG"}) {
    EXPECT_FALSE(kr_prog::ParseKeyText(bad, key)) << bad;
  }
}

// ---- Bit streams ---------------------------------------------------------------------

struct StreamCase {
  const char* what;
  std::vector<kr_prog::FieldFormat> formats;
  std::vector<std::vector<std::vector<uint32_t>>> values;
  Bytes stream;
};

const StreamCase kStreams[] = {
    {"widths 3/5/8", {{3, 0, 1}, {5, 0, 1}, {8, 0, 1}}, {{{5}, {17}, {200}}}, {0x8D, 0xC8}},
    {"widths 3/5/4: last byte holds 4 bits", {{3, 0, 1}, {5, 0, 1}, {4, 0, 1}}, {{{5}, {17}, {9}}}, {0x8D, 0x09}},
    {"counted kind 1, two 4-bit elements", {{4, 1, 3}}, {{{0xA, 0x5}}}, {0x02, 0x5A}},
    {"counted, empty", {{8, 2, 10}}, {{{}}, {{7}}}, {0x00, 0x00, 0x01, 0x00, 0x07}},
    {"32-bit value across bytes", {{1, 0, 1}, {32, 0, 1}}, {{{1}, {0x80000001}}}, {0x03, 0x00, 0x00, 0x00, 0x01}},
    {"no records", {{8, 0, 1}}, {}, {}},
};

TEST(ProgStreams, TablesEncodeAndDecodeLeastSignificantBitFirst) {
  for (const StreamCase& c : kStreams) {
    kr_prog::TableValues t{c.values};
    Bytes stream;
    std::string error;
    ASSERT_TRUE(kr_prog::EncodeTable(t, c.formats, &stream, &error)) << c.what << ": " << error;
    EXPECT_EQ(stream, c.stream) << c.what;
    kr_prog::TableValues back;
    ASSERT_TRUE(kr_prog::DecodeTable(c.stream, static_cast<uint16_t>(c.values.size()), c.formats, &back, &error))
        << c.what << ": " << error;
    EXPECT_EQ(back.values, c.values) << c.what;
  }
}

TEST(ProgStreams, MalformedTableStreamsAreRefused) {
  const std::vector<kr_prog::FieldFormat> f358 = {{3, 0, 1}, {5, 0, 1}, {8, 0, 1}};
  struct Case {
    const char* what;
    std::vector<kr_prog::FieldFormat> formats;
    uint16_t records;
    Bytes stream;
  };
  const Case cases[] = {
      {"a surplus byte", f358, 1, {0x8D, 0xC8, 0x00}},
      {"set padding bits", {{3, 0, 1}, {5, 0, 1}, {4, 0, 1}}, 1, {0x8D, 0x19}},
      {"stream ends early", f358, 2, {0x8D, 0xC8, 0x8D}},
      {"count above the maximum", {{4, 1, 3}}, 1, {0x04, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    kr_prog::TableValues t;
    std::string error;
    EXPECT_FALSE(kr_prog::DecodeTable(c.stream, c.records, c.formats, &t, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  std::string error;
  kr_prog::TableValues t{{{{1}, {2}}}};
  Bytes s;
  EXPECT_FALSE(kr_prog::EncodeTable(t, f358, &s, &error)) << "a record short of a field";
  t.values = {{{1, 2}, {2}, {3}}};
  EXPECT_FALSE(kr_prog::EncodeTable(t, f358, &s, &error)) << "a fixed field with too many elements";
}

// A hostile radio declared 65,535 records of 255 empty fields: decoding
// built 16.7 million element lists (about 400 MB, seconds per table).
TEST(ProgStreams, TableOfMoreValuesThanAPartitionHoldsIsRefusedBeforeDecoding) {
  const std::vector<kr_prog::FieldFormat> empty_fields(255, kr_prog::FieldFormat{8, 0, 0});
  kr_prog::TableValues t;
  std::string error;
  EXPECT_FALSE(kr_prog::DecodeTable({}, 65535, empty_fields, &t, &error));
  EXPECT_NE(error.find("more values than a partition holds"), std::string::npos) << error;
  EXPECT_TRUE(t.values.empty());
  // The bound itself: records x fields up to one value per bit of the partition.
  const uint16_t fits = static_cast<uint16_t>(kr_prog::kTableMaxValues / 255 / 64);
  EXPECT_TRUE(kr_prog::DecodeTable({}, fits, empty_fields, &t, &error)) << error;
}

TEST(ProgStreams, DirectoriesDecodeAndExpandToFieldFormats) {
  const std::vector<kr_prog::TableDirEntry> tables = {{3, 24, 2, 2, 3}, {9, 0, 0, 0, 0}};
  const std::vector<kr_prog::FieldDirEntry> fields = {{3, 0, 8, 0, 1, 2}, {3, 1, 4, 1, 3, 1}};
  const Bytes tdir = kr_prog::EncodeTableDirectory(tables);
  // Table 3: 03, 24 = 18 00, 2 = 02 00, 02, 03 (LSB first, so 16-bit values low byte first).
  EXPECT_EQ(Bytes(tdir.begin(), tdir.begin() + 7), (Bytes{0x03, 0x18, 0x00, 0x02, 0x00, 0x02, 0x03}));
  std::vector<kr_prog::TableDirEntry> t2;
  std::vector<kr_prog::FieldDirEntry> f2;
  std::string error;
  ASSERT_TRUE(kr_prog::DecodeTableDirectory(tdir, &t2, &error)) << error;
  ASSERT_EQ(t2.size(), 2u);
  EXPECT_EQ(t2[0].record_bits, 24);
  EXPECT_EQ(t2[0].field_count, 3);
  EXPECT_EQ(t2[1].table, 9);
  ASSERT_TRUE(kr_prog::DecodeFieldDirectory(kr_prog::EncodeFieldDirectory(fields), &f2, &error)) << error;
  ASSERT_EQ(f2.size(), 2u);
  EXPECT_EQ(f2[1].prefix, 1);
  EXPECT_EQ(f2[1].count, 3);

  std::vector<kr_prog::FieldFormat> formats;
  ASSERT_TRUE(kr_prog::TableFormats(f2, 3, 3, &formats, &error)) << error;
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(formats[1].width, 8);
  EXPECT_EQ(formats[2].width, 4);
  EXPECT_EQ(formats[2].prefix, 1);
  EXPECT_TRUE(kr_prog::TableFormats(f2, 9, 0, &formats, &error)) << "no fields";
  ASSERT_TRUE(kr_prog::TableFormats(f2, 3, 5, &formats, &error)) << "fields 3 and 4 absent: " << error;
  EXPECT_EQ(formats.size(), 3u);

  struct Bad {
    const char* what;
    Bytes tdir;
    std::vector<kr_prog::FieldDirEntry> fdir;
    uint8_t table, fields;
  };
  const Bad bad[] = {
      {"partial record", Bytes(tdir.begin(), tdir.end() - 1), fields, 3, 3},
      {"tables out of order", kr_prog::EncodeTableDirectory({{9, 0, 0, 0, 0}, {3, 8, 1, 1, 1}}), fields, 3, 3},
      {"pseudo-table listed", kr_prog::EncodeTableDirectory({{2, 8, 1, 1, 1}}), fields, 3, 3},
      {"entries out of order", tdir, {{3, 1, 8, 0, 1, 2}, {3, 0, 4, 1, 3, 1}}, 3, 3},
      {"more formats than fields", tdir, fields, 3, 2},
      {"width 0", tdir, {{3, 0, 0, 0, 1, 3}}, 3, 3},
      {"prefix kind 4", tdir, {{3, 0, 8, 4, 1, 3}}, 3, 3},
  };
  for (const Bad& b : bad) {
    std::vector<kr_prog::TableDirEntry> t;
    const bool dir_ok = kr_prog::DecodeTableDirectory(b.tdir, &t, &error);
    const bool formats_ok = kr_prog::TableFormats(b.fdir, b.table, b.fields, &formats, &error);
    EXPECT_FALSE(dir_ok && formats_ok) << b.what;
  }
}

// ---- Image file ----------------------------------------------------------------------

kr_prog::Image SmallImage() {
  kr_prog::Image im;
  im.instance = 2;
  im.sections = {
      {1, kr_prog::EncodeTableDirectory({{3, 16, 1, 1, 2}, {5, 8, 0, 1, 1}})},
      {2, kr_prog::EncodeFieldDirectory({{3, 0, 8, 0, 1, 2}, {5, 0, 8, 0, 1, 1}})},
      {3, {0x41, 0x42}},
      {5, {}},
  };
  return im;
}

TEST(ProgImageFile, SavedImagesLoadBackAndDamageIsFound) {
  kr_prog::Image empty;
  empty.sections = {{1, {}}, {2, {}}};
  const Bytes header = kr_prog::SaveImage(empty);
  EXPECT_EQ(header, (Bytes{0x4B, 0x52, 0x43, 0x50, 0x49, 0x4D, 0x47, 0x31, 0x01, 0x00, 0x00, 0x02,  //
                           0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              //
                           0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

  const kr_prog::Image im = SmallImage();
  std::string error;
  ASSERT_TRUE(kr_prog::CheckImage(im, &error)) << error;
  EXPECT_EQ(kr_prog::LastTable(im), 5);
  const Bytes file = kr_prog::SaveImage(im);
  kr_prog::Image back;
  ASSERT_TRUE(kr_prog::LoadImage(file, &back, &error)) << error;
  EXPECT_EQ(back.instance, 2);
  ASSERT_EQ(back.sections.size(), 4u);
  EXPECT_EQ(back.sections[2].stream, (Bytes{0x41, 0x42}));

  struct Damage {
    const char* what;
    std::function<void(Bytes*)> apply;
  };
  const Damage damage[] = {
      {"magic", [](Bytes* b) { (*b)[0] = 'X'; }},
      {"a stream byte", [](Bytes* b) { (*b)[b->size() - 11] ^= 1; }},
      {"cut short", [](Bytes* b) { b->pop_back(); }},
      {"a byte too many", [](Bytes* b) { b->push_back(0); }},
      {"one section fewer", [](Bytes* b) { (*b)[11] = 3; }},
  };
  for (const Damage& d : damage) {
    Bytes b = file;
    d.apply(&b);
    EXPECT_FALSE(kr_prog::LoadImage(b, &back, &error)) << d.what;
  }
  kr_prog::Image wrong = im;
  wrong.sections[2].stream.push_back(0);
  EXPECT_FALSE(kr_prog::CheckImage(wrong, &error)) << "surplus bits in a table";
  wrong = im;
  std::swap(wrong.sections[2], wrong.sections[3]);
  EXPECT_FALSE(kr_prog::CheckImage(wrong, &error)) << "tables out of directory order";
}

// ---- Client logic against a scripted peer --------------------------------------------

// Collects each line the client sends (unescaped, without CR) and answers it
// with the bytes the script returns.
class ScriptedPeer : public kr_prog::Transport {
 public:
  std::function<Bytes(const Bytes& line)> script;
  std::vector<Bytes> lines;

  bool Send(const uint8_t* data, size_t length) override {
    for (size_t i = 0; i < length; i++) {
      const uint8_t b = data[i];
      if (escape_) {
        escape_ = false;
        line_.push_back(b);
      } else if (b == 0x10 && !line_.empty() && (line_[0] & 0x80)) {
        escape_ = true;
      } else if (b == 0x0D) {
        lines.push_back(line_);
        const Bytes reply = script(line_);
        out_.insert(out_.end(), reply.begin(), reply.end());
        line_.clear();
      } else {
        line_.push_back(b);
      }
    }
    return true;
  }
  long Receive(uint8_t* out, size_t max, uint32_t) override {
    size_t n = 0;
    while (n < max && !out_.empty()) {
      out[n++] = out_.front();
      out_.pop_front();
    }
    return static_cast<long>(n);
  }
  void Prompt() { out_.push_back('>'); }

 private:
  Bytes line_;
  std::deque<uint8_t> out_;
  bool escape_ = false;
};

// A text data reply: hex of data + checksum, CR.
Bytes TextData(const Bytes& data) {
  std::string s;
  char buf[3];
  for (uint8_t b : data) {
    snprintf(buf, sizeof buf, "%02X", b);
    s += buf;
  }
  snprintf(buf, sizeof buf, "%02X", kr_prog::Checksum8(data.data(), data.size()));
  return B(s + buf + "\r");
}

TEST(ProgClientLogic, ChallengeIsAnsweredWithTheKeyAndTheCommandSentAgain) {
  uint8_t key[16];
  for (int i = 0; i < 16; i++) key[i] = static_cast<uint8_t>(0x10 + i);
  const Bytes right = {0x98, 0x96, 0x54, 0x30, 0xB0, 0xC0, 0x4D, 0x10, 0xFA};
  for (bool with_key : {true, false}) {
    ScriptedPeer peer;
    bool passed = false;
    peer.script = [&](const Bytes& line) -> Bytes {
      if (line[0] == 0x98) {
        passed = line == right;
        return B(passed ? ">" : "{C25}\r>");
      }
      if (!passed) return B("ac0000000701" "89ABCDEF" "01234567\r>");
      return B("{C07}\r>");  // the command itself then fails with its own result
    };
    peer.Prompt();
    kr_prog::Client client(peer);
    if (with_key) client.SetKey(key);
    ASSERT_TRUE(client.Connect().ok());
    std::vector<Frame> frames;
    const kr_prog::Result r = client.Run(kr_prog::kCmdCommit, nullptr, 0, &frames);
    if (with_key) {
      EXPECT_EQ(r.status, kr_prog::Status::kRadio) << kr_prog::Describe(r);
      EXPECT_EQ(r.code, 7u);
      ASSERT_EQ(peer.lines.size(), 3u);
      EXPECT_EQ(peer.lines[1], right);
      EXPECT_EQ(peer.lines[2], Bytes{0x81});
    } else {
      EXPECT_EQ(r.status, kr_prog::Status::kAccess) << kr_prog::Describe(r);
      EXPECT_EQ(peer.lines.size(), 1u) << "nothing is sent without a key";
    }
  }
}

TEST(ProgClientLogic, WrongAnswerIsAnAccessFailure) {
  ScriptedPeer peer;
  peer.script = [](const Bytes& line) -> Bytes {
    if (line[0] == 0x98) return {0xA2, 25, 0x45, 0x0D, 0x3E};
    return B("ac0000000701" "89ABCDEF" "01234567\r>");
  };
  peer.Prompt();
  kr_prog::Client client(peer);
  const uint8_t key[16] = {};
  client.SetKey(key);
  ASSERT_TRUE(client.Connect().ok());
  std::vector<Frame> frames;
  const kr_prog::Result r = client.Run(kr_prog::kCmdBegin, nullptr, 0, &frames);
  EXPECT_EQ(r.status, kr_prog::Status::kAccess);
  EXPECT_EQ(r.code, 25u);
  EXPECT_EQ(peer.lines.size(), 2u);
}

TEST(ProgClientLogic, ChunkedReadsCheckTablePrefixSequenceAndLength) {
  struct Case {
    const char* what;
    std::vector<Bytes> chunks;
    bool ok;
  };
  Bytes many;
  std::vector<Bytes> long_run;  // 130 chunks: sequence 0..127, then 1, 2
  for (int i = 0; i < 130; i++) {
    const uint8_t seq = static_cast<uint8_t>(i <= 127 ? i : i - 127);
    long_run.push_back({7, seq, 1, static_cast<uint8_t>(i)});
    many.push_back(static_cast<uint8_t>(i));
  }
  const Case cases[] = {
      {"two chunks", {{7, 0, 2, 0xAA, 0xBB}, {7, 1, 1, 0xCC}}, true},
      {"sequence wraps to 1", long_run, true},
      {"sequence skips", {{7, 0, 1, 0xAA}, {7, 2, 1, 0xBB}}, false},
      {"another table", {{8, 0, 1, 0xAA}}, false},
      {"length byte wrong", {{7, 0, 3, 0xAA, 0xBB}}, false},
  };
  for (bool binary : {false, true}) {
    for (const Case& c : cases) {
      ScriptedPeer peer;
      peer.script = [&](const Bytes& line) -> Bytes {
        EXPECT_EQ(line, binary ? (Bytes{0x85, 7}) : B("r07")) << c.what;
        Bytes out;
        for (const Bytes& chunk : c.chunks) {
          if (binary) {
            out.push_back(0xA1);
            for (uint8_t b : chunk) {
              if (kr_prog::IsSpecialByte(b)) out.push_back(0x10);
              out.push_back(b);
            }
            const uint8_t sum = kr_prog::Checksum8(chunk.data(), chunk.size(), 0xA1);
            if (kr_prog::IsSpecialByte(sum)) out.push_back(0x10);
            out.push_back(sum);
            out.push_back(0x0D);
          } else {
            const Bytes t = TextData(chunk);
            out.insert(out.end(), t.begin(), t.end());
          }
        }
        out.push_back('>');
        return out;
      };
      peer.Prompt();
      kr_prog::Client client(peer);
      client.SetBinary(binary);
      ASSERT_TRUE(client.Connect().ok());
      Bytes stream;
      const kr_prog::Result r = client.ReadStream(7, &stream);
      EXPECT_EQ(r.ok(), c.ok) << c.what << (binary ? " binary: " : " text: ") << kr_prog::Describe(r);
      if (c.ok && c.chunks.size() == 2) {
        EXPECT_EQ(stream, (Bytes{0xAA, 0xBB, 0xCC}));
      }
      if (c.ok && c.chunks.size() == 130) {
        EXPECT_EQ(stream, many);
      }
    }
  }
}

TEST(ProgClientLogic, StreamsAreWrittenAsNumberedBlocksThenABareLine) {
  ScriptedPeer peer;
  peer.script = [](const Bytes&) { return B(">"); };
  peer.Prompt();
  kr_prog::Client client(peer);
  ASSERT_TRUE(client.Connect().ok());
  Bytes stream(600);
  for (size_t i = 0; i < stream.size(); i++) stream[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(client.WriteStream(9, stream).ok());
  // 255 + 255 + 90 bytes: "w" with sequence 0, then "ws" 1 and 2, then a bare CR.
  ASSERT_EQ(peer.lines.size(), 4u);
  const size_t sizes[] = {255, 255, 90};
  Bytes joined;
  for (size_t i = 0; i < 3; i++) {
    const Bytes& l = peer.lines[i];
    const size_t head = i == 0 ? 4 : 3;  // opcode, seq, [table], k
    ASSERT_EQ(l.size(), head + sizes[i] + 1) << i;
    EXPECT_EQ(l[0], i == 0 ? 0x89 : 0x8B) << i;
    EXPECT_EQ(l[1], i) << "sequence";
    if (i == 0) {
      EXPECT_EQ(l[2], 9) << "table";
    }
    EXPECT_EQ(l[head - 1], sizes[i]);
    EXPECT_EQ(kr_prog::Checksum8(l.data() + 1, l.size() - 1), 0) << "block checksum " << i;
    joined.insert(joined.end(), l.begin() + static_cast<long>(head), l.end() - 1);
  }
  EXPECT_EQ(joined, stream);
  EXPECT_TRUE(peer.lines[3].empty());
}

TEST(ProgClientLogic, LateResultAndSilenceAreReported) {
  // The block's own prompt comes first; its result arrives with the bare CR.
  ScriptedPeer peer;
  peer.script = [](const Bytes& line) { return line.empty() ? B("{E06-}\r>") : B(">"); };
  peer.Prompt();
  kr_prog::Client client(peer);
  ASSERT_TRUE(client.Connect().ok());
  kr_prog::Result r = client.WriteStream(3, {1, 2, 3});
  EXPECT_EQ(r.status, kr_prog::Status::kRadio);
  EXPECT_EQ(r.code, 6u);

  // A session that prompted before the connection: a bare CR brings a prompt.
  ScriptedPeer late;
  late.script = [](const Bytes& line) { return line.empty() ? B(">") : Bytes{}; };
  kr_prog::Client joined(late);
  EXPECT_TRUE(joined.Connect().ok());
  EXPECT_EQ(late.lines, std::vector<Bytes>{Bytes{}});

  ScriptedPeer silent;
  silent.script = [](const Bytes&) { return Bytes{}; };
  kr_prog::Client quiet(silent);
  EXPECT_EQ(quiet.Connect().status, kr_prog::Status::kTimeout);
}

// A hostile radio that streams data replies without ever prompting: the
// client kept every frame in memory for as long as bytes came.
TEST(ProgClientLogic, EndlessReplyIsRefusedOnceItPassesAPartition) {
  ScriptedPeer peer;
  peer.script = [](const Bytes& line) {
    if (line.empty()) return B(">");
    Bytes flood;
    const Bytes chunk = TextData(Bytes(200, 0x55));
    while (flood.size() <= kr_prog::kReplyMaxBytes) flood.insert(flood.end(), chunk.begin(), chunk.end());
    return flood;
  };
  peer.Prompt();
  kr_prog::Client client(peer);
  ASSERT_TRUE(client.Connect().ok());
  std::vector<std::vector<uint8_t>> items;
  EXPECT_EQ(client.ReadInfo(&items).status, kr_prog::Status::kBadReply);
}

}  // namespace
