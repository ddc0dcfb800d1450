#include "Bluetooth/bt_api.h"

#include <cstring>

#include "Bluetooth/bt_api_test.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"

namespace {

constexpr BtApiOps kPortOps = {bt_PowerRequest, bt_ConnectProfile, bt_PinReply,     bt_UnpairAll,
                               bt_InquiryStart, bt_InquiryStop,    bt_ServiceSearch, bt_Connect,
                               bt_Disconnect,   bt_Pair,           bt_Unpair,        bt_Send};

const BtApiOps* g_ops = &kPortOps;

// The notification slots (task 12 only).
BtApiPairedListFn g_pairedHandler;
BtApiFoundFn g_foundHandler;
BtApiEndedFn g_endedHandler;

// Argument blocks, in call order.
struct PowerArgs {
  uint32_t mode;
  BtPowerCallback cb;
};
struct ProfileArgs {
  uint64_t address;
  uint32_t profile;
  BtRxFn rx;
  BtProfileResultFn result;
};
struct PinArgs {
  uint8_t pin[BT_PIN_REPLY_SIZE];
};
struct InquiryArgs {
  BtApiFoundFn found;
  BtApiEndedFn ended;
};
struct SearchArgs {
  uint64_t address;
  BtSearchFn cb;
};
struct ConnectArgs {
  uint64_t address;
  uint32_t profile;
  BtRxFn rx;
  BtLostFn lost;
  BtResultFn result;
};
struct AddressArgs {
  uint64_t address;
  BtResultFn cb;
};
struct PairArgs {
  uint64_t address;
  BtResultFn result;
  BtPinFn pin;
};
struct SendArgs {
  uint64_t address;
  uint8_t* data;
  uint32_t length;
  BtResultFn cb;
};

template <typename T>
void Post(DeferredFn fn, const T& args) {
  sys_PostValue(TASK_BLUETOOTH_MAIN, fn, args);
}

BtDeviceSummary SummaryOf(const BtDeviceInfo& info) {
  BtDeviceSummary s{};
  memcpy(s.name, info.name, sizeof s.name);
  s.name[sizeof s.name - 1] = '\0';
  s.address = info.address;
  return s;
}

/// Task 12 ///

void PowerStep(void* a) {
  const auto v = sys_ValueOf<PowerArgs>(a);
  g_ops->powerRequest(v.mode, v.cb);
}
void ProfileStep(void* a) {
  const auto v = sys_ValueOf<ProfileArgs>(a);
  g_ops->connectProfile(v.address, v.profile, v.rx, v.result);
}
void PinStep(void* a) {
  const auto v = sys_ValueOf<PinArgs>(a);
  g_ops->pinReply(v.pin);
}
void UnpairAllStep(void* a) { g_ops->unpairAll(sys_ValueOf<BtAllResultFn>(a)); }
void NotifyClearStep(void*) { g_pairedHandler = nullptr; }
void NotifySetStep(void* a) { g_pairedHandler = sys_ValueOf<BtApiPairedListFn>(a); }
void InquiryStartStep(void* a) {
  const auto v = sys_ValueOf<InquiryArgs>(a);
  g_foundHandler = v.found;
  g_endedHandler = v.ended;
  g_ops->inquiryStart();
}
void InquiryStopStep(void* a) {
  const auto ended = sys_ValueOf<BtApiEndedFn>(a);
  if (ended != nullptr) g_endedHandler = ended;
  g_ops->inquiryStop();
}
void SearchStep(void* a) {
  const auto v = sys_ValueOf<SearchArgs>(a);
  g_ops->serviceSearch(v.address, v.cb);
}
void ConnectStep(void* a) {
  const auto v = sys_ValueOf<ConnectArgs>(a);
  g_ops->connect(v.address, v.profile, v.rx, v.lost, v.result);
}
void DisconnectStep(void* a) {
  const auto v = sys_ValueOf<AddressArgs>(a);
  g_ops->disconnect(v.address, v.cb);
}
void PairStep(void* a) {
  const auto v = sys_ValueOf<PairArgs>(a);
  g_ops->pair(v.address, v.result, v.pin);
}
void UnpairStep(void* a) {
  const auto v = sys_ValueOf<AddressArgs>(a);
  g_ops->unpair(v.address, v.cb);
}
void SendStep(void* a) {
  const auto v = sys_ValueOf<SendArgs>(a);
  g_ops->send(v.address, v.data, v.length, v.cb);
}
void FoundStep(void* a) {
  const auto info = sys_ValueOf<BtDeviceInfo>(a);
  if (g_foundHandler == nullptr) return;
  const BtDeviceSummary s = SummaryOf(info);
  g_foundHandler(&s);
}
void DoneStep(void*) {
  const BtApiEndedFn ended = g_endedHandler;
  g_foundHandler = nullptr;
  g_endedHandler = nullptr;
  if (ended != nullptr) ended(1, 1);
}
void PairedStep(void* a) {
  const auto r = sys_ValueOf<BtPairedListRecord>(a);
  if (g_pairedHandler == nullptr) return;
  const uint8_t count = r.count > BT_PAIRED_MAX ? static_cast<uint8_t>(BT_PAIRED_MAX) : r.count;
  if (count == 0) {
    g_pairedHandler(0, nullptr);
    return;
  }
  auto* array = static_cast<BtDeviceSummary*>(sys_Calloc(count, sizeof(BtDeviceSummary)));
  for (uint8_t i = 0; i < count; i++) array[i] = SummaryOf(r.devices[i]);
  g_pairedHandler(count, array);
}

// The GAP layer's paired-list notification (task 12): its list as a record.
void PairedListChanged(uint32_t count, const BtDeviceInfo* list) {
  BtPairedListRecord r{};
  r.count = static_cast<uint8_t>(count > BT_PAIRED_MAX ? BT_PAIRED_MAX : count);
  for (uint8_t i = 0; i < r.count; i++) r.devices[i] = list[i];
  bt_ApiPairedList(&r);
}

}  // namespace

void bt_ApiPowerRequest(uint32_t mode, BtPowerCallback cb) { Post(PowerStep, PowerArgs{mode, cb}); }
void bt_ApiProfileConnect(uint64_t address, uint32_t profile, BtRxFn rxCb, BtProfileResultFn resultCb) {
  Post(ProfileStep, ProfileArgs{address, profile, rxCb, resultCb});
}
void bt_ApiPinReply(const uint8_t pin[BT_PIN_REPLY_SIZE]) {
  PinArgs a;
  memcpy(a.pin, pin, sizeof a.pin);
  Post(PinStep, a);
}
void bt_ApiUnpairAll(BtAllResultFn cb) { Post(UnpairAllStep, cb); }
void bt_ApiPairedListNotifyClear() { sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, NotifyClearStep); }
void bt_ApiPairedListNotifySet(BtApiPairedListFn handler) { Post(NotifySetStep, handler); }
void bt_ApiInquiryStart(BtApiFoundFn found, BtApiEndedFn ended) { Post(InquiryStartStep, InquiryArgs{found, ended}); }
void bt_ApiInquiryStop(BtApiEndedFn ended) { Post(InquiryStopStep, ended); }
void bt_ApiServiceSearch(uint64_t address, BtSearchFn cb) { Post(SearchStep, SearchArgs{address, cb}); }
void bt_ApiSessionConnect(uint64_t address, uint32_t profile, BtRxFn rxCb, BtLostFn lostCb, BtResultFn resultCb) {
  Post(ConnectStep, ConnectArgs{address, profile, rxCb, lostCb, resultCb});
}
void bt_ApiDisconnect(uint64_t address, BtResultFn cb) { Post(DisconnectStep, AddressArgs{address, cb}); }
void bt_ApiPair(uint64_t address, BtResultFn resultCb, BtPinFn pinCb) {
  Post(PairStep, PairArgs{address, resultCb, pinCb});
}
void bt_ApiUnpair(uint64_t address, BtResultFn cb) { Post(UnpairStep, AddressArgs{address, cb}); }
void bt_ApiSend(uint64_t address, uint8_t* data, uint32_t length, BtResultFn cb) {
  Post(SendStep, SendArgs{address, data, length, cb});
}

void bt_ApiDeviceFound(const BtDeviceInfo* info) { Post(FoundStep, *info); }
void bt_ApiInquiryDone() { sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, DoneStep); }
void bt_ApiPairedList(const BtPairedListRecord* record) { Post(PairedStep, *record); }

void bt_ApiInit() { bt_GapSetNotify({bt_ApiInquiryDone, bt_ApiDeviceFound, PairedListChanged}); }

void bt_ApiTestSetOps(const BtApiOps* ops) {
  g_ops = ops != nullptr ? ops : &kPortOps;
  g_pairedHandler = nullptr;
  g_foundHandler = nullptr;
  g_endedHandler = nullptr;
}
