// DSP service slots: the twelve DSP services that run only while receive or
// transmit audio is on. A module requests its slot when it configures its
// service and sends the configuration at once only while the slot is active;
// otherwise the slot's start function sends it when its side's audio comes
// on. Starting one side clears every slot's active byte first, so starting
// receive deactivates the transmit services and the reverse; requests
// survive until released.
//
// Slots: 0 CTCSS decoder (rx, code 5), 1 CTCSS encoder (tx, 6), 2 DCS decoder
// (rx, 7), 3 DCS encoder (tx, 8), 4 in-band tone decoder (rx), 5 in-band tone
// encoder (tx), 6 sequential tone receive (rx, 9), 7 sequential tone transmit
// (tx), 8 PERS transmit service (tx), 9 call processing receive (rx, 10),
// 10 tone test decoder (rx, 11), 11 tone test encoder (tx, never started: it
// always counts as active). Code 16: no service code to load.
//
// All callers run on the CP task; the table is not locked. A slot above 11
// stops the system (slot, 12) in every slot operation.
#pragma once

#include <cstdint>

constexpr uint32_t DSP_SERVICE_SLOTS = 12;
constexpr uint32_t DSP_SERVICE_NO_CODE = 16;

using DspServiceStartFn = void (*)();
struct DspServiceSlot {
  uint8_t tx_side;
  uint8_t rx_side;
  uint32_t service_code;  // DSP_SERVICE_NO_CODE: none
  DspServiceStartFn start;
  uint8_t call_start;     // 0: never started, always active
};
extern const DspServiceSlot g_dsp_ServiceSlots[DSP_SERVICE_SLOTS];

void ioapas_RequestService(uint8_t slot);
void ioapas_ReleaseService(uint8_t slot);
bool ioapas_IsServiceActive(uint8_t slot);
void ioapas_ReleaseAllServices();
void ioapas_StartRequestedServices();  // receive side
void ioapas_StartTransmitServices();
void ioapas_ResumeService8();

// Test support.
bool ioapas_IsServiceRequested(uint8_t slot);
void ioapas_ServiceSlotsTestReset();

