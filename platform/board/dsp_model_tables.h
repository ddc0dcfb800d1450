// The simulated DSP program's side of the command and message interface:
// which commands it accepts (opcode, reply bytes, items in order with their
// kind and size) and which unsolicited messages it sends (id, payload layout
// and the record length the host keeps). Written from what the DSP program
// accepts and sends, never from the firmware's tables, so that the
// conformance tests compare two independent transcriptions: a row the
// firmware got wrong then shows up as a difference instead of passing both.
//
// Commands are listed sparsely in opcode order; an opcode without a row is
// one the host never sends. Messages are filled in per receiving group and
// every id 0..104 must be given exactly once (checked at compile time).
//
// Command items on the wire: u16 length, the data, u16 direction (0 host
// data, 1 filled by the DSP). The kinds below fix length and direction:
//   WORD           2 bytes, direction 0
//   WORD_OUT       2 bytes, direction 1
//   BLOCK          size bytes, direction 0
//   BLOCK_OUT      size bytes, direction 1
//   COUNTED_WORDS  2 x the WORD item `count_item` bytes of words, direction 0
//   COUNTED_BYTES  the WORD item `count_item` bytes, direction 0
//   FREE_BYTES     any length, direction 0 (the sender frames its own data)
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

constexpr uint32_t DSP_MODEL_OPCODES = 168;     // opcodes 0..167
constexpr uint32_t DSP_MODEL_MAX_ITEMS = 4;     // the most items of any accepted command
constexpr uint32_t DSP_MODEL_MSG_IDS = 105;     // message ids 0..104
constexpr uint32_t DSP_MODEL_MSG_MAX = 128;     // bytes of one mailbox message
constexpr uint32_t DSP_MODEL_PAYLOAD_MAX = 120; // bytes after the 8-byte message header
constexpr uint8_t DSP_MODEL_NO_COUNT = 0xFF;

enum DspModelItemKind : uint8_t {
  DSP_MODEL_WORD,
  DSP_MODEL_WORD_OUT,
  DSP_MODEL_BLOCK,
  DSP_MODEL_BLOCK_OUT,
  DSP_MODEL_COUNTED_WORDS,
  DSP_MODEL_COUNTED_BYTES,
  DSP_MODEL_FREE_BYTES,
};

struct DspModelItem {
  DspModelItemKind kind;
  uint8_t size;        // bytes of WORD/BLOCK kinds; 0 for the variable kinds
  uint8_t count_item;  // COUNTED_*: index of the WORD item holding the count
};

constexpr bool dsp_ModelItemIsOutput(DspModelItemKind k) {
  return k == DSP_MODEL_WORD_OUT || k == DSP_MODEL_BLOCK_OUT;
}

struct DspModelCommand {
  uint8_t opcode;
  uint8_t reply;  // trailing reply bytes the command asks for
  uint8_t count;  // items
  DspModelItem items[DSP_MODEL_MAX_ITEMS];

  constexpr DspModelCommand(uint8_t op, uint8_t reply_bytes, std::initializer_list<DspModelItem> list)
      : opcode(op), reply(reply_bytes), count(static_cast<uint8_t>(list.size())), items{} {
    if (list.size() > DSP_MODEL_MAX_ITEMS) TooManyItems();
    uint32_t i = 0;
    for (const DspModelItem& it : list) items[i++] = it;
  }

 private:
  static void TooManyItems() {}  // not constexpr: a row with too many items fails to compile
};

namespace dsp_model_rows {
constexpr DspModelItem W{DSP_MODEL_WORD, 2, DSP_MODEL_NO_COUNT};
constexpr DspModelItem WOut{DSP_MODEL_WORD_OUT, 2, DSP_MODEL_NO_COUNT};
constexpr DspModelItem Blk(uint8_t n) { return {DSP_MODEL_BLOCK, n, DSP_MODEL_NO_COUNT}; }
constexpr DspModelItem BlkOut(uint8_t n) { return {DSP_MODEL_BLOCK_OUT, n, DSP_MODEL_NO_COUNT}; }
constexpr DspModelItem Words(uint8_t count_item) { return {DSP_MODEL_COUNTED_WORDS, 0, count_item}; }
constexpr DspModelItem Bytes(uint8_t count_item) { return {DSP_MODEL_COUNTED_BYTES, 0, count_item}; }
constexpr DspModelItem Free{DSP_MODEL_FREE_BYTES, 0, DSP_MODEL_NO_COUNT};

// {opcode, reply bytes, {items in the order sent}}
inline constexpr DspModelCommand kCommands[] = {
    {0, 2, {}},
    {1, 2, {}},
    {2, 2, {}},
    {3, 2, {}},
    {4, 0, {}},
    {5, 0, {}},
    {6, 0, {}},
    {7, 0, {W}},
    {8, 0, {W}},
    {10, 0, {Blk(16)}},
    {11, 0, {}},
    {12, 0, {}},
    {13, 0, {Blk(20)}},
    {14, 0, {Blk(18)}},
    {15, 0, {}},
    {16, 0, {}},
    {17, 0, {}},
    {18, 0, {Words(1), W}},
    {19, 0, {Blk(2)}},
    {20, 0, {}},
    {21, 0, {}},
    {22, 0, {Blk(84)}},
    {23, 0, {W}},
    {24, 0, {}},
    {25, 0, {W, Words(0)}},
    {26, 0, {W, W, W}},
    {27, 0, {W, W, W}},
    {28, 0, {W, W, W, W}},
    {29, 0, {}},
    {30, 0, {}},
    {31, 0, {}},
    {32, 0, {W}},
    {33, 0, {W}},
    {34, 0, {W}},
    {35, 0, {W}},
    {36, 2, {}},
    {37, 0, {W}},
    {38, 0, {W}},
    {39, 2, {BlkOut(2)}},
    {40, 0, {BlkOut(2), BlkOut(2), BlkOut(2), BlkOut(2)}},
    {41, 0, {}},
    {42, 0, {WOut, WOut}},
    {43, 0, {Blk(10), Blk(10)}},
    {44, 0, {W, W}},
    {45, 0, {W, Blk(20), Blk(10), W}},
    {46, 0, {Blk(6)}},
    {47, 0, {Blk(8)}},
    {48, 0, {Blk(12)}},
    {49, 0, {Blk(12)}},
    {50, 0, {}},
    {51, 0, {}},
    {52, 0, {}},
    {53, 0, {W}},
    {54, 0, {}},
    {55, 0, {}},
    {56, 0, {}},
    {57, 0, {}},
    {58, 0, {Blk(106)}},
    {59, 0, {Blk(34)}},
    {60, 0, {}},
    {61, 0, {}},
    {62, 0, {}},
    {63, 0, {Blk(86)}},
    {64, 0, {W}},
    {65, 0, {}},
    {66, 0, {W, W}},
    {67, 0, {Blk(4)}},
    {68, 0, {Blk(16)}},
    {69, 0, {}},
    {70, 0, {Blk(104)}},
    {71, 0, {Blk(6)}},
    {72, 0, {Blk(2)}},
    {73, 0, {Blk(10)}},
    {74, 0, {}},
    {75, 2, {}},
    {76, 2, {}},
    {77, 0, {}},
    {78, 0, {Blk(12)}},
    {79, 0, {W}},
    {80, 0, {W}},
    {81, 0, {W}},
    {82, 0, {W}},
    {83, 0, {W}},
    {84, 0, {}},
    {85, 0, {}},
    {87, 0, {W}},
    {88, 0, {W}},
    {89, 0, {W}},
    {90, 0, {W}},
    {91, 0, {W}},
    {92, 0, {W, W}},
    {93, 0, {}},
    {94, 2, {W, W}},
    {95, 0, {W, W}},
    {96, 0, {Blk(18)}},  // link echo test: nine words
    {97, 0, {WOut, WOut, WOut, WOut}},
    {98, 0, {WOut, WOut}},
    {99, 0, {Blk(8)}},
    {100, 0, {Blk(10)}},
    {101, 0, {Blk(2)}},
    {102, 0, {Blk(16)}},
    {103, 0, {Blk(42)}},
    {104, 0, {Blk(2)}},
    {105, 0, {W}},
    {106, 0, {W}},
    {107, 0, {}},
    {108, 0, {Blk(82)}},
    {109, 0, {W}},
    {110, 0, {Blk(42)}},
    {111, 0, {Blk(42)}},
    {112, 0, {Blk(4)}},
    {113, 0, {Blk(34)}},
    {114, 0, {W, BlkOut(8)}},
    {115, 0, {Blk(78)}},
    {116, 0, {BlkOut(4), Blk(20)}},
    {117, 0, {BlkOut(4), Blk(16)}},
    {118, 0, {W, BlkOut(2), BlkOut(2), BlkOut(16)}},
    {119, 0, {Blk(36)}},
    {120, 0, {Blk(2)}},
    {121, 0, {Blk(24)}},
    {122, 0, {W, W}},
    {123, 0, {W}},
    {124, 0, {W}},
    {125, 0, {W}},
    {126, 0, {W}},
    {127, 0, {W}},
    {128, 0, {Blk(6)}},
    {129, 0, {Blk(74)}},
    {130, 0, {Blk(14)}},
    {131, 0, {}},
    {132, 0, {W}},
    {133, 0, {W, Blk(4), Blk(2), Blk(2)}},
    {134, 0, {}},
    {136, 0, {Blk(4), Blk(2)}},
    {137, 0, {W}},
    {138, 0, {W, Blk(26)}},
    {139, 0, {W}},
    {140, 0, {W, W}},
    {141, 0, {W}},
    {142, 0, {W}},
    {143, 0, {BlkOut(26)}},  // 26 characters of program text
    {144, 0, {Blk(4)}},
    {145, 0, {W}},
    {146, 0, {W}},
    {147, 0, {W}},
    {148, 0, {W}},
    {149, 2, {}},
    {150, 0, {}},
    {153, 2, {W, W}},
    {155, 2, {}},
    {156, 0, {}},
    {157, 0, {W, W, Free}},  // framed serial link exchange
    {159, 0, {W, W}},
    {160, 0, {W, Bytes(0)}},
    {161, 2, {}},
    {162, 2, {}},
    {167, 0, {W}},
};
}  // namespace dsp_model_rows

// Dense view indexed by opcode; null where the host never sends the opcode.
inline constexpr std::array<const DspModelCommand*, DSP_MODEL_OPCODES> kDspModelCommands = [] {
  std::array<const DspModelCommand*, DSP_MODEL_OPCODES> t{};
  for (const DspModelCommand& c : dsp_model_rows::kCommands) t[c.opcode] = &c;
  return t;
}();

constexpr bool dsp_ModelCommandsSane() {
  int32_t previous = -1;
  for (const DspModelCommand& c : dsp_model_rows::kCommands) {
    if (c.opcode <= previous || c.opcode >= DSP_MODEL_OPCODES) return false;  // ascending, each once
    previous = c.opcode;
    if (c.reply != 0 && c.reply != 2) return false;
    for (uint32_t i = 0; i < c.count; ++i) {
      const DspModelItem& it = c.items[i];
      const bool counted = it.kind == DSP_MODEL_COUNTED_WORDS || it.kind == DSP_MODEL_COUNTED_BYTES;
      if (counted != (it.count_item != DSP_MODEL_NO_COUNT)) return false;
      if (counted && (it.count_item >= c.count || c.items[it.count_item].kind != DSP_MODEL_WORD)) return false;
    }
  }
  return true;
}
static_assert(dsp_ModelCommandsSane(), "DSP model commands: order, reply size or count item broken");

// Payload layouts of the unsolicited messages (type 3), words big-endian.
enum DspModelPayload : uint8_t {
  DSP_MODEL_PAYLOAD_UNSET = 0,     // not given yet (never left in the table)
  DSP_MODEL_PAYLOAD_RAW,           // the record's bytes, sent in whole words
  DSP_MODEL_PAYLOAD_WORD_ARRAY,    // u16 byte count n (even), n bytes of words
  DSP_MODEL_PAYLOAD_COUNTED_WORDS, // u16 w, u16 count <= 20, count words
  DSP_MODEL_PAYLOAD_COUNTED_BYTES, // u16 n, n bytes
  DSP_MODEL_PAYLOAD_FIXED_WORDS,   // `words` words the host decodes field by field
};

struct DspModelMessage {
  DspModelPayload payload;
  uint8_t record;  // bytes the host keeps of it; 0: the host accepts and ignores the id
  uint8_t words;   // FIXED_WORDS: payload words
};

inline void dsp_ModelMessageGivenTwice() {}  // not constexpr: an id given twice fails to compile

inline constexpr std::array<DspModelMessage, DSP_MODEL_MSG_IDS> kDspModelMessages = [] {
  std::array<DspModelMessage, DSP_MODEL_MSG_IDS> t{};
  auto set = [&](uint8_t id, DspModelMessage m) {
    if (t[id].payload != DSP_MODEL_PAYLOAD_UNSET) dsp_ModelMessageGivenTwice();
    t[id] = m;
  };
  auto raw = [&](std::initializer_list<uint8_t> ids, uint8_t record) {
    for (uint8_t id : ids) set(id, {DSP_MODEL_PAYLOAD_RAW, record, 0});
  };
  auto fixed = [&](uint8_t id, uint8_t words, uint8_t record) { set(id, {DSP_MODEL_PAYLOAD_FIXED_WORDS, record, words}); };
  // RF events and RF control.
  raw({1, 2, 3, 4}, 4);
  raw({5, 77}, 2);
  // Audio services.
  raw({13, 14, 80, 83, 84, 85}, 2);
  raw({81}, 4);
  set(82, {DSP_MODEL_PAYLOAD_WORD_ARRAY, 130, 0});
  // P25 link control, measurement log and diagnostics.
  raw({43, 46, 47}, 2);
  raw({73}, 16);
  fixed(87, 1, 4);
  fixed(88, 1, 4);
  fixed(89, 2, 8);
  fixed(90, 2, 8);
  fixed(91, 2, 4);
  fixed(92, 16, 40);
  fixed(93, 5, 12);
  fixed(94, 1, 4);
  // Radio-mode transfers, framed serial link, test console.
  set(74, {DSP_MODEL_PAYLOAD_WORD_ARRAY, 14, 0});
  set(75, {DSP_MODEL_PAYLOAD_COUNTED_BYTES, 22, 0});
  set(78, {DSP_MODEL_PAYLOAD_COUNTED_WORDS, 44, 0});
  raw({79, 86}, 2);
  // The DSP's own fatal report and the link echo.
  raw({55}, 12);
  raw({76}, 18);
  // Call-processing events.
  raw({8, 9}, 1);
  raw({6, 7, 10, 11, 12, 15, 16, 17, 20, 22, 25, 26, 27, 30, 37, 40, 44, 45}, 2);
  raw({51, 52, 53, 54, 56, 57, 58, 100, 101, 103, 104}, 2);
  raw({21, 28, 29, 32, 38, 41}, 4);
  raw({50}, 6);
  raw({23}, 8);
  raw({24, 39}, 20);
  raw({42}, 26);
  raw({36}, 36);
  raw({33, 34}, 44);
  raw({35}, 46);
  raw({102}, 68);
  // Accepted and ignored by the host.
  raw({0, 18, 19, 31, 48, 49}, 0);
  raw({59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72}, 0);
  raw({95, 96, 97, 98, 99}, 0);
  return t;
}();

constexpr bool dsp_ModelMessagesComplete() {
  for (const DspModelMessage& m : kDspModelMessages)
    if (m.payload == DSP_MODEL_PAYLOAD_UNSET) return false;
  return true;
}
static_assert(dsp_ModelMessagesComplete(), "DSP model messages: an id has no layout");
