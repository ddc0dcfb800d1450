// RF control's audio surface; rules in iotxrx_audio.h.
#include "radio_hw/iotxrx_audio.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint16_t kDefault71[3] = {8192, 406, 22421};
constexpr uint32_t kFields71[3] = {0x04900, 0x04902, 0x04901};
constexpr uint16_t kDefault78[6] = {4, 4096, 14766, 19660, 15000, 29491};
constexpr uint32_t kFirst78 = 0x04903;
constexpr uint16_t kDefault72 = 2850;
constexpr uint32_t kField72 = 0x12C00;
constexpr uint8_t kService8 = 8;

struct Audio {
  uint32_t hold;
  uint32_t test_flags;
  uint32_t path_mode;
  uint16_t p71[3];
  uint16_t p78[6];
  uint16_t p72;
};

Audio g_a;

void Defaults() {
  for (uint32_t i = 0; i < 3; i++) g_a.p71[i] = kDefault71[i];
  for (uint32_t i = 0; i < 6; i++) g_a.p78[i] = kDefault78[i];
  g_a.p72 = kDefault72;
}

void SendParams() {
  uint8_t b78[12];
  for (uint32_t i = 0; i < 6; i++) sys_PutBe16(&b78[2 * i], g_a.p78[i]);
  dsp_Cmd78(b78);
  uint8_t b71[6];
  for (uint32_t i = 0; i < 3; i++) sys_PutBe16(&b71[2 * i], g_a.p71[i]);
  dsp_Cmd71(b71);
}

bool ReadOne(uint32_t id, uint16_t* out) { return db_ReadArray(nullptr, id, 0, 1, DB_ARRAY_U16, out, 0) == 1; }

}  // namespace

void iotxrx_AudioHoldAcquire(uint32_t bits) {
  if (g_a.hold == 0) {
    if (g_a.test_flags == 0) dsp_SetAudioMode(0);
    ioapas_LeavePathMode();
  }
  KernSchedLockGuard lock;
  g_a.hold |= bits;
}

void iotxrx_AudioHoldRelease(uint32_t bits) {
  bool freed = false;
  {
    KernSchedLockGuard lock;
    const uint32_t before = g_a.hold;
    g_a.hold &= ~bits;
    freed = before != 0 && g_a.hold == 0;
  }
  if (!freed) return;
  if (g_a.path_mode == 1) {
    ioapas_EnterPathMode1();
    if (g_a.test_flags == 0) dsp_SetAudioMode(1);
  } else if (g_a.path_mode == 2) {
    ioapas_EnterPathMode2();
    if (g_a.test_flags == 0) dsp_SetAudioMode(2);
  }
}

bool iotxrx_IsAudioFree() { return g_a.hold == 0; }
uint32_t iotxrx_AudioHoldMask() { return g_a.hold; }

void iotxrx_SetAudioTestFlags(uint32_t bits, bool on) {
  KernSchedLockGuard lock;
  g_a.test_flags = on ? g_a.test_flags | bits : g_a.test_flags & ~bits;
}

uint32_t iotxrx_GetAudioTestFlags() { return g_a.test_flags; }

void iotxrx_SetAudioPathMode(uint32_t mode) {
  if (mode <= 3) g_a.path_mode = mode;
}

uint32_t iotxrx_GetAudioPathMode() { return g_a.path_mode; }

void iotxrx_RxAudioOn() {
  if (g_a.test_flags == 0) {
    ioapas_StartRequestedServices();
    dsp_EnterRxAudio();
    SendParams();
  }
  g_a.path_mode = 1;
}

void iotxrx_TxAudioOn() {
  ioapas_StartTransmitServices();
  dsp_EnterTxAudio();
  g_a.path_mode = 2;
}

void iotxrx_RxAudioOff() {
  dsp_EnterRxAudio();
  SendParams();
  g_a.path_mode = 1;
}

void iotxrx_TxAudioOff() { iotxrx_RxAudioOff(); }

bool iotxrx_IsAudioServicePending() { return ioapas_IsServiceActive(kService8); }
void iotxrx_ResumeAudioService() { ioapas_ResumeService8(); }

void iotxrx_LoadRxAudioParams() {
  Defaults();
  if (db_IsInstanceOpen(0)) {
    uint16_t p71[3];
    uint16_t p78[6];
    bool ok = true;
    for (uint32_t i = 0; i < 3; i++) ok = ok && ReadOne(kFields71[i], &p71[i]);
    for (uint32_t i = 0; i < 6; i++) ok = ok && ReadOne(kFirst78 + i, &p78[i]);
    if (ok) {
      for (uint32_t i = 0; i < 3; i++) g_a.p71[i] = p71[i];
      for (uint32_t i = 0; i < 6; i++) g_a.p78[i] = p78[i];
    }
  }
  uint16_t p72 = kDefault72;
  if (!db_IsInstanceOpen(1) || !ReadOne(kField72, &p72)) {
    log_Error(IOTXRX_LINE_AUDIO_PARAM72, HAL_HERE(), kField72, 0);
    p72 = kDefault72;
  }
  g_a.p72 = p72;
  uint8_t b72[2];
  sys_PutBe16(b72, p72);
  dsp_Cmd72(b72);
}

void iotxrx_AudioTestOn() {
  iotxrx_ClearSquelchReport();
  dsp_Cmd74();
  ioapas_M1Route3On();
  ioapas_ApplyAllRoutes();
}

void iotxrx_AudioTestOff() {
  iotxrx_ClearSquelchReport();
  ioapas_M1Route3Off();
  ioapas_ApplyAllRoutes();
}

void iotxrx_Route21On() {
  ioapas_Route21On();
  ioapas_ApplyAllRoutes();
}

void iotxrx_SetRoute13(bool on) {
  if (on) {
    ioapas_M1Route13On();
  } else {
    ioapas_M1Route13Off();
  }
  ioapas_ApplyAllRoutes();
}

void iotxrx_SetRoute15Or20(bool on) {
  ioapas_SetRouteSelector(on ? 1 : 0);
  ioapas_SelectRoute15Or20();
}

void iotxrx_SetRoute22(bool on) {
  if (on) {
    ioapas_M1Route22On();
  } else {
    ioapas_M1Route22Off();
  }
}

void iotxrx_SetRoute23(bool on) {
  if (on) {
    ioapas_M1Route23On();
  } else {
    ioapas_M1Route23Off();
  }
}

void iotxrx_SetRouteEntry0(bool on) {
  if (on) {
    ioapas_Route0On();
  } else {
    ioapas_Route0Off();
  }
}

void iotxrx_SetRouteEntry10(bool on) {
  if (on) {
    ioapas_Route10OnUnlessLatched();
  } else {
    ioapas_Mode2RouteOff(10);
  }
}

void iotxrx_AudioTestReset() {
  g_a = Audio{};
  Defaults();
}
