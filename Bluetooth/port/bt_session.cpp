#include "Bluetooth/port/bt_session.h"

#include <initializer_list>

#include "Bluetooth/port/bsp_os.h"
#include "Bluetooth/port/bt_power.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"

namespace {

// What of BT_SESSION_FATAL_STATE.
enum : uint32_t {
  kWhatOpen = 1,
  kWhatAgConnect = 2,
  kWhatSppConnect = 3,
  kWhatProfile = 4,
  kWhatAgResult = 5,
  kWhatSppResult = 6,
  kWhatAgClose = 7,
  kWhatSppClose = 8,
  kWhatFinish = 9,
  kWhatSearch = 10,
  kWhatSearchResult = 11,
  kWhatTimer = 12,
};

// Operations of BT_SESSION_FATAL_RESULT.
enum : uint32_t {
  kOpAgCreate = 1,
  kOpAgConnect = 2,
  kOpAgDisconnect = 3,
  kOpAgAudioOpen = 4,
  kOpAgAudioClose = 5,
  kOpAgRelease = 6,
  kOpSppCreate = 7,
  kOpSppConnect = 8,
  kOpSppContinue = 9,
  kOpSppReceive = 10,
  kOpSppSend = 11,
  kOpSppDisconnect = 12,
  kOpSppRelease = 13,
  kOpSdapCreate = 14,
  kOpSdapSearch = 15,
  kOpSdapRelease = 16,
};

constexpr BthsSyncParameters kSync = {8000, 8000, 0xFFFF, 0x0060, 0xFF, 0, 0xFFFF};

struct Session {
  uint32_t state;
  uint64_t address;
  uint64_t deviceId;
  bool wasConnected;
  BthsAg* ag;
  uint32_t agState;
  BthsSpp* spp;
  uint32_t sppState;
};

struct Request {
  uint64_t address;
  uint64_t deviceId;
  BtRxFn rx;
  BtResultFn sendDone;
  BtResultFn connectResult;
  BtLostFn lost;
  BtProfileResultFn profileResult;
};

struct Disconnect {
  uint64_t address;
  BtResultFn cb;
};

constexpr Session kIdle = {BT_SESSION_IDLE, 0, BT_DEVICE_NONE, false, nullptr, 0, nullptr, 0};

Session g_s = kIdle;
Request g_req;
Disconnect g_disc;
BtSearchFn g_search;
BtAudioLinkFn g_audioLink;
SwTimer* g_connectTimer;
SwStartCount g_connectStarts;

struct RxPost {
  uint8_t* buffer;
  uint32_t length;
  uint8_t ok;
};
struct SearchPost {
  BthsSdap* handle;
  uint32_t flags;
};

uint16_t StackId(uint64_t deviceId) { return deviceId == BT_DEVICE_NONE ? 0 : static_cast<uint16_t>(deviceId); }

void Expect(uint32_t op, uint32_t result, uint32_t want) {
  if (result != want) bt_PortFatal(BT_SESSION_FATAL_RESULT, op, result);
}

void StateFault(uint32_t what, uint32_t state) { bt_PortFatal(BT_SESSION_FATAL_STATE, what, state); }

void AudioLink(uint8_t up) {
  if (g_audioLink != nullptr) g_audioLink(up);
}

bool IsSessionAddress(uint64_t address) { return g_s.state != BT_SESSION_IDLE && address == g_s.address; }

void StopConnectTimer() {
  sys_StartCountBump(&g_connectStarts);
  sys_TimerStop(g_connectTimer);
}

/// Result steps ///

void ConnectResultStep(uint32_t ok) {
  const BtResultFn cb = g_req.connectResult;
  const uint64_t address = g_s.address;
  if (ok != 0) {
    g_req.connectResult = nullptr;
  } else {
    g_req = Request{};
  }
  if (cb != nullptr) cb(address, ok);
}

void DisconnectDoneStep(uint32_t ok) {
  if (g_disc.cb != nullptr) {
    const Disconnect d = g_disc;
    g_disc = Disconnect{};
    g_req = Request{};
    d.cb(d.address, ok);
  } else if (g_req.connectResult != nullptr) {
    ConnectResultStep(0);
  } else if (g_req.lost != nullptr) {
    const BtLostFn lost = g_req.lost;
    const uint64_t address = g_s.address;
    g_req = Request{};
    lost(address);
  }
}

/// Opening ///

void ProfileConnect(uint32_t profile) {
  const BthsHandle h = bt_GapHandle();
  if (profile == BT_PROFILE_AUDIO_GATEWAY) {
    if (g_s.agState != 0 || g_s.ag != nullptr) StateFault(kWhatAgConnect, g_s.agState);
    Expect(kOpAgCreate, bths_AgCreate(h, bt_AgCallback, &g_s.ag), 0);
    sys_StartCountBump(&g_connectStarts);
    sys_TimerStart(g_connectTimer, BT_CONNECT_MS);
    Expect(kOpAgConnect, bths_AgConnect(g_s.ag, StackId(g_s.deviceId)), 1);
    g_s.agState = 1;
  } else if (profile == BT_PROFILE_SERIAL_PORT) {
    if (g_s.sppState != 0 || g_s.spp != nullptr) StateFault(kWhatSppConnect, g_s.sppState);
    Expect(kOpSppCreate, bths_SppCreate(h, BT_SPP_SERVICE_NAME, BT_SPP_CHANNEL, bt_SppCallback, &g_s.spp), 0);
    Expect(kOpSppConnect, bths_SppConnect(g_s.spp, StackId(g_s.deviceId)), 1);
    g_s.sppState = 1;
  } else {
    StateFault(kWhatProfile, profile);
  }
}

bool SessionOpen(uint64_t deviceId, uint32_t profile, uint64_t address) {
  if (g_s.state != BT_SESSION_IDLE) return false;
  if (g_s.deviceId != BT_DEVICE_NONE) StateFault(kWhatOpen, g_s.state);
  g_s.deviceId = deviceId;
  g_s.address = address;
  g_s.state = BT_SESSION_CONNECTING;
  ProfileConnect(profile);
  return true;
}

/// Closing ///

void SessionClose() {
  if (g_s.state == BT_SESSION_IDLE) {
    DisconnectDoneStep(1);
    return;
  }
  g_s.state = BT_SESSION_CLOSING;
  switch (g_s.agState) {
    case 2:
      AudioLink(0);
      Expect(kOpAgDisconnect, bths_AgDisconnect(g_s.ag), 1);
      g_s.agState = 6;
      break;
    case 4:
      g_s.agState = 5;
      Expect(kOpAgAudioClose, bths_AgAudioClose(g_s.ag), 1);
      break;
    case 0:
    case 1:
    case 3:
    case 5:
    case 6:
      break;
    default:
      StateFault(kWhatAgClose, g_s.agState);
  }
  switch (g_s.sppState) {
    case 2:
      Expect(kOpSppDisconnect, bths_SppDisconnect(g_s.spp), 1);
      g_s.sppState = 3;
      break;
    case 0:
    case 1:
    case 3:
      break;
    default:
      StateFault(kWhatSppClose, g_s.sppState);
  }
}

void SessionFinish() {
  if (g_s.state == BT_SESSION_IDLE) return;
  if (g_s.state != BT_SESSION_CLOSING) StateFault(kWhatFinish, g_s.state);
  if (g_s.agState != 0 || g_s.sppState != 0) return;
  g_s.state = BT_SESSION_IDLE;
  g_s.deviceId = BT_DEVICE_NONE;
  if (g_s.wasConnected) {
    g_s.wasConnected = false;
    DisconnectDoneStep(1);
    return;
  }
  ConnectResultStep(0);
  // A disconnect asked for while connecting is answered too: left in its
  // slot, it would be called at the end of a later session instead.
  if (g_disc.cb != nullptr) {
    const Disconnect d = g_disc;
    g_disc = Disconnect{};
    d.cb(d.address, 1);
  }
}

void CloseAndFinish() {
  SessionClose();
  SessionFinish();
}

/// Serial data ///

void SppReceiveArm() {
  auto* buf = static_cast<uint8_t*>(sys_Malloc(BT_RX_BUFFER));
  Expect(kOpSppReceive, bths_SppReceive(g_s.spp, buf, BT_RX_BUFFER), 1);
}

void SppSend(uint8_t* buf, uint32_t len) {
  if (g_s.sppState != 2) {
    sys_Free(buf);
    const BtResultFn cb = g_req.sendDone;
    g_req.sendDone = nullptr;
    if (cb != nullptr) cb(g_s.address, 0);
    return;
  }
  const uint32_t r = bths_SppSend(g_s.spp, buf, len);
  sys_Free(buf);  // the stack has copied it
  Expect(kOpSppSend, r, 1);
}

/// Posted steps ///

// A profile is connected: the session's first makes it connected (the
// connect-result call-back hears of it), a later one answers its own
// request.
void ProfileConnected(uint32_t profile) {
  if (g_s.state == BT_SESSION_CONNECTING) {
    g_s.state = BT_SESSION_CONNECTED;
    g_s.wasConnected = true;
    ConnectResultStep(1);
    return;
  }
  const BtProfileResultFn cb = g_req.profileResult;
  g_req.profileResult = nullptr;
  if (cb != nullptr) cb(g_s.address, 1, profile);
}

void bt_AgConnectResult(bool ok) {
  StopConnectTimer();
  if (g_s.ag == nullptr) return;
  if (!ok) {
    sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, [](void*) { bt_AgAbort(); });
    return;
  }
  if (g_s.state == BT_SESSION_CLOSING) {
    Expect(kOpAgDisconnect, bths_AgDisconnect(g_s.ag), 1);
    g_s.agState = 6;
    return;
  }
  if (g_s.agState != 1) StateFault(kWhatAgResult, g_s.agState);
  g_s.agState = 2;
  AudioLink(1);
  ProfileConnected(BT_PROFILE_AUDIO_GATEWAY);
}

void SppAbort() {
  if (g_s.spp != nullptr && (g_s.sppState == 1 || g_s.sppState == 2)) {
    Expect(kOpSppDisconnect, bths_SppDisconnect(g_s.spp), 1);
    g_s.sppState = 3;
  }
  CloseAndFinish();
}

void bt_SppConnectResult(bool ok) {
  if (g_s.sppState != 1) StateFault(kWhatSppResult, g_s.sppState);
  if (!ok) {
    sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, [](void*) { SppAbort(); });
    return;
  }
  if (g_s.state == BT_SESSION_CLOSING) {
    Expect(kOpSppDisconnect, bths_SppDisconnect(g_s.spp), 1);
    g_s.sppState = 3;
    return;
  }
  g_s.sppState = 2;
  SppReceiveArm();
  ProfileConnected(BT_PROFILE_SERIAL_PORT);
}

void bt_AgClosed() {
  if (g_s.ag != nullptr) {
    g_s.agState = 0;
    AudioLink(0);
    Expect(kOpAgRelease, bths_AgRelease(g_s.ag), 0);
    g_s.ag = nullptr;
  }
  CloseAndFinish();
}

void bt_SppClosed() {
  if (g_s.spp != nullptr && g_s.sppState != 1) {
    g_s.sppState = 0;
    Expect(kOpSppRelease, bths_SppRelease(g_s.spp), 0);
    g_s.spp = nullptr;
  }
  CloseAndFinish();
}

void bt_AgAudioEvent(bool open, bool ok) {
  if (open && ok) {
    g_s.agState = 4;
    if (g_s.state == BT_SESSION_CLOSING) SessionClose();
    return;
  }
  g_s.agState = 2;
  SessionClose();
}

void bt_SppDataReceived(uint8_t* buf, uint32_t len, bool ok) {
  if (g_s.sppState != 2) {
    sys_Free(buf);
    return;
  }
  if (!ok) {
    sys_Free(buf);
    SessionClose();
    return;
  }
  if (g_req.rx != nullptr) {
    g_req.rx(g_s.address, buf, len);
  } else {
    sys_Free(buf);
  }
  SppReceiveArm();
}

void SendComplete(bool ok) {
  const BtResultFn cb = g_req.sendDone;
  g_req.sendDone = nullptr;
  if (cb != nullptr) cb(g_s.address, ok ? 1 : 0);
}

void SdpResult(BthsSdap* handle, uint32_t flags) {
  if (g_s.state != BT_SESSION_SEARCH) StateFault(kWhatSearchResult, g_s.state);
  Expect(kOpSdapRelease, bths_SdapRelease(handle), 0);
  g_s.deviceId = BT_DEVICE_NONE;
  g_s.state = BT_SESSION_IDLE;
  const BtSearchFn cb = g_search;
  g_search = nullptr;
  if (cb != nullptr) cb(g_s.address, flags);
}

void SdpSearchStart(uint64_t deviceId, uint64_t address) {
  if (g_s.deviceId != BT_DEVICE_NONE) StateFault(kWhatSearch, g_s.state);
  g_s.deviceId = deviceId;
  g_s.address = address;
  g_s.state = BT_SESSION_SEARCH;
  BthsSdap* sdap = nullptr;
  Expect(kOpSdapCreate, bths_SdapCreate(bt_GapHandle(), bt_SdapCallback, &sdap), 0);
  Expect(kOpSdapSearch, bths_SdapSearch(sdap, StackId(deviceId), 6, 0, 17), 1);
}

void PostFlag(DeferredFn fn, bool ok) { sys_PostValue(TASK_BLUETOOTH_MAIN, fn, static_cast<uint8_t>(ok ? 1 : 0)); }
void PostPair(DeferredFn fn, bool a, bool b) {
  sys_PostValue(TASK_BLUETOOTH_MAIN, fn, static_cast<uint8_t>((a ? 1 : 0) | (b ? 2 : 0)));
}

void AgConnectStep(void* args) { bt_AgConnectResult(sys_ValueOf<uint8_t>(args) != 0); }
void AgClosedStep(void*) { bt_AgClosed(); }
void AgAudioStep(void* args) {
  const auto v = sys_ValueOf<uint8_t>(args);
  bt_AgAudioEvent((v & 1) != 0, (v & 2) != 0);
}
void AgAbortStep(void*) { bt_AgAbort(); }
void SppConnectStep(void* args) { bt_SppConnectResult(sys_ValueOf<uint8_t>(args) != 0); }
void SppClosedStep(void*) { bt_SppClosed(); }
void SendStep(void* args) { SendComplete(sys_ValueOf<uint8_t>(args) != 0); }
void RxStep(void* args) {
  const auto r = sys_ValueOf<RxPost>(args);
  bt_SppDataReceived(r.buffer, r.length, r.ok != 0);
}
void SearchStep(void* args) {
  const auto r = sys_ValueOf<SearchPost>(args);
  SdpResult(r.handle, r.flags);
}
void AudioSetStep(void* args) { bt_AgAudioSet(sys_ValueOf<uint8_t>(args)); }

void ConnectExpired(void* args) {
  if (!sys_StartCountCurrent(&g_connectStarts, sys_ValueOf<uint32_t>(args))) return;
  bt_AgAbort();
}
// Timer context: only posts.
void ConnectTimerFired() { sys_PostValue(TASK_BLUETOOTH_MAIN, ConnectExpired, sys_StartCountNow(&g_connectStarts)); }

// A status outside the event's quiet list is logged.
void LogUnless(uint32_t event, uint32_t status, std::initializer_list<uint32_t> quiet) {
  for (uint32_t q : quiet) {
    if (status == q) return;
  }
  log_Error(BT_SESSION_LOG_STATUS, HAL_HERE(), event, status);
}

}  // namespace

/// Requests ///

void bt_Connect(uint64_t address, uint32_t profile, BtRxFn rxCb, BtLostFn lostCb, BtResultFn resultCb) {
  const BtDeviceInfo* paired = bt_PairedFind(address);
  if (bt_PowerState() != BT_POWER_RUNNING || paired == nullptr || !SessionOpen(paired->deviceId, profile, address)) {
    resultCb(address, 0);
    return;
  }
  g_req = Request{address, paired->deviceId, rxCb, nullptr, resultCb, lostCb, nullptr};
}

void bt_ConnectProfile(uint64_t address, uint32_t profile, BtRxFn rxCb, BtProfileResultFn resultCb) {
  if (!IsSessionAddress(address)) {
    resultCb(address, 0, profile);
    return;
  }
  if (profile == BT_PROFILE_SERIAL_PORT) g_req.rx = rxCb;
  g_req.profileResult = resultCb;
  ProfileConnect(profile);
}

void bt_Disconnect(uint64_t address, BtResultFn cb) {
  if (!IsSessionAddress(address)) {
    cb(address, 1);
    return;
  }
  g_disc = {address, cb};
  SessionClose();
}

void bt_Send(uint64_t address, uint8_t* buf, uint32_t len, BtResultFn cb) {
  if (!IsSessionAddress(address)) {
    sys_Free(buf);
    cb(address, 0);
    return;
  }
  g_req.sendDone = cb;
  SppSend(buf, len);
}

void bt_ServiceSearch(uint64_t address, BtSearchFn cb) {
  const BtDeviceInfo* paired = bt_PairedFind(address);
  // The one session record holds a search or a session: while either is
  // open a search (a console "discover" of a connected device) is answered
  // with no profiles, as a connect then is, instead of the search start's
  // fatal stop.
  if (paired == nullptr || g_s.deviceId != BT_DEVICE_NONE) {
    cb(address, 0);
    return;
  }
  g_search = cb;
  SdpSearchStart(paired->deviceId, address);
}

void bt_AudioRequest(uint8_t on) { sys_PostValue(TASK_BLUETOOTH_MAIN, AudioSetStep, on); }

void bt_SetAudioLinkCallback(BtAudioLinkFn cb) { g_audioLink = cb; }

/// Profile call-backs (stack threads) ///

bool bt_AgCallback(void*, uint32_t event, void*, uint32_t status) {
  switch (event) {
    case BTHS_EV_AG_CONNECTED:
      LogUnless(event, status, {0, 21, 27});
      PostFlag(AgConnectStep, status == 0);
      return true;
    case BTHS_EV_AG_CLOSED:
      LogUnless(event, status, {0, 23, 24});
      sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, AgClosedStep);
      return true;
    case BTHS_EV_AG_AUDIO_OPENED:
      LogUnless(event, status, {0, 21, 23});
      PostPair(AgAudioStep, true, status == 0);
      return true;
    case BTHS_EV_AG_AUDIO_CLOSED:
      LogUnless(event, status, {0, 23, 33});
      PostPair(AgAudioStep, false, status == 0 || status == 23 || status == 33);
      return true;
    case BTHS_EV_AG_ABORT:
      LogUnless(event, status, {0});
      sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, AgAbortStep);
      return true;
    case 0x8903:
    case 0x8905:
      LogUnless(event, status, {0});
      return true;
    default:
      log_Error(BT_SESSION_LOG_UNKNOWN, HAL_HERE(), event, status);
      return false;
  }
}

bool bt_SppCallback(void* profile, uint32_t event, void* data, uint32_t status) {
  switch (event) {
    case BTHS_EV_SPP_CONNECTED:
      LogUnless(event, status, {0, 7});
      PostFlag(SppConnectStep, status == 0);
      return true;
    case BTHS_EV_SPP_CONNECT_RECORD:
      LogUnless(event, status, {0});
      if (status == 0 && data != nullptr && g_s.state != BT_SESSION_CLOSING) {
        const auto* rec = static_cast<const BthsSppConnectRecord*>(data);
        g_s.sppState = 1;
        Expect(kOpSppContinue,
               bths_SppConnectContinue(static_cast<BthsSpp*>(profile), rec->frameSize, rec->serverChannel), 1);
      } else {
        PostFlag(SppConnectStep, false);
      }
      return true;
    case BTHS_EV_SPP_CLOSED:
      LogUnless(event, status, {0, 23});
      sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, SppClosedStep);
      return true;
    case BTHS_EV_SPP_SENT:
      LogUnless(event, status, {0});
      PostFlag(SendStep, status == 0);
      return true;
    case BTHS_EV_SPP_RECEIVED: {
      LogUnless(event, status, {0, 21, 23});
      const auto* d = static_cast<const BthsSppData*>(data);
      if (d == nullptr) bt_PortFatal(BT_SESSION_FATAL_EVENT, event, status);
      const uint32_t length = d->length <= BT_RX_BUFFER ? d->length : BT_RX_BUFFER;
      sys_PostValue(TASK_BLUETOOTH_MAIN, RxStep, RxPost{d->buffer, length, static_cast<uint8_t>(status == 0)});
      return true;
    }
    case 0x4A01:
      bt_PortFatal(BT_SESSION_FATAL_EVENT, event, status);
    case BTHS_EV_SPP_PORT_CLOSED:
      LogUnless(event, status, {0});
      sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, SppClosedStep);
      return true;
    default:
      log_Error(BT_SESSION_LOG_UNKNOWN, HAL_HERE(), event, status);
      return true;
  }
}

bool bt_SdapCallback(void* profile, uint32_t event, void* data, uint32_t status) {
  if (event != BTHS_EV_SEARCH_COMPLETE) {
    log_Error(BT_SESSION_LOG_UNKNOWN, HAL_HERE(), event, status);
    return false;
  }
  uint32_t flags = 0;
  if (status != 0) {
    log_Error(BT_SESSION_LOG_STATUS, HAL_HERE(), event, status);
  } else if (data != nullptr) {
    const auto* list = static_cast<const BthsServiceList*>(data);
    for (uint32_t i = 0; i < list->count; i++) {
      if (list->entries[i].kind == BTHS_SERVICE_AUDIO_GATEWAY) flags |= BT_SEARCH_FLAG_AUDIO;
      if (list->entries[i].kind == BTHS_SERVICE_SERIAL_PORT) flags |= BT_SEARCH_FLAG_SERIAL;
    }
  }
  sys_PostValue(TASK_BLUETOOTH_MAIN, SearchStep, SearchPost{static_cast<BthsSdap*>(profile), flags});
  return true;
}

/// Steps ///

void bt_AgAudioSet(uint8_t on) {
  // Only an on request in gateway state 2 acts; see the head comment for
  // why off never closes the link.
  if (on == 0 || g_s.agState != 2) return;
  g_s.agState = 3;
  Expect(kOpAgAudioOpen, bths_AgAudioOpen(g_s.ag, &kSync), 1);
}

void bt_AgAbort() {
  if (g_s.ag != nullptr && (g_s.agState == 1 || g_s.agState == 2)) {
    Expect(kOpAgDisconnect, bths_AgDisconnect(g_s.ag), 1);
    g_s.agState = 6;
  }
  CloseAndFinish();
}

void bt_SessionClearRequests() {
  g_req = Request{};
  g_disc = Disconnect{};
  g_search = nullptr;
}

void bt_SessionStart() {
  if (g_connectTimer != nullptr) StateFault(kWhatTimer, g_s.state);
  g_connectTimer = sys_TimerCreateFn(ConnectTimerFired);
  const BtAudioLinkFn link = g_audioLink;
  g_s = kIdle;
  g_audioLink = link;
}

BtSessionView bt_SessionGet() {
  return {g_s.state, g_s.address, g_s.deviceId, g_s.agState, g_s.sppState, g_s.wasConnected};
}

void bt_SessionTestReset() {
  g_s = kIdle;
  bt_SessionClearRequests();
  g_audioLink = nullptr;
  g_connectTimer = nullptr;
  g_connectStarts = SwStartCount{};
}
