// Over-the-air files written from the format's tables alone, without the
// firmware's code, so that a test can catch a firmware encoder and decoder
// that agree with each other but not with the format.
//
// File (big-endian): the 18-byte header, the extension, the payload.
//   OFFSET SIZE FIELD
//   0      1    format id, 0
//   1      4    SUFI
//   5      1    file type 0..3
//   6      4    payload length
//   10     4    payload CRC: CRC-32 (as zlib's crc32, from 0) of the payload
//   14     2    extension length: the fields and their terminator
//   16     2    header CRC: CRC-16/GSM (poly 0x1021, preset 0, inverted) over
//               these 18 bytes with this field 0, then the extension
//   18     ext  fields {u8 tag, u8 length, data}..., then 0xFF when any
// Example: SUFI 1, type 0, payload "ab", no fields:
//   00 00 00 00 01 00 00 00 00 02 9E 83 48 6D 00 00 30 52 61 62
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kr_otap_file {

using Bytes = std::vector<uint8_t>;

struct Field {
  uint8_t tag;  // 0xFF is the terminator, never a tag
  Bytes data;   // at most 255 bytes
};

uint16_t Crc16Gsm(const uint8_t* data, size_t n);
uint32_t Crc32(const uint8_t* data, size_t n);

// The whole file. Any SUFI and type are written as given (tests need the
// refused ones too).
Bytes Wrap(uint32_t sufi, uint8_t type, const std::vector<Field>& fields, const Bytes& payload);

// ---- Software files -------------------------------------------------------------
//
// Method record (the first 7 payload bytes of a type-0 file):
//   OFFSET SIZE FIELD
//   0      1    version 0
//   1      1    method: 0 plain, 1 one zlib stream, 2 BZDIFF40 patch
//   2      1    target 0..2
//   3      4    base offset, big-endian
//
// Target image: size bytes seeded from seed, with a boot information block
// at the target's block offset (target 0: 0x7FF00; 1 and 2: 0) whose words
// are big-endian:
//   OFFSET SIZE FIELD
//   0      8    magic 2A 2F 69 42 62 62 45 6C
//   8      8    "KR5100\0\0" (the zero byte ends the text in word 3)
//   16     4    segment table address: link base + block offset + 20
//   20     12k  segments {length in words, link start, checksum}, k <= 5
//   20+12k 4    0 (end of the table)
// Link bases: target 0: 0, 1: 0x580000, 2: 0x360000. The segments cover the
// image outside the block in up to 5 word-aligned pieces; each checksum is
// 0xFFFFFFFF minus the sum of the segment's words modulo 2^32.
//
// BZDIFF40 patch: "BZDIFF40", C, D, N as 8-byte numbers (magnitude least
// significant byte first, sign in bit 7 of byte 7), then the control stream
// (triples x, y, z as such numbers, 24 bytes each), the diff stream and the
// extra stream, each one zlib stream (compress2).

struct Triple {
  int64_t x, y, z;
  Bytes diff;   // x bytes added to the old image (shorter: the stream is short)
  Bytes extra;  // y bytes inserted
};
struct PatchPlan {
  std::vector<Triple> triples;
  bool has_n = false, has_c = false, has_d = false;
  int64_t n = 0, c = 0, d = 0;  // overrides; N defaults to the sum of x + y
};

void EncodeNumber(int64_t v, uint8_t out[8]);
Bytes Deflate(const Bytes& data);
// The image text a new target image carries unless told otherwise: the
// factory one's successor.
constexpr char kDefaultImageText[] = "QKR5100_1.00.00.0002";
constexpr size_t kImageTextMax = 31;  // the characters the radio reads back
// A target image of seeded bytes with a boot information block at the
// target's block offset: the 8 magic bytes, 2F 2A, the image text from byte
// 10 (zero-terminated, zeros to the end of its word), the address of the
// segment table in the next word and the table after it. The radio reads the
// text at byte 10 as the image's version (for target 0, 246 bytes before the
// end of its slot; for target 2, byte 10 of flash region 8). Empty when the
// target is above 2, size cannot hold the block, or the text is empty,
// longer than kImageTextMax or holds a byte outside 0x20..0x7E.
Bytes TargetImage(uint8_t target, uint32_t size, uint32_t seed, const std::string& text = kDefaultImageText);
// 1 to kImageTextMax characters, each 0x20..0x7E.
bool ImageTextValid(const std::string& text);
// Where TargetImage puts the segment table address word, from the block's
// start, for a text of length characters.
uint32_t ImageTableAddressAt(size_t length);
Bytes MethodRecord(uint8_t method, uint8_t target, uint32_t base);
Bytes PatchFromPlan(const PatchPlan& plan);
// A patch that turns old into new (always correct, not small): per 64 KiB
// region of new one triple adding the bytes old has at that position and
// inserting the rest.
Bytes PatchBetween(const Bytes& old_image, const Bytes& new_image);
// Reads a triples file: lines "N|C|D <value>" and "triple <x> <y> <z> [<diff
// hex>|- [<extra hex>]]" (missing data: zeros, up to 1 MiB), '#' comments.
bool ParseTriples(const std::string& text, PatchPlan* plan, std::string* error);

// ---- Manifests -----------------------------------------------------------------
//
// Body of a type-2 file (see otap/manifest.h): version 0, record count,
// records {type, text length, text, type 0: min (4), max (4), id; type 1:
// major, minor, patch, build (2), id}, SUFI count, entries {SUFI (4), variant
// count, variants}, all big-endian, texts without terminator.

struct HardwareCheck {
  std::string name;
  uint32_t minimum = 0, maximum = 0;
  uint8_t id = 0;
};
struct VersionCheck {
  std::string name;
  uint8_t major = 0, minor = 0, patch = 0;
  uint16_t build = 0;
  uint8_t id = 0;
};
struct ManifestFile {
  uint32_t sufi = 0;
  Bytes variants;  // empty: every variant
};
struct ManifestContents {
  std::vector<HardwareCheck> hardware;  // written first
  std::vector<VersionCheck> versions;
  std::vector<ManifestFile> files;
};
// Texts are cut at 255 bytes, lists at 255 entries.
Bytes ManifestBody(const ManifestContents& plan);

// ---- Database patch scripts ----------------------------------------------------
//
// Payload of a type-1 file: format byte 0, then the script: programming
// protocol command lines in their opcode form, each escaped and ended by CR
// (0x0D). Every 0x0D, 0x10 (DLE) and 0x5E ('^', the engine's boot-loader
// request) inside a line goes with a DLE before it, so a line ends at the
// first CR after an even number of DLE bytes.
// Example, the lines {91 02}, {80}, {88 0D 10}:
//   00 91 02 0D 80 0D 88 10 0D 10 10 0D
//
// Lines text (ScriptLines): one command a line as hexadecimal bytes (spaces
// between bytes optional), the opcode first (bit 7 set); the word "sum"
// appends the block checksum of the bytes after the opcode so far (the two's
// complement of their 8-bit sum); '#' starts a comment; blank lines are
// skipped. Example: "89 00 28 02 41 42 sum" is the "w" block
// 89 00 28 02 41 42 53.

Bytes ScriptPayload(const std::vector<Bytes>& lines);
// False with the reason in *error for a line that is not hex, has an odd
// digit, is empty of bytes or whose first byte lacks bit 7.
bool ParseScriptLines(const std::string& text, std::vector<Bytes>* lines, std::string* error);

// The command line without the program name: 0 done, 2 bad arguments (the
// reason in *error, printed as "kr5100-otap: <reason>"). Output of --help in
// *out.
int Run(const std::vector<std::string>& args, std::string* out, std::string* error);

}  // namespace kr_otap_file
