// Test support of the serial command protocol: the session and module state,
// and taps that record what the protocol was asked to do, for tests of the
// services that call it. Taps record only while the test kit records
// (hal_StandinRecording); the simulator never fills them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "serial_cmd/scp_event_report.h"
#include "serial_cmd/scp_session.h"

struct ScpTaps {
  std::vector<std::string> reports;        // "scp_SendEventReport(code,a,b)", each asked for, before the gates
  std::vector<std::string> lines;          // each frame sent: type and payload; "." per idle marker
  std::vector<uint8_t> written;            // the bytes given to scp_WritePort
  std::vector<std::string> pers_messages;  // "scp_OnPersMessage 2C2E": each message handed over
  std::vector<std::string>* log;           // when set, those records also go here
  void (*completion)();                    // the last completion call-back asked for
  void (*posted)(const ScpEventReport* r); // when set, sees each scp_PostEventReport at the call
  // Counts (always kept): lines that reached the table search, handlers
  // that returned 0 and non-zero, translator rows run.
  uint32_t table_searches;
  uint32_t handlers_ok;
  uint32_t handlers_refused;
  uint32_t rows_run;
};
ScpTaps* scp_Taps();

// The translator's message ids, in table order (for the fuzz target).
uint32_t scp_TranslatorIdCount();
uint16_t scp_TranslatorId(uint32_t index);

struct ScpModuleState {
  bool* port_active;
  uint16_t* rx_min;
  uint16_t* rx_timeout_ms;
  uint32_t* data_state;
  uint8_t* last_port;
};
ScpModuleState* scp_ModuleStateForTest();

// A session without a device, as the port owner's open would make it with
// the factory defaults: its frames and writes reach only the taps.
// Idempotent; sets the transparent flag.
ScpSession* scp_TestSessionOpen(uint8_t transparent = 0);
void scp_TestSessionClose();

// Forgets the session, the timers (an earlier heap's) and the taps: a fresh
// power-up.
void scp_TestReset();
void scp_ReportsTestReset();

// The link records handed to scp_PostUzcReport while the test kit records
// (the last SCP_UZC_FAKE_RECORDS are kept).
constexpr uint32_t SCP_UZC_FAKE_RECORDS = 8;
struct ScpUzcFake {
  uint8_t records[SCP_UZC_FAKE_RECORDS][36];
  uint32_t count;  // all records given
};
ScpUzcFake* scp_UzcFake();
void scp_UzcFakeReset();
