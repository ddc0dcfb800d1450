// What the accessory services ask of trunking that trunking does not hold
// yet: the link identity and the latched working address, the site table's
// two state checks of a site pair, and the report-event listeners. Until
// trunking builds them: stand-ins with their final names (marked
// PLACEHOLDER) answering from trk_AccFake; report-event listeners are kept
// there and called by trk_AccFakeReportEvent.
//
// Any task for the getters; the listeners are called on the PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// On a trunked operating mode the latched working unit address when not 0,
// else the configured identity value.
uint32_t trk_GetLinkIdentity();
// True when the site table has an entry for the pair whose first (A) or
// second (B) state word is 2 or 4.
bool trk_SiteStateCheckA(uint16_t first, uint16_t second, uint32_t, uint32_t);
bool trk_SiteStateCheckB(uint16_t first, uint16_t second, uint32_t, uint32_t);

using TrkReportEventFn = void (*)(uint32_t value);
// Registers fn as a listener of the trunking report event `value`.
void trk_PostReportEvent(uint32_t value, TrkReportEventFn fn);

struct TrkAccFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
  uint32_t link_identity;
  bool site_check_a;
  bool site_check_b;
  std::vector<std::pair<uint32_t, TrkReportEventFn>> report_listeners;
};
TrkAccFake* trk_AccFake();
void trk_AccFakeReset();
// Calls every listener of the report event (the caller's task stands for
// the PERS task).
void trk_AccFakeReportEvent(uint32_t value);
