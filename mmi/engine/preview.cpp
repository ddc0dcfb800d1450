#include "mmi/engine/preview.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "pers/pers_post.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint32_t kPayload = 12;  // payload offsets count from here

// The five snapshot buffers, each a whole notification from its first byte.
enum Copy : uint8_t { k1C18, k1C3F, k1C40, k1C46, k1C84, kCopies };
struct CopyDef {
  uint16_t id;
  uint16_t size;
};
constexpr CopyDef kCopyDefs[kCopies] = {{0x1C18, 184}, {0x1C3F, 100}, {0x1C40, 104},
                                       {PERS_MSG_CHANNEL_DETAILS, PERS_CHANNEL_DETAILS_BYTES},
                                       {PERS_MSG_CHANNEL_STATUS, PERS_CHANNEL_STATUS_BYTES}};
constexpr uint32_t kCopyMax = 184;

constexpr uint32_t kStatusAt = PERS_CHANNEL_STATUS_AT_STATUS;  // 0x1C84's status word
constexpr uint32_t kGroupRecordAt = kPayload + 4;  // 0x1C3F
constexpr uint32_t kGroupEntriesAt = kPayload + 4;  // 0x1C40: {u32 key, u32 value} entries
constexpr uint32_t kNetNameAt = kPayload + 105;    // 0x1C46
constexpr uint32_t kSecondaryBits = 0x1E;          // status bits 1..4

// How a getter reads the snapshot and the live record.
enum Form : uint8_t {
  kStatusBit,   // bit `bit` of the status word
  kByte,        // the byte at `at`
  kU16,         // the u16 at `at`
  kU16NonZero,  // the u16 at `at` is non-zero
  kByteBit,     // bit `bit` of the byte at `at`
  kWordBit,     // bit `bit` of the u32 at `at`
};

enum Getter : uint8_t {
  kBit8, kBit6, kBit5, kBit1, kBit2, kBit3, kBit4, kByteA, kByteB, kWordC, kWordD, kByteESet, kByteE, kByteF,
  kCallOption, kGroupKey, kNetA, kNetB, kNetC, kNetD, kNetFlagE, kNetL, kGetters,
};

struct GetterDef {
  Copy copy;
  uint8_t at;  // payload offset
  Form form;
  uint8_t bit;
  bool secondary;  // 0 unless the head's secondary option is on
};

// Rows in Getter order.
constexpr GetterDef kGetterDefs[kGetters] = {
    {k1C84, 0, kStatusBit, 8, false},
    {k1C84, 0, kStatusBit, 6, false},
    {k1C84, 0, kStatusBit, 5, false},
    {k1C84, 0, kStatusBit, 1, true},
    {k1C84, 0, kStatusBit, 2, true},
    {k1C84, 0, kStatusBit, 3, true},
    {k1C84, 0, kStatusBit, 4, true},
    {k1C18, 162, kByte, 0, false},
    {k1C18, 164, kByte, 0, false},
    {k1C18, 0, kU16, 0, false},
    {k1C18, 8, kU16, 0, false},
    {k1C18, 12, kU16NonZero, 0, false},
    {k1C18, 13, kByte, 0, false},
    {k1C18, 104, kByte, 0, false},
    {k1C18, 108, kWordBit, 0, false},
    {k1C3F, 1, kByte, 0, false},
    {k1C46, 0, kByte, 0, false},
    {k1C46, 1, kByte, 0, false},
    {k1C46, 2, kByte, 0, false},
    {k1C46, 3, kByte, 0, false},
    {k1C46, 4, kByteBit, 1, false},
    {k1C46, 129, kByte, 0, false},
};

constexpr uint32_t Width(Form f) { return f == kU16 || f == kU16NonZero ? 2 : f == kWordBit ? 4 : 1; }
constexpr bool RowsFit() {
  for (const GetterDef& d : kGetterDefs) {
    const uint32_t end = d.form == kStatusBit ? kStatusAt + 4 : kPayload + d.at + Width(d.form);
    if (end > kCopyDefs[d.copy].size) return false;
  }
  return kGroupEntriesAt + 8 * MMI_PREVIEW_GROUP_ENTRIES <= kCopyDefs[k1C40].size && kNetNameAt < kCopyDefs[k1C46].size;
}
static_assert(RowsFit(), "a getter reads past its snapshot copy");

// The live record: the same five notifications as each head last received
// them outside a preview. The getters read the current head's copies with
// the snapshot's forms, so a screen sees the same fields either way.
using Copies = uint8_t[kCopies][kCopyMax];

struct State {
  uint8_t requested;
  PreviewCallback callback;
  uint32_t argument;
  uint8_t armed;
  uint8_t active;
  uint16_t channel;
  uint16_t result;
  Copies copies;
  Copies live[MMI_HEAD_SLOTS];
};

State g = {0, nullptr, 0, 0, 0, MMI_PREVIEW_NONE, 0, {}, {}};

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

bool FromThisUnit(const TaskMessage* m) { return Bytes(m)[8] == sys_LocalNodeId(); }

// No head record carries a secondary option: bits 1..4 read as off.
bool SecondaryOn() { return false; }

// The current head's live copies (all zero before its first notification).
const Copies& LiveCopies() {
  static const Copies kNone = {};
  const uint8_t head = mmi_CurrentHeadIndex();
  return head < MMI_HEAD_SLOTS ? g.live[head] : kNone;
}

const Copies& Shown() { return mmi_PreviewActive() ? g.copies : LiveCopies(); }

uint32_t Read(const Copies& copies, const GetterDef& d) {
  const uint8_t* c = copies[d.copy];
  switch (d.form) {
    case kStatusBit:
      return (sys_GetBe32(c + kStatusAt) >> d.bit) & 1;
    case kByte:
      return c[kPayload + d.at];
    case kU16:
      return sys_GetBe16(c + kPayload + d.at);
    case kU16NonZero:
      return sys_GetBe16(c + kPayload + d.at) != 0 ? 1 : 0;
    case kByteBit:
      return (c[kPayload + d.at] >> d.bit) & 1;
    case kWordBit:
      return (sys_GetBe32(c + kPayload + d.at) >> d.bit) & 1;
  }
  return 0;
}

uint32_t Get(Getter which) {
  const GetterDef& d = kGetterDefs[which];
  if (d.secondary && !SecondaryOn()) return 0;
  return Read(Shown(), d);
}

}  // namespace

bool mmi_PreviewRequest(uint32_t context, uint32_t channel, uint32_t value1, uint32_t value2,
                        PreviewCallback callback, uint32_t argument) {
  if (g.requested != 0) return false;
  uint8_t* p = mmi_RequestBuild(MMI_PREVIEW_REQUEST_SIZE);
  msg_PreviewRequestPut(p, {value1, channel, value2});
  mmi_RequestSend(MSG_ID_PREVIEW_REQUEST, p);
  g.requested = 1;
  g.callback = callback;
  g.argument = argument;
  // No screen shows a wait state for a preview: the request only waits for
  // its result.
  (void)context;
  return true;
}

void mmi_OnPreviewArm(const TaskMessage* m) {
  const uint8_t* b = Bytes(m);
  // The channel is the u16 the sender puts at +16 (messages/uimmi_engine.h).
  if (FromThisUnit(m) && sys_GetBe32(b + PREVIEW_ARM_AT_KIND) == PREVIEW_ARM_KIND) mmi_PreviewArm(msg_PreviewArmChannel(m));
}

void mmi_PreviewArm(uint16_t channel) {
  g.armed = 1;
  g.channel = channel;
}

void mmi_OnPreviewResult(const TaskMessage* m) {
  if (!FromThisUnit(m)) return;
  g.result = msg_PreviewResultGet(m).channel;
  mmi_PreviewActivate();
  if (g.requested == 0) return;
  g.requested = 0;
  ui_EventDeliver(m);
  if (g.callback != nullptr) g.callback(m, g.argument);
}

void mmi_PreviewActivate() {
  if (g.armed == 0 || g.channel == MMI_PREVIEW_NONE) return;
  g.armed = 0;
  g.active = 1;
}

bool mmi_PreviewCapture(const TaskMessage* m) {
  uint8_t head = MMI_HEAD_NONE;
  if (m->size <= 10 || !mmi_HeadIndexForNode(Bytes(m)[10], &head) || head >= MMI_HEAD_SLOTS) return false;
  for (uint32_t i = 0; i < kCopies; i++) {
    if (kCopyDefs[i].id != m->id) continue;
    // While armed the previewed channel's notification goes to the snapshot
    // and no further; otherwise it is the head's live record and goes on to
    // the dispatch. A longer message is cut to the buffer.
    uint8_t* copy = g.armed != 0 ? g.copies[i] : g.live[head][i];
    const uint32_t n = m->size < kCopyDefs[i].size ? m->size : kCopyDefs[i].size;
    std::memcpy(copy, Bytes(m), n);
    std::memset(copy + n, 0, kCopyMax - n);
    return g.armed != 0;
  }
  return false;
}

// No screen holds a preview open, so every end is accepted whatever the
// context.
void mmi_PreviewEnd(uint32_t) { mmi_PreviewEndNow(); }

void mmi_PreviewEndNow() {
  g.requested = 0;
  mmi_PreviewReset();
}

void mmi_PreviewReset() {
  g.armed = 0;
  g.active = 0;
  g.channel = MMI_PREVIEW_NONE;
}

bool mmi_PreviewActive() { return g.active != 0 && g.channel != MMI_PREVIEW_NONE; }

bool mmi_PreviewBusy() { return g.requested != 0 || mmi_PreviewActive(); }

bool mmi_TempChannelActive() { return mmi_PreviewActive(); }

bool mmi_ChannelSelectAllowed() { return mmi_PreviewActive() || g.requested == 0; }

uint16_t mmi_CurrentChannel() { return mmi_PreviewChannel(); }

uint16_t mmi_PreviewChannel() {
  return mmi_PreviewActive() ? g.channel : mmi_HeadChannelNumber(mmi_CurrentHeadIndex());
}

bool mmi_PvStatusBit8() { return Get(kBit8) != 0; }
bool mmi_PvStatusBit6() { return Get(kBit6) != 0; }
bool mmi_PvStatusBit5() { return Get(kBit5) != 0; }
bool mmi_PvStatusBit1() { return Get(kBit1) != 0; }
bool mmi_PvStatusBit2() { return Get(kBit2) != 0; }
bool mmi_PvStatusBit3() { return Get(kBit3) != 0; }
bool mmi_PvStatusBit4() { return Get(kBit4) != 0; }

bool mmi_PvStatusBits(uint32_t bits) {
  if ((bits & kSecondaryBits) != 0 && !SecondaryOn()) return false;
  const uint32_t word = sys_GetBe32(Shown()[k1C84] + kStatusAt);
  return (bits & word) != 0;
}

uint8_t mmi_PvHeadByteA() { return static_cast<uint8_t>(Get(kByteA)); }
uint8_t mmi_PvHeadByteB() { return static_cast<uint8_t>(Get(kByteB)); }
uint16_t mmi_PvHeadWordC() { return static_cast<uint16_t>(Get(kWordC)); }
uint16_t mmi_PvHeadWordD() { return static_cast<uint16_t>(Get(kWordD)); }
bool mmi_PvHeadByteESet() { return Get(kByteESet) != 0; }
uint8_t mmi_PvHeadByteE() { return static_cast<uint8_t>(Get(kByteE)); }
uint8_t mmi_PvHeadByteF() { return static_cast<uint8_t>(Get(kByteF)); }
bool mmi_PreviewCallOption() { return Get(kCallOption) != 0; }
bool mmi_PvStatusBit8ClearF() { return mmi_PvStatusBit8() && (mmi_PvHeadByteF() & 1) == 0; }
uint8_t mmi_PvGroupKey() { return static_cast<uint8_t>(Get(kGroupKey)); }

const uint8_t* mmi_PvGroupRecord() {
  return Shown()[k1C3F] + kGroupRecordAt;
}

uint32_t mmi_PvGroupValue() {
  const uint8_t* c = Shown()[k1C40];
  const uint8_t key = mmi_PvGroupKey();
  // The sender never lists more than 11 entries; a larger count is searched
  // over the 11 the copy holds.
  uint32_t count = c[kPayload];
  if (count > MMI_PREVIEW_GROUP_ENTRIES) count = MMI_PREVIEW_GROUP_ENTRIES;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = c + kGroupEntriesAt + 8 * i;
    if (sys_GetBe32(e) == key) return sys_GetBe32(e + 4);
  }
  return 0;
}

uint8_t mmi_PvNetValueA() { return static_cast<uint8_t>(Get(kNetA)); }
uint8_t mmi_PvNetValueB() { return static_cast<uint8_t>(Get(kNetB)); }
uint8_t mmi_PvNetValueC() { return static_cast<uint8_t>(Get(kNetC)); }
uint8_t mmi_PvNetValueD() { return static_cast<uint8_t>(Get(kNetD)); }
// No record carries the network option the value D test asks for: it reads
// as off.
bool mmi_PvNetValueDOption() { return false; }
bool mmi_PvNetFlagE() { return Get(kNetFlagE) != 0; }
uint8_t mmi_PvNetValueL() { return static_cast<uint8_t>(Get(kNetL)); }

bool mmi_PvNetNameDiffers(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  char name[kCopyDefs[k1C46].size - kNetNameAt + 1];
  // The copy's text runs at most to the end of the buffer.
  std::memcpy(name, Shown()[k1C46] + kNetNameAt, sizeof name - 1);
  name[sizeof name - 1] = '\0';
  return std::strcmp(text, name) != 0;
}

const uint8_t* mmi_PreviewSnapshot(uint16_t id, uint32_t* size) {
  for (uint32_t i = 0; i < kCopies; i++) {
    if (kCopyDefs[i].id != id) continue;
    *size = kCopyDefs[i].size;
    return g.copies[i];
  }
  return nullptr;
}

bool mmi_PreviewArmed() { return g.armed != 0; }

void mmi_PreviewTestReset() { g = {0, nullptr, 0, 0, 0, MMI_PREVIEW_NONE, 0, {}, {}}; }
