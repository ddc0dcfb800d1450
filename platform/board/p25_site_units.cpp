#include "platform/board/p25_site_units.h"

#include "platform/board/p25_site_model.h"

namespace {

namespace pm = p25model;

struct Reply {
  P25UnitAnswer answer = P25UnitAnswer::kAck;
  uint8_t reason = 0;
};

struct Units {
  std::array<Reply, 64> replies{};
  std::vector<P25SiteUnitRequest> log;
  uint32_t page_source = 0;
  uint64_t page_after_ms = 0;
  bool page_armed = false;
  bool page_started = false;
  uint64_t page_at_ms = 0;
  uint32_t page_target = 0;
  bool radio_known = false;
  uint32_t radio_unit = 0;
};
Units u;

uint32_t Octets(const uint8_t* b, uint32_t at, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

bool Logged(uint8_t opcode) {
  switch (opcode) {
    case 0x00: case 0x13: case 0x18: case 0x19: case 0x1A: case 0x1C: case 0x1D: case 0x1F: case 0x20: case 0x24: case 0x27:
      return true;
    default:
      return false;
  }
}

bool Answered(uint8_t opcode) {
  return opcode == 0x18 || opcode == 0x1A || opcode == 0x1C || opcode == 0x1F || opcode == 0x24 || opcode == 0x27;
}

}  // namespace

void board_P25SiteUnitAnswer(uint8_t opcode, P25UnitAnswer answer, uint8_t reason) {
  u.replies[opcode & 0x3F] = {answer, reason};
}

void board_P25SiteSendCallAlert(uint32_t target, uint32_t source) {
  board_P25SiteExtra({pm::CallAlert(target, source)});
}
void board_P25SiteSendMessage(uint16_t code, uint32_t target, uint32_t source) {
  board_P25SiteExtra({pm::MessageUpdate(code, target, source)});
}
void board_P25SiteSendStatus(uint8_t unit_status, uint8_t user_status, uint32_t target, uint32_t source) {
  board_P25SiteExtra({pm::StatusUpdate(unit_status, user_status, target, source)});
}
void board_P25SiteSendStatusQuery(uint32_t target, uint32_t source) {
  board_P25SiteExtra({pm::StatusQuery(target, source)});
}
void board_P25SiteSendExtendedFunction(uint16_t function, uint32_t argument, uint32_t target) {
  board_P25SiteExtra({pm::ExtendedFunctionCommand(function, argument, target)});
}
void board_P25SiteSendRadioUnitMonitor(uint8_t tx_time, uint8_t multiplier, bool announce, uint32_t target,
                                       uint32_t source) {
  board_P25SiteExtra({pm::RadioUnitMonitorCommand(tx_time, announce, multiplier, target, source)});
}

void board_P25SitePageAfterRegistration(uint32_t source, uint64_t after_ms) {
  u.page_source = source;
  u.page_after_ms = after_ms;
  u.page_armed = true;
  u.page_started = false;
}

bool board_P25SiteRadioUnit(uint32_t* unit) {
  if (u.radio_known) *unit = u.radio_unit;
  return u.radio_known;
}

const std::vector<P25SiteUnitRequest>& board_P25SiteUnitLog() { return u.log; }
void board_P25SiteUnitLogClear() { u.log.clear(); }

bool board_P25SiteUnitsOnRequest(const uint8_t* b, uint64_t now_ms, pm::Tsbk* reply) {
  const uint8_t opcode = b[0] & 0x3F;
  if (opcode == 0x2C) {
    u.radio_known = true;
    u.radio_unit = Octets(b, 7, 3);
  }
  if (opcode == 0x2C && u.page_armed && !u.page_started) {
    u.page_started = true;
    u.page_at_ms = now_ms + u.page_after_ms;
    u.page_target = Octets(b, 7, 3);
  }
  if (Logged(opcode)) {
    P25SiteUnitRequest r{now_ms, opcode, {}};
    for (uint32_t i = 0; i < 8; ++i) r.args[i] = b[2 + i];
    u.log.push_back(r);
  }
  if (!Answered(opcode)) return false;
  // The requesting unit: octets 7..9, except 0x24, which carries it in
  // octets 4..6 (the commanded unit follows).
  const uint32_t unit = Octets(b, opcode == 0x24 ? 4 : 7, 3);
  const Reply& r = u.replies[opcode];
  switch (r.answer) {
    case P25UnitAnswer::kAck:
      *reply = pm::AcknowledgeResponse(false, false, opcode, 0, unit);
      return true;
    case P25UnitAnswer::kDeny:
      *reply = pm::DenyResponse(false, opcode, r.reason, 0, unit);
      return true;
    case P25UnitAnswer::kSilence:
      return false;
  }
  return false;
}

void board_P25SiteUnitsStep(uint64_t now_ms, std::vector<pm::Tsbk>* extras) {
  if (!u.page_started || !u.page_armed || now_ms < u.page_at_ms) return;
  u.page_armed = false;
  extras->push_back(pm::CallAlert(u.page_target, u.page_source));
}

void board_P25SiteUnitsReset() { u = Units{}; }
