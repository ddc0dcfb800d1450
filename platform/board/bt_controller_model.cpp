// Bluetooth controller chip model; behaviour in bt_controller_model.h.
#include "platform/board/bt_controller_model.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "platform/board/io_ports.h"
#include "platform/board/serial_block.h"
#include "platform/board/shared_part_model.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint8_t kTypeCommand = 0x01;
constexpr uint8_t kTypeEvent = 0x04;
constexpr uint8_t kEventComplete = 0x0E;
constexpr uint8_t kEventStatus = 0x0F;
constexpr uint8_t kStatusUnknown = 0x01;
constexpr uint8_t kStatusInvalid = 0x12;
constexpr uint32_t kController = 0;  // serial controller of the module
constexpr uint32_t kChipBcm = 1u << BT_CHIP_BCM;
constexpr uint32_t kChipCc = 1u << BT_CHIP_CC;

enum class Extra { kNone, kVersion, kStartPair };

struct CommandRow {
  uint16_t opcode;
  uint32_t chips;
  uint8_t min_len;
  uint8_t max_len;
  Extra extra;
};

constexpr CommandRow kCommands[] = {
    {0x0C03, kChipBcm | kChipCc, 0, 0, Extra::kNone},     // Reset
    {0x1001, kChipBcm | kChipCc, 0, 0, Extra::kVersion},  // Read Local Version Information
    {0xFC2E, kChipBcm, 0, 0, Extra::kStartPair},          // vendor start (download mode)
    {0xFC4C, kChipBcm, 5, 255, Extra::kNone},             // patch record
    {0xFC4E, kChipBcm, 4, 4, Extra::kNone},               // patch launch
    {0xFC01, kChipBcm, 6, 6, Extra::kNone},               // device address
    {0xFC1C, kChipBcm, 5, 5, Extra::kNone},
    {0xFC27, kChipBcm, 12, 12, Extra::kNone},
    {0xFF80, kChipCc, 5, 255, Extra::kNone},              // initialisation script block
    {0xFC06, kChipCc, 6, 6, Extra::kNone},                // device address
    {0xFE10, kChipCc, 5, 5, Extra::kNone},
    {0xFD06, kChipCc, 34, 34, Extra::kNone},
    {0xFD5B, kChipCc, 2, 2, Extra::kNone},
};

// The download mode's two bytes after the vendor start's answer.
constexpr uint8_t kStartPair[2] = {0x00, 0x00};

struct Fault {
  BtFault kind;
  uint32_t nth;  // commands still to pass before it applies (1: the next)
  uint8_t status;
};

struct Pending {
  KernCounts when;
  std::vector<uint8_t> bytes;
  bool event;  // an H4 packet (captured) rather than raw bytes
};

struct Model {
  BtChip chip = BT_CHIP_BCM;
  uint16_t manufacturer = BT_MODEL_MANUFACTURER_BCM;
  BtControllerSink sink = nullptr;
  BtRouteHook route = nullptr;
  FILE* snoop = nullptr;
  // Reset by power-up:
  bool on = false;
  std::vector<uint8_t> packet;  // the command being assembled, type byte first
  std::deque<Pending> out;
  KernEvent deliver{};
  std::vector<Fault> faults;
  std::vector<uint16_t> opcodes;
  std::map<uint16_t, std::vector<uint8_t>> params;
  uint32_t errors = 0;
  std::string last_error;
};

Model g;

const CommandRow* Find(uint16_t opcode) {
  for (const CommandRow& r : kCommands) {
    if (r.opcode == opcode && (r.chips & (1u << g.chip)) != 0) return &r;
  }
  return nullptr;
}

void Put32(FILE* f, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v)};
  fwrite(b, 1, 4, f);
}

// One btsnoop record: original and included length, flags (bit 0: received
// by the host, bit 1: command or event), drops, and the time in microseconds
// since year 0 (the format's epoch, 0x00DCDDB30F2F8000 at 2000-01-01).
void Capture(const std::vector<uint8_t>& h4, bool to_host) {
  if (g.snoop == nullptr) return;
  const uint32_t n = static_cast<uint32_t>(h4.size());
  const bool control = !h4.empty() && (h4[0] == kTypeCommand || h4[0] == kTypeEvent);
  const uint64_t us = 0x00DCDDB30F2F8000ull + kern_Now() * 1000 / KERN_COUNTS_PER_MS;
  Put32(g.snoop, n);
  Put32(g.snoop, n);
  Put32(g.snoop, (to_host ? 1u : 0u) | (control ? 2u : 0u));
  Put32(g.snoop, 0);
  Put32(g.snoop, static_cast<uint32_t>(us >> 32));
  Put32(g.snoop, static_cast<uint32_t>(us));
  fwrite(h4.data(), 1, h4.size(), g.snoop);
  fflush(g.snoop);
}

void Emit(const uint8_t* data, size_t n) {
  if (g.sink != nullptr) {
    g.sink(data, n);
  } else {
    board_SerialFeed(kController, data, n);
  }
}

void Deliver(KernEvent*, uintptr_t);

void Arm() {
  if (g.out.empty() || g.deliver.armed) return;
  const KernCounts now = kern_Now();
  const KernCounts when = g.out.front().when > now ? g.out.front().when : now;
  kern_EventSchedule(&g.deliver, when, Deliver, 0, true);
}

void Deliver(KernEvent*, uintptr_t) {
  const KernCounts now = kern_Now();
  while (!g.out.empty() && g.out.front().when <= now) {
    const Pending p = std::move(g.out.front());
    g.out.pop_front();
    if (p.event) Capture(p.bytes, true);
    Emit(p.bytes.data(), p.bytes.size());
  }
  Arm();
}

void Queue(std::vector<uint8_t> bytes, bool event) {
  g.out.push_back(Pending{kern_Now() + BT_MODEL_ANSWER_COUNTS, std::move(bytes), event});
  Arm();
}

// The fault due at this command, if any; the others move one command closer.
bool TakeFault(Fault* hit) {
  bool found = false;
  for (auto it = g.faults.begin(); it != g.faults.end();) {
    if (it->nth <= 1 && !found) {
      *hit = *it;
      found = true;
      it = g.faults.erase(it);
      continue;
    }
    if (it->nth > 1) it->nth--;
    ++it;
  }
  return found;
}

void Answer(uint16_t opcode, const uint8_t* params, uint8_t len) {
  g.opcodes.push_back(opcode);
  Fault fault{};
  const bool faulted = TakeFault(&fault);
  if (g.chip == BT_CHIP_NONE || (faulted && fault.kind == BT_FAULT_SILENT)) return;
  const CommandRow* row = Find(opcode);
  uint8_t status = 0;
  if (row == nullptr) {
    status = kStatusUnknown;
  } else if (len < row->min_len || len > row->max_len) {
    status = kStatusInvalid;
  } else {
    g.params[opcode] = std::vector<uint8_t>(params, params + len);
  }
  if (faulted && fault.kind == BT_FAULT_STATUS) status = fault.status;
  const uint16_t echoed = faulted && fault.kind == BT_FAULT_WRONG_OPCODE ? static_cast<uint16_t>(opcode + 1) : opcode;
  std::vector<uint8_t> ev = {kTypeEvent,
                             faulted && fault.kind == BT_FAULT_WRONG_EVENT ? kEventStatus : kEventComplete,
                             0,
                             1,
                             static_cast<uint8_t>(echoed),
                             static_cast<uint8_t>(echoed >> 8),
                             status};
  const bool ok = status == 0 && row != nullptr;
  if (ok && row->extra == Extra::kVersion) {
    const uint8_t version[8] = {4, 0, 0, 4, static_cast<uint8_t>(g.manufacturer),
                                static_cast<uint8_t>(g.manufacturer >> 8), 1, 0};
    ev.insert(ev.end(), version, version + sizeof version);
  }
  ev[2] = static_cast<uint8_t>(ev.size() - 3);
  Queue(std::move(ev), true);
  if (ok && row->extra == Extra::kStartPair) Queue(std::vector<uint8_t>(kStartPair, kStartPair + 2), false);
}

void Error(const char* what, uint8_t byte) {
  g.errors++;
  char text[96];
  snprintf(text, sizeof text, "%s (byte 0x%02X)", what, byte);
  g.last_error = text;
}

void ResetLine() {
  g.packet.clear();
  g.out.clear();
  if (g.deliver.armed) kern_EventCancel(&g.deliver);
}

}  // namespace

void board_BtControllerPowerUp() {
  g.on = false;
  g.packet.clear();
  g.out.clear();
  g.deliver = KernEvent{};  // kern_Init has forgotten every event
  g.faults.clear();
  g.opcodes.clear();
  g.params.clear();
  g.errors = 0;
  g.last_error.clear();
}

void board_BtControllerSetChip(BtChip chip) {
  g.chip = chip;
  g.manufacturer = chip == BT_CHIP_CC ? BT_MODEL_MANUFACTURER_CC : BT_MODEL_MANUFACTURER_BCM;
}

BtChip board_BtControllerChip() { return g.chip; }
void board_BtControllerSetManufacturer(uint16_t value) { g.manufacturer = value; }

const char* board_BtControllerChipName() {
  switch (g.chip) {
    case BT_CHIP_BCM:
      return "BCM4329";
    case BT_CHIP_CC:
      return "CC2564";
    default:
      return "none";
  }
}

bool board_BtControllerOn() {
  const uint16_t bit = static_cast<uint16_t>(1u << (BT_MODEL_ENABLE_PIN % 16));
  const uint32_t port = BT_MODEL_ENABLE_PIN / 16;
  const bool enabled = (board_IoPortDirection(port) & bit) != 0 && (board_IoPortLatch(port) & bit) != 0;
  return enabled && (board_ExpanderOutput(3) & BT_MODEL_POWER_BITS) == BT_MODEL_POWER_BITS;
}

void board_BtControllerLinesChanged() {
  const bool on = board_BtControllerOn();
  if (on == g.on) return;
  g.on = on;
  if (!on) ResetLine();
  if (g.route != nullptr) g.route(on);
}

void board_BtControllerSetRouteHook(BtRouteHook hook) { g.route = hook; }
void board_BtControllerSetSink(BtControllerSink sink) { g.sink = sink; }

void board_BtControllerFromHost(const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; i++) {
    const uint8_t b = data[i];
    if (g.packet.empty() && b != kTypeCommand) {
      Error("not a command packet", b);
      continue;
    }
    g.packet.push_back(b);
    if (g.packet.size() < 4 || g.packet.size() < 4u + g.packet[3]) continue;
    Capture(g.packet, false);
    const uint16_t opcode = static_cast<uint16_t>(g.packet[1] | (g.packet[2] << 8));
    std::vector<uint8_t> cmd;
    cmd.swap(g.packet);
    Answer(opcode, cmd.data() + 4, cmd[3]);
  }
}

void board_BtControllerInjectFault(BtFault fault, uint32_t nth, uint8_t status) {
  g.faults.push_back(Fault{fault, nth == 0 ? 1 : nth, status});
}

const std::vector<uint16_t>& board_BtControllerOpcodes() { return g.opcodes; }

std::vector<uint8_t> board_BtControllerParams(uint16_t opcode) {
  const auto it = g.params.find(opcode);
  return it == g.params.end() ? std::vector<uint8_t>{} : it->second;
}

uint32_t board_BtControllerErrors() { return g.errors; }
const std::string& board_BtControllerLastError() { return g.last_error; }

bool board_BtControllerSnoopOpen(const char* path, bool fresh) {
  board_BtControllerSnoopClose();
  if (!fresh) {
    FILE* f = fopen(path, "rb");
    char head[8] = {};
    const bool started = f != nullptr && fread(head, 1, 8, f) == 8 && memcmp(head, "btsnoop", 8) == 0;
    if (f != nullptr) fclose(f);
    if (started) {
      g.snoop = fopen(path, "ab");
      return g.snoop != nullptr;
    }
  }
  g.snoop = fopen(path, "wb");
  if (g.snoop == nullptr) return false;
  // Identification "btsnoop\0", version 1, datalink 1002 (H4 UART).
  fwrite("btsnoop\0", 1, 8, g.snoop);
  Put32(g.snoop, 1);
  Put32(g.snoop, 1002);
  fflush(g.snoop);
  return true;
}

void board_BtControllerSnoopClose() {
  if (g.snoop == nullptr) return;
  fclose(g.snoop);
  g.snoop = nullptr;
}
