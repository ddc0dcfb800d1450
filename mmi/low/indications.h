// Indication processing and programmable indicators.
//
// An indication (id 0..202; 203 none) is switched on or off by a kind-1 event
// record. The indication map says whether the PERS side is told (0x1CA0),
// how the chain goes on to the next ids, and whether the indication drives a
// programmable indicator, whose settings record (codeplug instance 2, table
// 0x03: 0x20300 pattern 0..3, 0x20301 duration in units, 0 endless, 0x20302
// channel 0..6) names the channel and blink pattern.
//
// Each of the seven channels keeps a list of entries sorted by id; the head
// (lowest id) shows on the channel's lamp (channels 0..6: lamps 8, 7, 6, 0, 1,
// 2, 3). A 100 ms refresh counts the head's ticks (duration x 5) down, ends
// it, lights the new head or darkens an emptied channel, and runs the
// removals and re-activations left pending in two 203-byte arrays. The lamp
// gets the entry's time as its total (duration x 250 ms, kept to 16 bits):
// half the list time, so the lamp goes dark in the driver while the entry
// still holds its channel.
//
//   pattern  period  on (ms)
//   0        200     200 (steady)
//   1        4000    100
//   2        1700    100
//   3        600     100
//
// While the lamp driver is not ready (a lamp test, a direct lamp control)
// the refresh is skipped and its timer started again; those controls switch
// lamps behind the lists, so the first refresh after the driver is ready
// again forgets what every channel showed and lights the heads again.
//
// IndicatorReportMessage 0x1CE6 to the PERS task (28 bytes, copy; while
// indicator reports are on): head, sender node local, port 0, receiver node
// local, port 0, u32 12 = 9, u32 16 channel, u32 20 value (pattern + 1 lit, 0
// dark), u32 24 = 0.
//
// Entries are heap nodes owned by their list. UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/uimmi_engine.h"
#include "mmi/low/event_records.h"

constexpr uint32_t MMI_INDICATION_COUNT = 203;  // ids 0..202
constexpr uint32_t MMI_CHANNELS = 7;
constexpr uint32_t MMI_REFRESH_MS = 100;
constexpr uint32_t MMI_TICKS_PER_UNIT = 5;
constexpr uint32_t MMI_LAMP_MS_PER_UNIT = 250;
constexpr uint32_t INDICATOR_REPORT_SIZE = 28;
constexpr uint16_t MSG_ID_INDICATION14_ENDED = 0x8404;
constexpr uint32_t MMI_FIELD_PATTERN = 0x20300;
constexpr uint32_t MMI_FIELD_DURATION = 0x20301;
constexpr uint32_t MMI_FIELD_CHANNEL = 0x20302;
constexpr uint8_t MMI_LED_INDEX_NONE = 127;

enum : uint32_t {
  MMI_LOG_INDICATION_ID = 1202,    // an indication id above 203 from a message or record (id, 0)
  MMI_LOG_EXPIRED_SHORT = 1203,    // 0x8045 shorter than its id (size, 0)
};

void mmi_IndicationProcess(const MmiEventRecord* record);
void mmi_IndicationChain(uint32_t id, uint32_t on, uint32_t arg);
void mmi_IndicationActivate(uint32_t id, uint32_t arg);
void mmi_IndicationDeactivate(uint32_t id, uint32_t arg);
void mmi_IndicatorActivate(uint32_t id);
void mmi_IndicatorDeactivate(uint32_t id);
void mmi_IndicatorListInsert(uint32_t channel, uint32_t id, uint32_t duration, uint32_t pattern);
void mmi_IndicatorListRemove(uint32_t channel, uint32_t fromId, uint32_t toId);
void mmi_IndicatorListsClear();
bool mmi_IndicationIsListed(uint32_t id);
void mmi_IndicationEnded(uint32_t id);
// 0x8045 from the engine's message handler.
void mmi_OnIndicationExpired(const TaskMessage* m);
void mmi_IndicatorsSuspend(uint32_t on, uint32_t reason);
void mmi_IndicatorReport(uint32_t channel, uint32_t value);
void mmi_IndicatorReportAll();
void mmi_IndicatorRefresh();
void mmi_IndicationInit();
// True once mmi_IndicationInit has run.
bool mmi_IndicationStarted();

// Tests: the id shown on a channel (203 none), its list, its countdown.
uint32_t mmi_IndicatorShown(uint32_t channel);
uint32_t mmi_IndicatorListIds(uint32_t channel, uint32_t* ids, uint32_t max);
void mmi_IndicationsTestReset();  // frees the entries and the timer
