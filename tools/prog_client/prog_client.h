// Programming client: the host side of the radio's programming protocol.
//
// Layers, each usable on its own (the tests drive every one):
// - Transport: a byte stream with a receive time-out (TCP to a simulator
//   port, or an in-process port in tests).
// - Framing: commands in text form (name + upper-case hex + CR) or binary
//   form (opcode + escaped bytes + CR); replies split into frames (a line of
//   text, a binary reply with its opcode, or the prompt ">").
// - Streams: the LSB-first bit streams of the table directory (table 1),
//   the field directory (table 2) and the database tables (3 and up).
// - Client: commands with the access challenge answered, chunked reads,
//   block writes, whole-instance export and full-image import.
// - Image file: an exported instance (format below).
//
// The access key is a secret: the client keeps its own copy, never prints
// it and wipes it when it is destroyed; errors never carry key material.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kr_prog {

// ---- Transport -----------------------------------------------------------------------

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends every byte; false when the stream is broken.
  virtual bool Send(const uint8_t* data, size_t length) = 0;
  // Waits up to timeout_ms for at least one byte and returns what is there
  // (up to max): the count, 0 on time-out, -1 when the stream closed or broke.
  virtual long Receive(uint8_t* out, size_t max, uint32_t timeout_ms) = 0;
};

// TCP connection to host:port (e.g. a simulator serial port). Null with
// *error set when the connection cannot be made.
std::unique_ptr<Transport> ConnectTcp(const std::string& host, uint16_t port, std::string* error);

// ---- Results -------------------------------------------------------------------------

enum class Status : uint8_t {
  kOk,
  kTimeout,    // no byte within the time-out
  kClosed,     // the stream closed or broke
  kBadReply,   // a reply that does not parse, a wrong checksum or chunk sequence
  kRadio,      // the radio answered with an error code (code)
  kAccess,     // the radio wants the access answer and no key is set, or it refused it (code 25)
  kBadData,    // a stream or image file that does not decode
};

struct Result {
  Status status = Status::kOk;
  uint32_t code = 0;  // the radio's result code for kRadio / kAccess
  std::string detail;
  bool ok() const { return status == Status::kOk; }
};

// A printable one-line description.
std::string Describe(const Result& r);

// Radio result codes the client acts on.
constexpr uint32_t kResultAccess = 25;

// ---- Commands and framing ------------------------------------------------------------

struct Command {
  const char* name;  // text form
  uint8_t opcode;    // binary form
};

// The commands the client sends.
inline constexpr Command kCmdIdentity{"ld", 0x90};
inline constexpr Command kCmdSelectInstance{"p", 0x91};
inline constexpr Command kCmdAnswer{"ar", 0x98};
inline constexpr Command kCmdRead{"r", 0x85};
inline constexpr Command kCmdList{"l", 0x84};
inline constexpr Command kCmdCrc{"c", 0x94};
inline constexpr Command kCmdBegin{"b", 0x80};
inline constexpr Command kCmdImage{"i", 0x83};
inline constexpr Command kCmdWrite{"w", 0x89};
inline constexpr Command kCmdWriteSelected{"ws", 0x8B};
inline constexpr Command kCmdCommit{"e", 0x81};
inline constexpr Command kCmdAbort{"a", 0x82};
inline constexpr Command kCmdVaCount{"van", 0xA0};
inline constexpr Command kCmdVaRead{"var", 0x9F};
inline constexpr Command kCmdVaWrite{"vaw", 0x9D};
inline constexpr Command kCmdVaFinish{"vaf", 0xA2};

// Bytes on the line that a binary command must escape with kEscape: CR ends
// the line, the escape itself, '^' restarts the radio into the boot loader,
// and '>' (the prompt) for symmetry with the radio's replies.
constexpr uint8_t kEscape = 0x10;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kPrompt = 0x3E;
constexpr uint8_t kBootRequest = 0x5E;
bool IsSpecialByte(uint8_t b);

// The radio's line buffer; a command must not pass it once decoded.
constexpr size_t kLineMax = 520;

// What the client accepts from a radio is bounded by the largest codeplug
// partition (instance 1: 1000 blocks of 512 bytes): no table holds more, so
// a reply or a table that claims more comes from a broken or hostile radio
// and is refused before it costs memory or time.
constexpr size_t kPartitionMaxBytes = 1000 * 512;
// Bytes of one command's reply: a whole partition in text form (two digits
// per byte) with room for the chunks' framing.
constexpr size_t kReplyMaxBytes = 3 * kPartitionMaxBytes;
// Field values of one table (records x fields): one per bit of the partition.
constexpr size_t kTableMaxValues = 8 * kPartitionMaxBytes;

// name + two upper-case hex digits per parameter byte + CR.
std::vector<uint8_t> EncodeText(const Command& cmd, const uint8_t* params, size_t count);
// opcode + parameter bytes (special bytes escaped) + CR.
std::vector<uint8_t> EncodeBinary(const Command& cmd, const uint8_t* params, size_t count);

// Two's complement of the 8-bit sum: the block checksum of "w"/"ws" and the
// reply checksum (a reply's bytes, checksum included, sum to 0).
uint8_t Checksum8(const uint8_t* bytes, size_t count, uint8_t start = 0);

// Parameters of a write block: "w" (seq, table, k, data, checksum) and
// "ws" (seq, k, data, checksum). k = count <= 255.
std::vector<uint8_t> WriteBlockParams(uint8_t seq, uint8_t table, const uint8_t* data, size_t count);
std::vector<uint8_t> WriteSelectedBlockParams(uint8_t seq, const uint8_t* data, size_t count);

// One unit of the radio's output.
struct Frame {
  enum class Kind : uint8_t { kPrompt, kText, kBinary };
  Kind kind = Kind::kPrompt;
  uint8_t opcode = 0;          // kBinary: the reply opcode (0xA0..0xA4)
  std::vector<uint8_t> bytes;  // kText: the characters; kBinary: the unescaped data incl. any checksum
};

// Splits the radio's output into frames. A byte with bit 7 set at the start
// of a frame opens a binary reply; a raw '>' outside a reply is the prompt;
// anything else opens a text line. 0x10 escapes the next byte in both forms,
// so an escaped '>' (or CR) is data; a raw CR ends the reply.
class ReplyParser {
 public:
  void Feed(const uint8_t* data, size_t count);
  // The oldest complete frame; false when none is complete.
  bool Next(Frame* out);
  void Reset();

 private:
  enum class State : uint8_t { kIdle, kText, kBinary };
  State state_ = State::kIdle;
  bool escape_ = false;
  Frame current_;
  std::vector<Frame> ready_;
  size_t taken_ = 0;
};

enum class ReplyKind : uint8_t { kData, kCrc, kError, kChallenge, kUnknown };

// What a reply frame is. Text lines carry no opcode: '{' starts an error,
// "ac" a challenge, hex digits a data or CRC reply (the caller knows which).
ReplyKind Classify(const Frame& f);

// Error reply: "{Cnn}" / "{Enn-}" in text, A2/A3 + code + checksum in binary.
bool DecodeError(const Frame& f, uint32_t* code);
// Data reply (0xA1): hex pairs + checksum in text, escaped bytes + checksum
// in binary. False on a bad digit or checksum.
bool DecodeData(const Frame& f, std::vector<uint8_t>* data);
// CRC reply (0xA0): four bytes, big-endian, no checksum.
bool DecodeCrc(const Frame& f, uint32_t* crc);

// The access challenge: "ac" + key id (8 hex) + "01" + serial (8) + time (8),
// after the opcode 0xA4 in a binary reply when the radio sends one.
struct Challenge {
  uint32_t key_id = 0;
  uint32_t serial = 0;
  uint32_t time = 0;
};
bool DecodeChallenge(const Frame& f, Challenge* out);

// ---- Ciphers and checks --------------------------------------------------------------

// TEA encipherment (32 cycles, delta 0x9E3779B9) of {v[0], v[1]} under the
// key given as 16 bytes (four big-endian words).
void TeaEncipher(uint32_t v[2], const uint8_t key[16]);
// The 8 answer bytes of "ar": TEA of {time, serial}, each word big-endian.
void AnswerChallenge(const Challenge& c, const uint8_t key[16], uint8_t answer[8]);

// CRC-32 (reflected 0xEDB88320, initial and final inversion); continue a run
// by passing the previous result as crc.
uint32_t Crc32(const uint8_t* data, size_t count, uint32_t crc = 0);

// ---- Bit streams ---------------------------------------------------------------------

// Values leave least significant bit first: the low bits of a value fill the
// low bits of the current byte. Widths 1..32.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t count) : data_(data), count_(count) {}
  bool Take(unsigned width, uint32_t* value);
  size_t BitsLeft() const { return count_ * 8 - pos_; }
  // True when what is left is fewer than 8 bits and all of them 0 (the
  // padding of the last byte).
  bool OnlyPaddingLeft() const;

 private:
  const uint8_t* data_;
  size_t count_;
  size_t pos_ = 0;
};

class BitWriter {
 public:
  void Put(uint32_t value, unsigned width);
  // The stream, the last byte holding the remaining bits in its low end.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  unsigned used_ = 8;  // bits used in the last byte
};

// Table directory record (56 bits): table 8, record size in bits 16,
// record count 16, step-byte count 8, field count 8.
struct TableDirEntry {
  uint8_t table;
  uint16_t record_bits;
  uint16_t record_count;
  uint8_t step_bytes;
  uint8_t field_count;
};
// Field directory record (56 bits): table 8, entry index 8, element width 8,
// count-prefix kind 8, element count 16, step byte 8 (the entry defines that
// many consecutive fields, numbered on from the entry before; entry 0 starts
// at field 0).
struct FieldDirEntry {
  uint8_t table;
  uint8_t entry;
  uint8_t width;
  uint8_t prefix;
  uint16_t count;
  uint8_t step;
};
struct FieldFormat {
  uint8_t width;   // bits per element, 1..32
  uint8_t prefix;  // 0 fixed count; 1..3 the count leads in 8 x prefix bits
  uint16_t count;  // fixed count, or the maximum of a counted field
};

bool DecodeTableDirectory(const std::vector<uint8_t>& stream, std::vector<TableDirEntry>* out, std::string* error);
bool DecodeFieldDirectory(const std::vector<uint8_t>& stream, std::vector<FieldDirEntry>* out, std::string* error);
std::vector<uint8_t> EncodeTableDirectory(const std::vector<TableDirEntry>& entries);
std::vector<uint8_t> EncodeFieldDirectory(const std::vector<FieldDirEntry>& entries);

// The formats of a table's fields from its field directory entries (in
// entry order). Fields past the defined ones, up to field_count, are absent:
// the table has room for them but no descriptor, and they take no bits in
// the stream. False when an entry is out of order, a format is impossible,
// or more fields are defined than the table has.
bool TableFormats(const std::vector<FieldDirEntry>& dir, uint8_t table, uint8_t field_count,
                  std::vector<FieldFormat>* out, std::string* error);

// A database table's values: values[record][field] = the elements.
struct TableValues {
  std::vector<std::vector<std::vector<uint32_t>>> values;
};
// Record by record, field by field: a counted field puts its count first
// (8 x prefix bits), then each element with the field's width. A table of
// more than kTableMaxValues field values is refused before decoding.
bool DecodeTable(const std::vector<uint8_t>& stream, uint16_t record_count, const std::vector<FieldFormat>& formats,
                 TableValues* out, std::string* error);
bool EncodeTable(const TableValues& table, const std::vector<FieldFormat>& formats, std::vector<uint8_t>* stream,
                 std::string* error);

// ---- Instance image and its file -----------------------------------------------------

// An instance as streams: table 1 (the table directory), table 2 (the field
// directory), then every database table in directory order.
struct ImageSection {
  uint8_t table;
  std::vector<uint8_t> stream;
};
struct Image {
  uint8_t instance = 1;
  std::vector<ImageSection> sections;
  const ImageSection* Find(uint8_t table) const;
};

// Checks that the directories decode, that every table of the directory has
// a section and decodes with its formats, and that nothing else is there.
bool CheckImage(const Image& image, std::string* error);
// The highest table number of the table directory (the rebuild's last table).
uint8_t LastTable(const Image& image);

// Image file, all numbers big-endian:
//   OFFSET  SIZE  FIELD
//   0       8     magic "KRCPIMG1" (the trailing digit is the format version)
//   8       1     instance 0..3
//   9       1     reserved, 0
//   10      2     section count n
//   12      ...   n sections, in order: table 1, table 2, database tables
// Section:
//   0       1     table number
//   1       1     reserved, 0
//   2       4     stream length L in bytes
//   6       4     CRC-32 of the stream (the radio's "c" value of the table)
//   10      L     the table's stream as "r" reads it
// Example: instance 1 with an empty table directory and field directory
//   4B 52 43 50 49 4D 47 31 01 00 00 02
//   01 00 00 00 00 00 00 00 00 00   02 00 00 00 00 00 00 00 00 00
std::vector<uint8_t> SaveImage(const Image& image);
bool LoadImage(const std::vector<uint8_t>& bytes, Image* out, std::string* error);

// ---- Client --------------------------------------------------------------------------

struct ClientOptions {
  bool binary = true;                // send commands in binary form
  uint32_t reply_timeout_ms = 5000;  // longest silence while a reply is due
  uint32_t write_timeout_ms = 60000; // longest silence in "b", "e" and a write block
};

class Client {
 public:
  Client(Transport& transport, ClientOptions options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Copies the 16-byte access key (the caller wipes its own copy).
  void SetKey(const uint8_t key[16]);
  void SetBinary(bool on) { options_.binary = on; }

  // Waits for the radio's first prompt; when none comes within 500 ms (the
  // session began before this connection), sends a bare CR for one.
  Result Connect();

  // One command; frames gets every frame before the prompt. A challenge is
  // answered (once) and the command sent again. An error reply gives kRadio;
  // a reply of more than kReplyMaxBytes gives kBadReply.
  Result Run(const Command& cmd, const uint8_t* params, size_t count, std::vector<Frame>* frames,
             uint32_t timeout_ms = 0);
  // A bare CR: reports a result left pending by a command that prompted early.
  Result Flush(uint32_t timeout_ms = 0);

  Result SelectInstance(uint8_t instance);                     // "p"
  Result ReadInfo(std::vector<std::vector<uint8_t>>* items);   // "r" 0
  Result ReadStream(uint8_t table, std::vector<uint8_t>* stream);  // "r" t, chunks joined
  Result ListTables(std::vector<uint8_t>* tables);             // "l"
  Result TableCrc(uint8_t table, uint32_t* crc);               // "c" t
  Result CheckTableCrc(uint8_t table, uint32_t expected);      // "c" t + expected (24 when it differs)

  // "p", then tables 1 and 2 and every table of the directory; the image is
  // checked (CheckImage) before it is returned.
  Result ReadImage(uint8_t instance, Image* image);
  // "p", "b", "i", table 1, table 2 and each table as write blocks, then "e"
  // (commit) or "a" (abort).
  Result WriteImage(const Image& image, bool commit);
  // "c" of every section of the image against the CRC of its stream.
  Result VerifyImage(const Image& image);

  // The stream of one table as write blocks ("w" with sequence 0 selects the
  // table, "ws" blocks follow), then a bare CR to collect the result.
  Result WriteStream(uint8_t table, const std::vector<uint8_t>& stream);

  // Voice-announcement slots: the count ("van"), programming a slot with
  // "vaw" blocks and "vaf" (the radio pads an odd length with one 0xFF), and
  // reading it back ("var", chunks prefixed with the slot).
  Result VaSlotCount(uint16_t* count);
  Result VaProgramSlot(uint16_t slot, const std::vector<uint8_t>& data);
  Result VaReadSlot(uint16_t slot, std::vector<uint8_t>* data);

 private:
  Result Exchange(const Command& cmd, const uint8_t* params, size_t count, std::vector<Frame>* frames,
                  uint32_t timeout_ms);
  Result SendLine(const std::vector<uint8_t>& line);
  Result CollectUntilPrompt(std::vector<Frame>* frames, uint32_t timeout_ms);
  Result Answer(const Challenge& c);
  Result ReadChunks(const Command& cmd, const uint8_t* params, size_t count, int prefix_table,
                    std::vector<std::vector<uint8_t>>* chunks);

  Transport& transport_;
  ClientOptions options_;
  ReplyParser parser_;
  uint8_t key_[16] = {};
  bool have_key_ = false;
};

// Reads a 16-byte key given as 32 hex digits (white space ignored).
bool ParseKeyText(const std::string& text, uint8_t key[16]);
// Overwrites secret bytes (key material, answers) once they are used; the
// stores are volatile so they are not dropped as dead.
void WipeSecret(void* bytes, size_t count);

}  // namespace kr_prog
