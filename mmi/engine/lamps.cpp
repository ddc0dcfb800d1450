#include "mmi/engine/lamps.h"

#include <array>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "drivers/leds.h"
#include "mmi/engine/ui_requests.h"
#include "pers/core/pers_routing.h"
#include "pers/services/pers_channel_info.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kHere = 1u << 0;
constexpr uint32_t kLinked = 1u << 1;
constexpr uint32_t kQuerySize = 12;

// Message lamp codes, indexed by code - 1 as an unsigned byte.
constexpr uint8_t kShortTable[] = {8, 7, MMI_LAMP_NONE, 6};
static_assert(sizeof kShortTable == 4, "short codes 1..4");
constexpr auto kLongTable = [] {
  std::array<uint8_t, 32> t{};
  for (uint8_t& lamp : t) lamp = MMI_LAMP_NONE;
  for (uint8_t lamp = 0; lamp < 6; lamp++) t[(1u << lamp) - 1] = lamp;
  return t;
}();
static_assert(kLongTable.size() == 32 && kLongTable[0] == 0 && kLongTable[31] == 5 && kLongTable[2] == MMI_LAMP_NONE);

struct State {
  uint32_t presence[MMI_LAMP_COUNT];
  uint8_t rules;
  uint8_t lamp7Held;
  uint16_t lamp7OnMs;
  uint16_t lamp7OffMs;
};

State g;

uint8_t LedList(uint8_t* lamps, uint8_t max, uint8_t* rules, uint8_t* levels) {
  io_LedInit();  // the driver starts itself first when needed
  return io_LedList(lamps, max, rules, levels);
}

constexpr MmiLampDriver kLeds = {LedList,        io_LedSet,       io_LedIsOn,       io_LedOn,        io_LedOff,
                                 io_IndicatorPattern, io_LampReadyOn, io_LampReadyOff, io_LampTestStart, io_LampTestStop};
const MmiLampDriver* g_drv = &kLeds;

bool Tied(uint32_t n) { return g.rules != 0 && n >= 6 && n <= 8; }

void Set(uint32_t n, uint16_t onMs, uint16_t offMs, uint16_t totalMs) {
  g_drv->set(static_cast<uint8_t>(n), 1, onMs, offMs, totalMs);
}

void Off(uint32_t n) { g_drv->set(static_cast<uint8_t>(n), 0, 0, 0, 0); }
bool Lit(uint32_t n) { return g_drv->isOn(static_cast<uint8_t>(n)) != 0; }

bool Has(const TaskMessage* m, uint32_t bytes) { return pers_MessageHas(m, bytes); }

}  // namespace

void mmi_LampDriverInit() {
  g = State{};
  uint8_t list[MMI_LAMP_COUNT] = {};
  uint8_t levels = 0;
  const uint8_t n = g_drv->list(list, MMI_LAMP_COUNT, &g.rules, &levels);
  for (uint8_t i = 0; i < n; i++) {
    if (list[i] < MMI_LAMP_COUNT) g.presence[list[i]] |= kHere;
  }
  if (n != 0 && levels != 0) g_drv->level(static_cast<uint8_t>(levels - 1));
}

bool mmi_LampAvailable(uint32_t n) { return n < MMI_LAMP_COUNT && (g.presence[n] & kHere) != 0; }

bool mmi_LampKnown(uint32_t n) { return n < MMI_LAMP_COUNT && g.presence[n] != 0; }

void mmi_LampLight(uint32_t n, uint16_t onMs, uint16_t offMs, uint16_t totalMs) {
  if (!Tied(n)) {
    if (mmi_LampAvailable(n)) Set(n, onMs, offMs, totalMs);
    return;
  }
  const bool lit7 = Lit(7);
  const bool lit8 = Lit(8);
  if (n == 6) return;
  if (n == 7) {
    g.lamp7OnMs = onMs;
    g.lamp7OffMs = offMs;
    g.lamp7Held = totalMs == 0 ? 1 : 0;
    if (lit8 && !lit7) return;  // lamp 8 keeps precedence
    Off(8);
  } else {
    if (lit8) Off(8);
    if (lit7) Off(7);
  }
  Set(n, onMs, offMs, totalMs);
}

void mmi_LampDark(uint32_t n) {
  if (!Tied(n)) {
    if (mmi_LampAvailable(n)) Off(n);
    return;
  }
  const bool lit7 = Lit(7);
  const bool lit8 = Lit(8);
  if (n == 6) return;
  if (n == 7) {
    if (!lit8 && lit7) Off(7);
    g.lamp7Held = 0;
    g.lamp7OnMs = 0;
    g.lamp7OffMs = 0;
    return;
  }
  if (!lit7 && lit8) Off(8);
  if (g.lamp7Held != 0 && !Lit(8)) Set(7, g.lamp7OnMs, g.lamp7OffMs, 0);
}

void mmi_LampMirror(uint32_t, uint32_t, uint16_t, uint16_t) {}

void mmi_KeypadLightSet(uint32_t) {}

uint8_t mmi_LampOfCode(uint32_t table, uint8_t code) {
  const auto index = static_cast<uint8_t>(code - 1);
  if (table != 0) return index < sizeof kShortTable ? kShortTable[index] : MMI_LAMP_NONE;
  return index < kLongTable.size() ? kLongTable[index] : MMI_LAMP_NONE;
}

void mmi_OnLampCommand(const TaskMessage* m) {
  if (!Has(m, LAMP_COMMAND_SIZE)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const uint8_t lamp = mmi_LampOfCode(sys_GetBe32(p + 16), p[20]);
  if (!mmi_LampAvailable(lamp) && !(lamp == 6 && g.rules != 0)) return;
  if (p[12] != 0) {
    mmi_LampLight(lamp, sys_GetBe16(p + 22), sys_GetBe16(p + 24), sys_GetBe16(p + 26));
  } else {
    mmi_LampDark(lamp);
  }
}

void mmi_OnLampControl(const TaskMessage* m) {
  if (!Has(m, LAMP_CONTROL_SIZE)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const uint8_t a = p[13];
  const uint8_t b = p[14];
  switch (p[12]) {
    case 0:
      g_drv->level(a);
      return;
    case 1:
      if (a != 0) {
        g_drv->testStart();
      } else {
        g_drv->testStop();
      }
      return;
    case 2:
      if (b != 0) {
        g_drv->readyOff();
        g_drv->onNow(a);
      } else {
        g_drv->offNow(a);
        g_drv->readyOn();
      }
      return;
    default:
      return;
  }
}

void mmi_OnLampQuery(const TaskMessage* m) {
  if (!Has(m, kQuerySize)) return;
  const auto* q = reinterpret_cast<const uint8_t*>(m);
  uint8_t* p = mmi_RequestBuild(LAMP_REPORT_SIZE, q[10]);
  p[9] = q[11];
  for (uint32_t lamp = 0; lamp < 6; lamp++) {
    if (mmi_LampAvailable(lamp)) p[12] |= static_cast<uint8_t>(1u << lamp);
  }
  p[13] = static_cast<uint8_t>((mmi_LampAvailable(6) ? 0x04 : 0) | (mmi_LampAvailable(7) ? 0x02 : 0) |
                               (mmi_LampAvailable(8) ? 0x01 : 0));
  p[14] = g.rules;
  mmi_RequestSend(MSG_ID_LAMP_REPORT, p);
}

void mmi_OnLampReport(const TaskMessage* m) {
  if (!Has(m, LAMP_REPORT_FIELDS)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  // The PERS hub copies every 0x1C00-class message to this task, this
  // engine's own replies included: a query reaches it addressed to the local
  // node's engine port, so its reply comes back with that address as sender.
  // It names the lamps here, not the linked unit's.
  if (p[8] == sys_LocalNodeId() && p[9] == PERS_ENGINE_PORT) return;
  for (uint32_t lamp = 0; lamp < 6; lamp++) {
    if ((p[12] & (1u << lamp)) != 0) g.presence[lamp] |= kLinked;
  }
  if ((p[13] & 0x01) != 0) g.presence[8] |= kLinked;
  if ((p[13] & 0x02) != 0) g.presence[7] |= kLinked;
  if ((p[13] & 0x04) != 0 || p[14] != 0) g.presence[6] |= kLinked;
}

void mmi_LampDriverTestSet(const MmiLampDriver* driver) { g_drv = driver != nullptr ? driver : &kLeds; }

uint32_t mmi_LampPresence(uint32_t n) { return n < MMI_LAMP_COUNT ? g.presence[n] : 0; }
uint8_t mmi_LampRules() { return g.rules; }
void mmi_LampsTestReset() { g = State{}; }
