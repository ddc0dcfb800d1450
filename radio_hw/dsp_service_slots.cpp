#include "radio_hw/dsp_service_slots.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/seq_tone_config.h"
#include "radio_hw/sibt.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/tone_test.h"
#include "radio_hw/upcalls.h"

const DspServiceSlot g_dsp_ServiceSlots[DSP_SERVICE_SLOTS] = {
    {0, 1, 5, sig_CtcssDecoderSlotStart, 1},
    {1, 0, 6, sig_CtcssEncoderSlotStart, 1},
    {0, 1, 7, sig_DcsDecoderSlotStart, 1},
    {1, 0, 8, sig_DcsEncoderSlotStart, 1},
    {0, 1, DSP_SERVICE_NO_CODE, sig_SibtDecoderSlotStart, 1},
    {1, 0, DSP_SERVICE_NO_CODE, sig_SibtEncoderSlotStart, 1},
    {0, 1, 9, sig_SeqRxConfigSend, 1},
    {1, 0, DSP_SERVICE_NO_CODE, sig_SeqTxToneTableSend, 1},
    {1, 0, DSP_SERVICE_NO_CODE, pers_SeqServiceStart, 1},
    {0, 1, 10, cp_SeqToneServiceStart, 1},
    {0, 1, 11, sig_ToneTestDecoderApply, 1},
    {1, 0, DSP_SERVICE_NO_CODE, sig_ToneTestEncoderApply, 0},
};

namespace {

struct SlotState {
  uint8_t requested;
  uint8_t active;
};
SlotState g_slots[DSP_SERVICE_SLOTS];

uint8_t Checked(uint8_t slot, uint32_t pc) {
  if (slot >= DSP_SERVICE_SLOTS) sys_Fatal(slot, DSP_SERVICE_SLOTS, pc);
  return slot;
}

void StartSide(bool tx) {
  for (uint32_t i = 0; i < DSP_SERVICE_SLOTS; ++i) {
    const DspServiceSlot& d = g_dsp_ServiceSlots[i];
    g_slots[i].active = 0;
    if (g_slots[i].requested != 0 && (tx ? d.tx_side : d.rx_side) != 0 && d.service_code != DSP_SERVICE_NO_CODE)
      dsp_LoadServiceCode();
  }
  if (dsp_ServiceCodesReady() == 0) SYS_FATAL(tx ? 1 : 0, 0);
  for (uint32_t i = 0; i < DSP_SERVICE_SLOTS; ++i) {
    const DspServiceSlot& d = g_dsp_ServiceSlots[i];
    if (g_slots[i].requested == 0 || (tx ? d.tx_side : d.rx_side) == 0) continue;
    g_slots[i].active = 1;
    if (d.call_start != 0) d.start();
  }
}

}  // namespace

void ioapas_RequestService(uint8_t slot) { g_slots[Checked(slot, HAL_CALLER())].requested = 1; }

void ioapas_ReleaseService(uint8_t slot) { g_slots[Checked(slot, HAL_CALLER())] = {0, 0}; }

bool ioapas_IsServiceActive(uint8_t slot) {
  const uint8_t s = Checked(slot, HAL_CALLER());
  return g_dsp_ServiceSlots[s].call_start == 0 || g_slots[s].active != 0;
}

void ioapas_ReleaseAllServices() {
  for (SlotState& s : g_slots) s = {0, 0};
}

void ioapas_StartRequestedServices() { StartSide(false); }
void ioapas_StartTransmitServices() { StartSide(true); }

void ioapas_ResumeService8() {
  g_slots[8].active = 0;
  if (g_slots[8].requested == 0) return;
  g_slots[8].active = 1;
  g_dsp_ServiceSlots[8].start();
}

bool ioapas_IsServiceRequested(uint8_t slot) { return g_slots[Checked(slot, HAL_CALLER())].requested != 0; }

void ioapas_ServiceSlotsTestReset() {
  for (SlotState& s : g_slots) s = {0, 0};
}
