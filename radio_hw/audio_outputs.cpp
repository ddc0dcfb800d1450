#include "radio_hw/audio_outputs.h"

#include <cstring>

#include "core/fatal.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/accessory.h"
#include "drivers/audio_codec.h"
#include "drivers/board_identity.h"
#include "drivers/io_expander.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_sound_gen.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kAccessorySignal = 3;
constexpr uint8_t kMainInstance = 1;
constexpr uint16_t kGain[3][2] = {{AUD_GAIN_NORMAL, AUD_GAIN_HIGH},
                                  {AUD_GAIN_NORMAL, AUD_GAIN_HIGH},
                                  {AUD_GAIN_NORMAL, AUD_GAIN_NORMAL}};  // Bluetooth uses flag 0 only

struct Outputs {
  uint32_t current;        // AUD_OUT_*
  uint32_t request;        // 0..2
  uint32_t saved_request;
  uint8_t override_lock;
  uint8_t accessory;       // accessory signal 3
  uint8_t accessory_selected;
  uint8_t bt_audio;
  uint8_t bt_link;
  uint8_t tone_playing;
  uint16_t gain_override;
  uint8_t gain_override_set;
  uint8_t codec_up;
};
constexpr Outputs kStart = {AUD_OUT_NONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
Outputs g_out = kStart;

struct Bt {
  uint8_t request_a;
  uint8_t request_b;
  uint8_t sent;
  KernMutex mutex;
  bool mutex_made;
};
Bt g_bt;

struct BtGuard {
  BtGuard() { kern_MutexLock(&g_bt.mutex); }
  ~BtGuard() { kern_MutexUnlock(&g_bt.mutex); }
};

void EnsureBtMutex() {
  KernSchedLockGuard lock;
  if (!g_bt.mutex_made) {
    kern_MutexInit(&g_bt.mutex);
    g_bt.mutex_made = true;
  }
}

// Tells the Bluetooth side when the combined request changes while the link is up.
void BtTell() {
  EnsureBtMutex();
  uint8_t tell = 0xFF;
  {
    BtGuard guard;
    const uint8_t wanted = (g_bt.request_a | g_bt.request_b) != 0 ? 1 : 0;
    if (wanted != g_bt.sent && g_out.bt_link != 0) {
      g_bt.sent = wanted;
      tell = wanted;
    }
  }
  if (tell != 0xFF) bt_AudioRequest(tell);
}

uint8_t SpeakerOn() { return g_out.accessory_selected != 0 ? AUD_SPEAKER_ACCESSORY : AUD_SPEAKER_INTERNAL; }

void Switch(uint32_t pc) {
  uint8_t speaker;
  uint16_t op147;
  uint16_t event;
  const uint32_t r = g_out.request;
  if (r > 2) sys_Fatal(r, 3, pc);
  if (g_out.current == AUD_OUT_BLUETOOTH) {
    speaker = AUD_SPEAKER_OFF;
    op147 = r == 2 ? 2 : 0;
    event = r == 2 ? AUD_EVENT_HEADSET_PATH : AUD_EVENT_SPEAKER_PATH;
  } else if (r == 1) {
    speaker = io_IsBoardSubtype12() ? SpeakerOn() : AUD_SPEAKER_OFF;
    op147 = 0;
    event = AUD_EVENT_SPEAKER_PATH;
  } else if (r == 0) {
    speaker = AUD_SPEAKER_OFF;
    op147 = 0;
    event = AUD_EVENT_SPEAKER_PATH;
  } else {
    speaker = SpeakerOn();
    op147 = 1;
    event = AUD_EVENT_HEADSET_PATH;
  }
  io_ExpanderWrite(AUD_EXPANDER_SPEAKER_REG, speaker, AUD_EXPANDER_SPEAKER_MASK);
  dsp_Cmd147(op147);
  sys_SendEvent(TASK_PERS, event, 0);
}

uint8_t GainFlag(uint32_t output) {
  if (output == AUD_OUT_BLUETOOTH || g_out.tone_playing != 0) return 0;
  if (!db_IsInstanceOpen(kMainInstance)) return 0;
  const uint32_t id = output == AUD_OUT_INTERNAL ? AUD_FIELD_GAIN_INTERNAL : AUD_FIELD_GAIN_ACCESSORY;
  return db_ReadField(nullptr, id, 0, 0, 8, 0, 0) != 0 ? 1 : 0;
}

void Select() {
  uint32_t choice;
  if (g_out.bt_audio != 0 && g_out.bt_link != 0) {
    choice = AUD_OUT_BLUETOOTH;
  } else if (g_out.accessory != 0) {
    choice = AUD_OUT_ACCESSORY;
    g_out.accessory_selected = 1;
  } else {
    choice = AUD_OUT_INTERNAL;
    g_out.accessory_selected = 0;
  }
  if (choice == g_out.current) return;
  g_out.current = choice;
  const uint8_t flag = GainFlag(choice);
  const uint16_t gain = flag != 0 && g_out.gain_override_set != 0 ? g_out.gain_override : kGain[choice][flag];
  dsp_Cmd87(gain);
  Switch(HAL_HERE());
}

void BtAudioState(uint8_t on) {
  g_out.bt_audio = on;
  EnsureBtMutex();
  {
    BtGuard guard;
    g_bt.request_a = on;
  }
  BtTell();
  Select();
}

void PostByte(DeferredFn fn, uint8_t value) {
  void* args = sys_PostCall(TASK_CP, fn, 1);
  memcpy(args, &value, 1);
  sys_PostCommit(TASK_CP);
}

void OnBtAudioState(void* args) { BtAudioState(*static_cast<uint8_t*>(args)); }
void OnAccessory(void* args) { ioapas_AccessoryChanged(*static_cast<uint8_t*>(args)); }
void OnBtLink(void* args) { ioapas_BtLinkReport(*static_cast<uint8_t*>(args)); }

// Accessory detection's call-back (IO_HI task): posts to the CP task.
void AccessorySignal(uint8_t, uint8_t state) { PostByte(OnAccessory, state); }
// The Bluetooth side's call-back: posts to the CP task.
void BtLink(uint8_t up) { PostByte(OnBtLink, up); }

void OnOverride(void* args) {
  uint32_t a[2];
  memcpy(a, args, sizeof a);
  const uint32_t mode = a[0];
  const uint32_t action = a[1];
  if (action <= 1) {
    g_out.accessory = static_cast<uint8_t>(action);
    Select();
  } else if (action <= 3) {
    BtAudioState(action == 3 ? 1 : 0);
  }
  if (mode == 3) {
    g_out.override_lock = 0;
    ioapas_SetAudioOutput(g_out.saved_request);
    return;
  }
  constexpr uint32_t kForced[3] = {0, 2, 1};
  g_out.saved_request = g_out.request;
  ioapas_SetAudioOutput(kForced[mode]);
  g_out.override_lock = 1;
}

void On88And92(void* args) {
  int16_t a[3];
  memcpy(a, args, sizeof a);
  if (a[0] != 0) {
    dsp_Cmd88(1);
    dsp_Cmd92(static_cast<uint16_t>(a[1]), static_cast<uint16_t>(a[2]));
  } else {
    dsp_Cmd88(0);
    dsp_Cmd92(0, 0);
  }
}

}  // namespace

uint32_t ioapas_OutputInit() {
  g_out.current = AUD_OUT_NONE;
  g_out.accessory = 0;
  g_out.bt_audio = 0;
  g_out.override_lock = 0;
  if (g_out.codec_up == 0) {
    io_CodecPowerUp();
    g_out.codec_up = 1;
  }
  EnsureBtMutex();
  {
    BtGuard guard;
    g_bt.request_a = 0;
    g_bt.request_b = 0;
    g_bt.sent = 0;
  }
  g_out.bt_link = 0;
  bt_SetAudioLinkCallback(BtLink);
  (void)io_AccessorySetSignalCallback(kAccessorySignal, AccessorySignal);
  return 0;
}

void ioapas_SetAudioOutput(uint32_t request) {
  g_out.request = request;
  if (g_out.override_lock != 0) return;
  if (g_out.current == AUD_OUT_NONE) {
    g_out.accessory = io_AccessoryGetSignal(kAccessorySignal);
    Select();
    return;
  }
  Switch(HAL_CALLER());
}

void ioapas_PostBtAudioState(uint8_t on) { PostByte(OnBtAudioState, on); }

void ioapas_SetBtAudioRequestB(uint8_t on) {
  EnsureBtMutex();
  {
    BtGuard guard;
    g_bt.request_b = on;
  }
  BtTell();
}

void ioapas_SetAudioMode(uint8_t mode) {
  if (mode <= 3) ioapas_SetBtAudioRequestB(mode == 2 ? 1 : 0);
  dsp_Cmd146(mode);
}

void ioapas_OutputOverride(uint32_t mode, uint32_t action) {
  if (mode > 3 || action > 4) sys_Fatal(mode, action, HAL_CALLER());
  const uint32_t a[2] = {mode, action};
  void* args = sys_PostCall(TASK_CP, OnOverride, sizeof a);
  memcpy(args, a, sizeof a);
  sys_PostCommit(TASK_CP);
}

void ioapas_SetGainOverride(uint16_t value) {
  g_out.gain_override = value;
  g_out.gain_override_set = 1;
}

void ioapas_SetTonePlaying(bool on) { g_out.tone_playing = on ? 1 : 0; }
bool ioapas_ToneIsPlaying() { return g_out.tone_playing != 0; }
uint32_t ioapas_CurrentOutput() { return g_out.current; }

void ioapas_AccessoryChanged(uint8_t state) {
  if (g_out.override_lock != 0) return;
  g_out.accessory = state;
  Select();
  pers_UpdateStatusIndicator();
}

void ioapas_BtLinkReport(uint8_t up) {
  g_out.bt_link = up;
  if (up != 0) {
    // A link that comes up learns the current request.
    EnsureBtMutex();
    uint8_t wanted;
    {
      BtGuard guard;
      wanted = (g_bt.request_a | g_bt.request_b) != 0 ? 1 : 0;
      g_bt.sent = wanted;
    }
    bt_AudioRequest(wanted);
  }
  BtAudioState(up);
}

// ---- Sound generator fronts and audio commands -------------------------------------

void ioapas_StartSoundA(uint8_t sound, uint8_t mode) {
  if (sound == 0) return;
  if (mode == 6) {
    dsp_SoundGen1Start(sound, 0);
    dsp_SoundGen2Start(sound, 3);
    return;
  }
  dsp_SoundGen1Start(sound, mode);
}

void ioapas_StartSoundB(uint8_t sound, uint8_t mode) {
  if (sound == 0) return;
  if (mode == 6) {
    dsp_SoundGen1Start(sound, 0);
    dsp_SoundGen2Start(sound, 3);
    return;
  }
  dsp_SoundGen2Start(sound, mode);
}

void ioapas_StartSoundC(uint8_t sound, uint16_t a, uint16_t b, uint16_t c) {
  dsp_SoundGen3Start(sound, a, b, static_cast<int16_t>(c));
}
void ioapas_StopSoundC() { dsp_SoundGen3Stop(); }
void ioapas_SoundReset() {
  dsp_SoundGen1Stop();
  dsp_SoundGen2Stop();
  dsp_SoundGen3Stop();
}
void ioapas_Cmd32On() { dsp_Cmd32(1); }
void ioapas_Cmd32Off() { dsp_Cmd32(0); }
void ioapas_Cmd33On() { dsp_Cmd33(1); }
void ioapas_Cmd33Off() { dsp_Cmd33(0); }
void ioapas_SendCmd145(uint16_t value) { dsp_Cmd145(value); }
bool ioapas_BoardAudioLevelAtLeast(uint8_t n) { return io_BoardAudioLevel() >= n; }
bool ioapas_AudioCodecFlagClear() { return io_CodecReadyFlagClear(); }

void ioapas_PostCmd88And92(uint8_t on, int16_t a, int16_t b) {
  const int16_t v[3] = {static_cast<int16_t>(on), a, b};
  void* args = sys_PostCall(TASK_IO_HI, On88And92, sizeof v);
  memcpy(args, v, sizeof v);
  sys_PostCommit(TASK_IO_HI);
}

void ioapas_OutputsTestReset() {
  g_out = kStart;
  g_bt.request_a = g_bt.request_b = g_bt.sent = 0;
  g_bt.mutex_made = false;
}
