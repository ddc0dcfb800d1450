// Bluetooth host stack stand-in; operations, events and threads in
// host_stack.h, test access in host_stack_test.h.
//
// State: one stack (file-static), guarded by the stack mutex made through
// the port. Operations (the caller's thread) take the mutex, check, queue
// timed jobs and wake BtkWorker; BtkWorker takes due jobs one at a time and
// runs them with the mutex released, so that a call-back may call the stack
// again. Nothing blocks while holding the mutex. The test driver's controls
// run while every stack thread is blocked and take no lock.
//
// Jobs: a fixed table of timed steps (due time in port milliseconds, taken
// in due order, equal times in queue order). Time comes from bt_BspNowMs;
// BtkWorker waits for the next due job on its semaphore with a time-out of
// at least one 10 ms tick (a shorter wait would not let the clock move).
//
// Bond store: written whole through the store write hook after every bond
// change, read once at start (format in host_stack_codec.h); a store that
// does not decode counts as empty.
#include "Bluetooth/host_stack/host_stack.h"

#include "Bluetooth/host_stack/host_stack_codec.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Bluetooth/host_stack/host_stack_test.h"

namespace {

/// Limits ///

constexpr uint32_t kMaxKnown = 32;    // devices with an id
constexpr uint32_t kMaxRemotes = 24;  // air model
constexpr uint32_t kMaxJobs = 96;
constexpr uint32_t kMaxProfiles = 4;  // of each kind
constexpr uint32_t kNameMax = BTHS_NAME_MAX;
constexpr uint32_t kPinWatchMax = 16; // PIN characters a watch is shown
constexpr uint32_t kStepMs = 20;      // a local step (unbond, list, close) takes this long
constexpr uint32_t kAudioMs = 100;    // synchronous link set-up
constexpr uint32_t kResetLimitMs = 3000;
constexpr uint32_t kInquiryUnitMs = 1280;
constexpr uint32_t kFoundGapMs = 250;  // between two inquiry results
constexpr uint16_t kFrameSize = 127;
constexpr uint8_t kRemoteChannel = 1;
constexpr uint32_t kExcReset = 1;
constexpr uint32_t kExcSetup = 2;

constexpr const char* kConfig[] = {
    "Device Role = Master",     "Emulation Remote IP Address = 127.0.0.1",
    "Transport Type = TT_UART_H4", "Usb Port Name = \\\\.\\CSR0",
    "Trace Mode = TraceOff",    "UnitType = Headset",
    "UnitId = 0",               "GroupId = 3",
    "Max Inquiry Period = 5",   "Min Inquiry Period = 4",
    "Max Inquiry Time Units = 3", "Max Devices To Report = 2",
    "ConfigEnd",
};
constexpr uint32_t kConfigLines = sizeof kConfig / sizeof kConfig[0];
constexpr uint32_t kConfigMaxLines = 64;

/// Heap (size classes over the grow hook) ///

constexpr uint32_t kClasses = 15;  // 16 bytes << c, up to 256 KiB
struct FreeBlock {
  FreeBlock* next;
};
struct BlockHead {  // 8 bytes in front of every block
  uint32_t cls;
  uint32_t magic;
};
constexpr uint32_t kBlockMagic = 0xB7B7A110;

/// Air model ///

struct Remote {
  bool used;
  uint64_t address;
  char name[kNameMax + 1];
  uint32_t kind;
  bool audio;
  bool serial;
  std::string pin;
  uint32_t bondMs;
  uint32_t connectMs;
  bool inRange;
  bool refuse[BTHS_STEP_COUNT];
  uint32_t delay[BTHS_STEP_COUNT];
  bool neverPair;
  std::vector<uint8_t> toRadio;
  std::vector<uint8_t> fromRadio;
  bool shownLinked;  // as the watch was last told
  bool shownAudio;
};

/// Stack ///

struct Known {
  bool used;
  uint16_t id;
  uint64_t address;
  char name[kNameMax + 1];
  uint32_t kind;
  bool bonded;
  uint32_t bondOrder;
};

constexpr uint32_t kProfileMagic = 0x50524F46;

struct ProfileBase {
  uint32_t magic;
  uint32_t serial;  // tells a new profile from a released one at the same address
  BthsProfileCallback cb;
  uint16_t deviceId;
  uint64_t address;
};

}  // namespace

struct BthsAg : ProfileBase {
  uint32_t state;  // 0 idle, 1 connecting, 2 connected, 3 audio opening, 4 audio open
};
struct BthsSpp : ProfileBase {
  uint32_t state;  // 0 idle, 1 connecting, 2 awaiting continue, 3 connected
  char service[kNameMax + 1];
  uint8_t channel;
  uint8_t* rxBuf;
  uint32_t rxSize;
};
struct BthsSdap : ProfileBase {
  bool searching;
};
struct BthsStack {
  uint32_t magic;
};

namespace {

enum class Job : uint32_t {
  kStart,
  kFound,
  kInquiryDone,
  kBondStep,      // the remote answers the bonding
  kBondDone,      // status in the job
  kBondTimeout,   // no PIN reply within the limit
  kAppEvent,      // event with the device's record (or none), status
  kPairedList,
  kAgConnected,   // status
  kAgClosed,
  kAudioOpened,
  kAudioClosed,
  kAgAbort,
  kSppRecord,
  kSppTimeout,
  kSppConnected,
  kSppSent,
  kSppDeliver,
  kSppClosed,
  kSppPortClosed,
  kSearchDone,
};

struct JobRow {
  bool used;
  uint32_t due;
  uint64_t seq;
  Job kind;
  uint16_t id;
  uint32_t event;
  uint32_t status;
  ProfileBase* profile;
  uint32_t serial;
};

struct Stack {
  bool started;  // bths_Init accepted
  BthsStack self;
  BthsAppCallback app;
  BthsExceptionCallback exception;
  BspMutex* mu;
  BspSemaphore* work;
  BspSemaphore* hciDone;
  uint32_t limitMs;
  // HCI command in flight (UartReceiveThread hands the status over).
  bool hciPending;
  uint16_t hciOpcode;
  uint8_t hciStatus;
  uint32_t hciErrors;
  // Generic access.
  bool inquiry;
  uint32_t inquiryLeft;  // results still allowed
  bool bonding;
  uint16_t bondId;
  bool waitingPin;
  uint32_t nextBondOrder;
  uint16_t nextId;
  uint32_t accessModes;
  Known known[kMaxKnown];
  JobRow jobs[kMaxJobs];
  uint64_t jobSeq;
  uint32_t profileSerial;
  BthsAg* ags[kMaxProfiles];
  BthsSpp* spps[kMaxProfiles];
  BthsSdap* sdaps[kMaxProfiles];
  uint32_t storeWrites;
  BthsSyncParameters lastSync;
  // Event data handed to call-backs (valid until the call-back returns).
  BthsDeviceRecord record;
  BthsDeviceRecord list[BTHS_MAX_BONDS];
  // The PIN of the bonding in progress, for the watch.
  char bondPin[kPinWatchMax + 1];
  uint32_t bondPinLength;
};

struct Hooks {
  const char* const* config;
  void (*heapCheck)(void*);
  void* (*heapGrow)(uint32_t);
  void (*heapReset)();
  void (*heapReset2)();
  void (*uartUnsupported)();
  uint16_t (*uartRead)(void*, uint16_t);
  uint16_t (*uartWrite)(const void*, uint16_t);
  uint32_t (*storeRead)(void*);
  bool (*storeWrite)(const void*, uint32_t);
  bool (*setup)();
};

struct ThreadArg {
  uint32_t which;  // 0 receive, 1 worker
};

Hooks g_hooks;
Stack g_stack;
FreeBlock* g_free[kClasses];
Remote g_air[kMaxRemotes];
bool g_failNext[BTHS_OP_COUNT];
BthsAirWatch g_watch;
bool g_configOk;
uint32_t g_configCount;  // lines read, "ConfigEnd" included
ThreadArg g_receiveArg{0};
ThreadArg g_workerArg{1};

uint32_t Now() { return bt_BspNowMs(); }
bool Due(uint32_t due, uint32_t now) { return static_cast<int32_t>(now - due) >= 0; }

void Lock() { bt_BspMutexLock(g_stack.mu); }
void Unlock() { bt_BspMutexUnlock(g_stack.mu); }
void Wake() { bt_BspSemaphoreRelease(g_stack.work); }

bool TakeFail(BthsOp op) {
  const bool f = g_failNext[op];
  g_failNext[op] = false;
  return f;
}

/// Air model lookups ///

Remote* RemoteAt(uint64_t address) {
  for (Remote& r : g_air) {
    if (r.used && r.address == address) return &r;
  }
  return nullptr;
}

Known* KnownById(uint16_t id) {
  if (id == 0) return nullptr;
  for (Known& k : g_stack.known) {
    if (k.used && k.id == id) return &k;
  }
  return nullptr;
}

Known* KnownByAddress(uint64_t address) {
  for (Known& k : g_stack.known) {
    if (k.used && k.address == address) return &k;
  }
  return nullptr;
}

// dst holds kNameMax + 1 bytes; a longer name is cut.
void CopyName(char* dst, const char* src) {
  const size_t n = strnlen(src, kNameMax);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

bool IdTaken(uint16_t id, const Known* except) {
  for (const Known& o : g_stack.known) {
    if (&o != except && o.used && o.id == id) return true;
  }
  return false;
}

// The device's id, given on first sight (ids are never 0 and not reused
// while the device is known). Null when the table is full of bonds.
Known* Learn(uint64_t address, const char* name, uint32_t kind) {
  Known* k = KnownByAddress(address);
  if (k == nullptr) {
    for (Known& slot : g_stack.known) {
      if (!slot.used) {
        k = &slot;
        break;
      }
    }
    if (k == nullptr) {
      for (Known& slot : g_stack.known) {  // forget a device that is not bonded
        if (!slot.bonded) {
          k = &slot;
          break;
        }
      }
    }
    if (k == nullptr) return nullptr;
    *k = Known{};
    k->used = true;
    k->address = address;
    // Ids count up, skipping 0 and those in use (at most kMaxKnown of them).
    do {
      k->id = g_stack.nextId++;
    } while (k->id == 0 || IdTaken(k->id, k));
  }
  CopyName(k->name, name);
  k->kind = kind;
  return k;
}

void FillRecord(BthsDeviceRecord* r, const Known& k) {
  memset(r, 0, sizeof *r);
  CopyName(r->name, k.name);
  for (uint32_t i = 0; i < 6; i++) r->address[i] = static_cast<uint8_t>(k.address >> (8 * i));
  r->deviceId = k.id;
  r->kind = k.kind;
}

/// Jobs ///

bool Queue(uint32_t delayMs, Job kind, uint16_t id = 0, uint32_t event = 0, uint32_t status = 0,
           ProfileBase* profile = nullptr) {
  for (JobRow& j : g_stack.jobs) {
    if (j.used) continue;
    j = JobRow{true, Now() + delayMs, g_stack.jobSeq++, kind, id, event, status, profile,
               profile != nullptr ? profile->serial : 0};
    return true;
  }
  return false;  // a full table drops the step: its operation then ends at nobody's notice
}

void Drop(Job kind, const ProfileBase* profile) {
  for (JobRow& j : g_stack.jobs) {
    if (j.used && j.kind == kind && (profile == nullptr || j.profile == profile)) j.used = false;
  }
}

// A step's time: its latency plus the remote's extra delay, capped at the
// operation limit, where it ends with no answer.
uint32_t StepMs(const Remote* r, uint32_t base, BthsStep step, uint32_t* status) {
  if (r == nullptr || !r->inRange) {
    *status = BTHS_STATUS_NO_ANSWER;
    return g_stack.limitMs;
  }
  const uint32_t ms = base + r->delay[step];
  if (ms >= g_stack.limitMs) {
    *status = BTHS_STATUS_NO_ANSWER;
    return g_stack.limitMs;
  }
  if (r->refuse[step]) *status = BTHS_STATUS_REFUSED;
  return ms;
}

/// Bond store ///

void WriteStore() {
  if (g_hooks.storeWrite == nullptr) return;
  BthsStoredBond bonds[BTHS_MAX_BONDS];
  uint32_t count = 0;
  for (uint32_t order = 0; order < g_stack.nextBondOrder && count < BTHS_MAX_BONDS; order++) {
    for (const Known& k : g_stack.known) {
      if (!k.used || !k.bonded || k.bondOrder != order) continue;
      bonds[count] = BthsStoredBond{k.address, k.id, k.kind, {}};
      CopyName(bonds[count++].name, k.name);
    }
  }
  uint8_t image[BTHS_STORE_IMAGE_MAX];
  const uint32_t n = bths_StoreEncode(bonds, count, image);
  if (g_hooks.storeWrite(image, n)) g_stack.storeWrites++;
}

void ReadStore() {
  if (g_hooks.storeRead == nullptr) return;
  uint8_t image[BTHS_STORE_MAX];
  const uint32_t n = g_hooks.storeRead(image);
  BthsStoredBond bonds[BTHS_MAX_BONDS];
  uint32_t count = 0;
  if (n > BTHS_STORE_MAX || !bths_StoreDecode(image, n, bonds, &count)) return;
  for (uint32_t i = 0; i < count; i++) {
    Known& k = g_stack.known[i];
    k = Known{};
    k.used = true;
    k.address = bonds[i].address;
    k.id = bonds[i].id;
    k.kind = bonds[i].kind;
    CopyName(k.name, bonds[i].name);
    k.bonded = true;
    k.bondOrder = g_stack.nextBondOrder++;
    if (k.id >= g_stack.nextId) g_stack.nextId = static_cast<uint16_t>(k.id + 1);
  }
}

uint32_t BondCount() {
  uint32_t n = 0;
  for (const Known& k : g_stack.known) n += k.used && k.bonded ? 1 : 0;
  return n;
}

/// Call-backs (BtkWorker, mutex released) ///

void App(uint32_t event, void* data, uint32_t status) {
  if (g_stack.app != nullptr) g_stack.app(&g_stack.self, nullptr, event, data, status);
}

void AppWithRecord(uint32_t event, uint16_t id, uint32_t status) {
  const Known* k = KnownById(id);
  if (k == nullptr) {
    App(event, nullptr, status);
    return;
  }
  FillRecord(&g_stack.record, *k);
  App(event, &g_stack.record, status);
}

bool ProfileLive(const JobRow& j) {
  if (j.profile == nullptr) return false;
  for (uint32_t i = 0; i < kMaxProfiles; i++) {
    const ProfileBase* live[] = {g_stack.ags[i], g_stack.spps[i], g_stack.sdaps[i]};
    for (const ProfileBase* p : live) {
      if (p == j.profile && p->serial == j.serial) return true;
    }
  }
  return false;
}

void ToProfile(ProfileBase* p, uint32_t event, void* data, uint32_t status) {
  if (p->cb != nullptr) p->cb(p, event, data, status);
}

/// HCI ///

BthsError Command(uint16_t opcode, const uint8_t* params, uint16_t len, uint32_t limitMs) {
  if (len > 255 || (len != 0 && params == nullptr)) return BTHS_ERR_PARAMETERS;
  Lock();
  if (g_stack.hciPending) {
    Unlock();
    return BTHS_ERR_STATE;
  }
  g_stack.hciPending = true;
  g_stack.hciOpcode = opcode;
  Unlock();
  uint8_t packet[4 + 255];
  packet[0] = 0x01;
  packet[1] = static_cast<uint8_t>(opcode);
  packet[2] = static_cast<uint8_t>(opcode >> 8);
  packet[3] = static_cast<uint8_t>(len);
  if (len != 0) memcpy(packet + 4, params, len);
  const auto total = static_cast<uint16_t>(4 + len);
  BthsError result = BTHS_OK;
  if (g_hooks.uartWrite(packet, total) != total) result = BTHS_ERR_COMMAND;
  if (result == BTHS_OK && bt_BspSemaphoreAcquireTimed(g_stack.hciDone, limitMs) != 0) result = BTHS_ERR_TIMEOUT;
  Lock();
  const bool answered = !g_stack.hciPending;
  g_stack.hciPending = false;
  const uint8_t status = g_stack.hciStatus;
  Unlock();
  if (result == BTHS_ERR_TIMEOUT && answered) {
    // The answer came just after the time-out: take its post back.
    bt_BspSemaphoreAcquireTimed(g_stack.hciDone, 0);
  }
  if (result != BTHS_OK) return result;
  return status == 0 ? BTHS_OK : BTHS_ERR_COMMAND;
}

// UartReceiveThread: one H4 packet at a time; only events are expected.
[[noreturn]] void ReceiveLoop() {
  for (;;) {
    uint8_t type = 0;
    if (g_hooks.uartRead(&type, 1) != 1) continue;
    if (type != 0x04) {
      g_stack.hciErrors++;
      continue;
    }
    uint8_t ev[2 + 255];
    if (g_hooks.uartRead(ev, 2) != 2) continue;
    if (ev[1] != 0 && g_hooks.uartRead(ev + 2, ev[1]) != ev[1]) continue;
    uint16_t opcode = 0;
    uint8_t status = 0;
    if (!bths_EventCommandComplete(ev, 2u + ev[1], &opcode, &status)) {
      g_stack.hciErrors++;
      continue;
    }
    Lock();
    const bool mine = g_stack.hciPending && opcode == g_stack.hciOpcode;
    if (mine) {
      g_stack.hciPending = false;
      g_stack.hciStatus = status;
    } else {
      g_stack.hciErrors++;  // an answer nobody waits for is dropped
    }
    Unlock();
    if (mine) bt_BspSemaphoreRelease(g_stack.hciDone);
  }
}

/// Steps ///

void StartUp() {
  const BthsError reset = Command(0x0C03, nullptr, 0, kResetLimitMs);
  if (reset != BTHS_OK) {
    g_stack.exception(kExcReset, reset);
    return;
  }
  if (!g_hooks.setup()) {
    g_stack.exception(kExcSetup, 0);
    return;
  }
  App(BTHS_EV_STARTED, nullptr, 0);
}

void FinishBond(uint16_t id, uint32_t status) {
  Lock();
  Known* k = KnownById(id);
  g_stack.bonding = g_stack.bondId != id && g_stack.bonding;
  if (g_stack.bondId == id) g_stack.waitingPin = false;
  Drop(Job::kBondTimeout, nullptr);
  bool changed = false;
  if (status == 0 && k != nullptr && !k->bonded) {
    if (BondCount() >= BTHS_MAX_BONDS) {
      status = BTHS_STATUS_TABLE_FULL;
    } else {
      k->bonded = true;
      k->bondOrder = g_stack.nextBondOrder++;
      changed = true;
    }
  }
  const uint64_t address = k != nullptr ? k->address : 0;
  char pin[kPinWatchMax + 1];
  const uint32_t pinLength = g_stack.bondPinLength;
  memcpy(pin, g_stack.bondPin, sizeof pin);
  Unlock();
  if (changed) WriteStore();
  if (status == 0 && address != 0 && g_watch != nullptr) {
    g_watch(address, BTHS_NOTE_PAIRED, reinterpret_cast<const uint8_t*>(pin), pinLength);
  }
  AppWithRecord(BTHS_EV_BOND_COMPLETE, id, status);
}

void BondStep(uint16_t id) {
  Lock();
  const Known* k = KnownById(id);
  Remote* r = k != nullptr ? RemoteAt(k->address) : nullptr;
  if (!g_stack.bonding || g_stack.bondId != id) {
    Unlock();
    return;
  }
  if (r != nullptr && r->neverPair) {
    Unlock();  // the remote never answers: the caller's supervision acts
    return;
  }
  uint32_t status = 0;
  if (r == nullptr || !r->inRange) {
    status = BTHS_STATUS_NO_ANSWER;
  } else if (r->refuse[BTHS_STEP_BOND]) {
    status = BTHS_STATUS_REFUSED;
  }
  const bool wantsPin = status == 0 && !r->pin.empty();
  if (wantsPin) {
    g_stack.waitingPin = true;
    Queue(g_stack.limitMs, Job::kBondTimeout, id);
  }
  Unlock();
  if (wantsPin) {
    AppWithRecord(BTHS_EV_PIN_REQUEST, id, 0);
  } else {
    FinishBond(id, status);
  }
}

void PairedList() {
  Lock();
  uint32_t n = 0;
  for (uint32_t order = 0; order < g_stack.nextBondOrder && n < BTHS_MAX_BONDS; order++) {
    for (const Known& k : g_stack.known) {
      if (k.used && k.bonded && k.bondOrder == order) FillRecord(&g_stack.list[n++], k);
    }
  }
  Unlock();
  BthsDeviceList list{g_stack.list, n};
  App(BTHS_EV_PAIRED_LIST, &list, 0);
}

void Found(uint16_t id) {
  Lock();
  const Known* k = KnownById(id);
  const Remote* r = k != nullptr ? RemoteAt(k->address) : nullptr;
  const bool report = g_stack.inquiry && r != nullptr && r->inRange && g_stack.inquiryLeft != 0;
  if (report) g_stack.inquiryLeft--;
  Unlock();
  if (report) AppWithRecord(BTHS_EV_DEVICE_FOUND, id, 0);
}

void SppDeliver(BthsSpp* spp) {
  Lock();
  Remote* r = RemoteAt(spp->address);
  BthsSppData data{nullptr, 0};
  if (spp->state == 3 && spp->rxBuf != nullptr && r != nullptr && !r->toRadio.empty()) {
    const uint32_t n = r->toRadio.size() < spp->rxSize ? static_cast<uint32_t>(r->toRadio.size()) : spp->rxSize;
    memcpy(spp->rxBuf, r->toRadio.data(), n);
    r->toRadio.erase(r->toRadio.begin(), r->toRadio.begin() + n);
    data = BthsSppData{spp->rxBuf, n};
    spp->rxBuf = nullptr;
    spp->rxSize = 0;
  }
  Unlock();
  if (data.buffer != nullptr) ToProfile(spp, BTHS_EV_SPP_RECEIVED, &data, 0);
}

void RunJob(const JobRow& j) {
  switch (j.kind) {
    case Job::kStart:
      StartUp();
      return;
    case Job::kFound:
      Found(j.id);
      return;
    case Job::kInquiryDone: {
      Lock();
      const bool was = g_stack.inquiry;
      g_stack.inquiry = false;
      Unlock();
      if (was) App(BTHS_EV_INQUIRY_COMPLETE, nullptr, 0);
      return;
    }
    case Job::kBondStep:
      BondStep(j.id);
      return;
    case Job::kBondDone:
    case Job::kBondTimeout:
      FinishBond(j.id, j.kind == Job::kBondTimeout ? BTHS_STATUS_NO_ANSWER : j.status);
      return;
    case Job::kAppEvent:
      AppWithRecord(j.event, j.id, j.status);
      return;
    case Job::kPairedList:
      PairedList();
      return;
    default:
      break;
  }
  if (!ProfileLive(j)) return;  // released meanwhile
  switch (j.kind) {
    case Job::kAgConnected: {
      auto* ag = static_cast<BthsAg*>(j.profile);
      ag->state = j.status == 0 ? 2 : 0;
      ToProfile(ag, BTHS_EV_AG_CONNECTED, nullptr, j.status);
      return;
    }
    case Job::kAgClosed: {
      auto* ag = static_cast<BthsAg*>(j.profile);
      ag->state = 0;
      ToProfile(ag, BTHS_EV_AG_CLOSED, nullptr, j.status);
      return;
    }
    case Job::kAudioOpened: {
      auto* ag = static_cast<BthsAg*>(j.profile);
      if (ag->state != 3) return;
      ag->state = j.status == 0 ? 4 : 2;
      ToProfile(ag, BTHS_EV_AG_AUDIO_OPENED, nullptr, j.status);
      return;
    }
    case Job::kAudioClosed: {
      auto* ag = static_cast<BthsAg*>(j.profile);
      if (ag->state == 4) ag->state = 2;
      ToProfile(ag, BTHS_EV_AG_AUDIO_CLOSED, nullptr, j.status);
      return;
    }
    case Job::kAgAbort:
      ToProfile(j.profile, BTHS_EV_AG_ABORT, nullptr, 0);
      return;
    case Job::kSppRecord: {
      auto* spp = static_cast<BthsSpp*>(j.profile);
      if (j.status != 0) {
        spp->state = 0;
        ToProfile(spp, BTHS_EV_SPP_CONNECTED, nullptr, j.status);
        return;
      }
      spp->state = 2;
      BthsSppConnectRecord rec{};
      for (uint32_t i = 0; i < 6; i++) rec.address[i] = static_cast<uint8_t>(spp->address >> (8 * i));
      rec.deviceId = spp->deviceId;
      rec.frameSize = kFrameSize;
      rec.serverChannel = kRemoteChannel;
      Lock();
      Queue(g_stack.limitMs, Job::kSppTimeout, 0, 0, 0, spp);
      Unlock();
      ToProfile(spp, BTHS_EV_SPP_CONNECT_RECORD, &rec, 0);
      return;
    }
    case Job::kSppTimeout:
    case Job::kSppConnected: {
      auto* spp = static_cast<BthsSpp*>(j.profile);
      const uint32_t status = j.kind == Job::kSppTimeout ? BTHS_STATUS_NO_ANSWER : j.status;
      spp->state = status == 0 ? 3 : 0;
      ToProfile(spp, BTHS_EV_SPP_CONNECTED, nullptr, status);
      if (status == 0) SppDeliver(spp);
      return;
    }
    case Job::kSppSent:
      ToProfile(j.profile, BTHS_EV_SPP_SENT, nullptr, j.status);
      return;
    case Job::kSppDeliver:
      SppDeliver(static_cast<BthsSpp*>(j.profile));
      return;
    case Job::kSppClosed:
    case Job::kSppPortClosed: {
      auto* spp = static_cast<BthsSpp*>(j.profile);
      spp->state = 0;
      spp->rxBuf = nullptr;
      ToProfile(spp, j.kind == Job::kSppClosed ? BTHS_EV_SPP_CLOSED : BTHS_EV_SPP_PORT_CLOSED, nullptr, j.status);
      return;
    }
    case Job::kSearchDone: {
      auto* sdap = static_cast<BthsSdap*>(j.profile);
      sdap->searching = false;
      BthsServiceEntry entries[2]{};
      uint32_t n = 0;
      const Remote* r = RemoteAt(sdap->address);
      if (j.status == 0 && r != nullptr && r->audio) {
        entries[n].kind = BTHS_SERVICE_AUDIO_GATEWAY;
        entries[n].channel = 2;
        strcpy(entries[n++].name, "Headset");
      }
      if (j.status == 0 && r != nullptr && r->serial) {
        entries[n].kind = BTHS_SERVICE_SERIAL_PORT;
        entries[n].channel = kRemoteChannel;
        strcpy(entries[n++].name, "Serial Port");
      }
      BthsServiceList list{entries, n};
      ToProfile(sdap, BTHS_EV_SEARCH_COMPLETE, &list, j.status);
      return;
    }
    default:
      return;
  }
}

bool LinkedNow(uint64_t address) {
  for (const BthsAg* ag : g_stack.ags) {
    if (ag != nullptr && ag->address == address && ag->state >= 2) return true;
  }
  for (const BthsSpp* spp : g_stack.spps) {
    if (spp != nullptr && spp->address == address && spp->state == 3) return true;
  }
  return false;
}

bool AudioNow(uint64_t address) {
  for (const BthsAg* ag : g_stack.ags) {
    if (ag != nullptr && ag->address == address && ag->state == 4) return true;
  }
  return false;
}

// After each job: tells the watch every remote whose link or audio changed
// (linked before audio opens, audio closed before unlinked).
void WatchLinks() {
  if (g_watch == nullptr) return;
  struct Change {
    uint64_t address;
    BthsAirNote note;
  };
  Change changes[kMaxRemotes * 2];
  uint32_t n = 0;
  Lock();
  for (Remote& r : g_air) {
    if (!r.used) continue;
    const bool linked = LinkedNow(r.address);
    const bool audio = AudioNow(r.address);
    if (linked && !r.shownLinked) changes[n++] = {r.address, BTHS_NOTE_LINKED};
    if (audio != r.shownAudio) changes[n++] = {r.address, audio ? BTHS_NOTE_AUDIO_OPEN : BTHS_NOTE_AUDIO_CLOSED};
    if (!linked && r.shownLinked) changes[n++] = {r.address, BTHS_NOTE_UNLINKED};
    r.shownLinked = linked;
    r.shownAudio = audio;
  }
  Unlock();
  for (uint32_t i = 0; i < n; i++) g_watch(changes[i].address, changes[i].note, nullptr, 0);
}

// BtkWorker: the start-up, then due jobs in order.
[[noreturn]] void WorkerLoop() {
  for (;;) {
    Lock();
    const uint32_t now = Now();
    JobRow* next = nullptr;
    for (JobRow& j : g_stack.jobs) {
      if (!j.used) continue;
      const auto d = static_cast<int32_t>(j.due - now);
      const int32_t best = next == nullptr ? 0 : static_cast<int32_t>(next->due - now);
      if (next == nullptr || d < best || (d == best && j.seq < next->seq)) next = &j;
    }
    if (next != nullptr && Due(next->due, now)) {
      const JobRow job = *next;
      next->used = false;
      Unlock();
      RunJob(job);
      WatchLinks();
      continue;
    }
    const uint32_t wait = next != nullptr ? next->due - now : 0;
    Unlock();
    if (next == nullptr) {
      bt_BspSemaphoreAcquire(g_stack.work);
    } else {
      // Whole ticks, at least one: the port's wait counts in 10 ms ticks.
      bt_BspSemaphoreAcquireTimed(g_stack.work, wait < 10 ? 10 : (wait + 9) / 10 * 10);
    }
  }
}

bool Running(BthsHandle h) { return g_stack.started && h == &g_stack.self; }

bool ProfileOk(const ProfileBase* p) { return p != nullptr && p->magic == kProfileMagic && g_stack.started; }

template <class T>
T* NewProfile(T** table, BthsProfileCallback cb) {
  uint32_t slot = kMaxProfiles;
  for (uint32_t i = 0; i < kMaxProfiles; i++) {
    if (table[i] == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot == kMaxProfiles) return nullptr;
  void* mem = bths_MemAlloc(sizeof(T));
  if (mem == nullptr) return nullptr;
  T* p = new (mem) T{};
  p->magic = kProfileMagic;
  p->serial = ++g_stack.profileSerial;
  p->cb = cb;
  table[slot] = p;
  return p;
}

template <class T>
uint32_t ReleaseProfile(T** table, T* p) {
  if (!ProfileOk(p)) return 1;
  Lock();
  bool found = false;
  for (uint32_t i = 0; i < kMaxProfiles; i++) {
    if (table[i] == p) {
      table[i] = nullptr;
      found = true;
    }
  }
  Unlock();
  if (!found) return 1;
  p->magic = 0;
  bths_MemFree(p);
  return 0;
}

// The device of a profile's connect: known, with its remote; false when the
// id is not known.
bool Target(ProfileBase* p, uint16_t id, Remote** r) {
  const Known* k = KnownById(id);
  if (k == nullptr) return false;
  p->deviceId = id;
  p->address = k->address;
  *r = RemoteAt(k->address);
  return true;
}

}  // namespace

/// Hook slots ///

void bths_SetConfigLines(const char* const* lines) { g_hooks.config = lines; }
void bths_SetHeapHooks(void (*check)(void*), void* (*grow)(uint32_t), void (*reset)(), void (*reset2)()) {
  g_hooks.heapCheck = check;
  g_hooks.heapGrow = grow;
  g_hooks.heapReset = reset;
  g_hooks.heapReset2 = reset2;
}
void bths_SetUartHooks(void (*unsupported)(), uint16_t (*read)(void*, uint16_t),
                       uint16_t (*write)(const void*, uint16_t)) {
  g_hooks.uartUnsupported = unsupported;
  g_hooks.uartRead = read;
  g_hooks.uartWrite = write;
}
void bths_SetStoreReadHook(uint32_t (*read)(void*)) { g_hooks.storeRead = read; }
void bths_SetStoreWriteHook(bool (*write)(const void*, uint32_t)) { g_hooks.storeWrite = write; }
void bths_SetControllerSetupHook(bool (*setup)()) { g_hooks.setup = setup; }

/// Start, memory and threads ///

BthsError bths_Init(const BthsParameters* p, bool reserved1, BthsAppCallback app, BthsExceptionCallback exception,
                    BthsHandle* handle, bool reserved2) {
  if (g_stack.started) return BTHS_ERR_STATE;
  if (p == nullptr || handle == nullptr || app == nullptr || exception == nullptr || reserved1 || reserved2) {
    return BTHS_ERR_PARAMETERS;
  }
  if (p->profiles != 3 || memchr(p->localName, '\0', sizeof p->localName) == nullptr || p->maxLinks != 2 ||
      p->maxAudioLinks != 2 || p->frameSize != 512 || p->operationLimitMs != 30000 || p->pairable != 1 ||
      p->discoverable != 1) {
    return BTHS_ERR_PARAMETERS;
  }
  if (g_hooks.heapGrow == nullptr || g_hooks.heapCheck == nullptr || g_hooks.uartRead == nullptr ||
      g_hooks.uartWrite == nullptr || g_hooks.setup == nullptr || g_hooks.config == nullptr) {
    return BTHS_ERR_HOOKS;
  }
  // The configuration is read up to its "ConfigEnd" line, which must come.
  g_configCount = 0;
  bool ended = false;
  while (g_configCount < kConfigMaxLines && g_hooks.config[g_configCount] != nullptr) {
    ended = strcmp(g_hooks.config[g_configCount++], "ConfigEnd") == 0;
    if (ended) break;
  }
  if (!ended) return BTHS_ERR_HOOKS;
  g_configOk = g_configCount == kConfigLines;
  for (uint32_t i = 0; g_configOk && i < kConfigLines; i++) g_configOk = strcmp(g_hooks.config[i], kConfig[i]) == 0;

  if (g_hooks.heapReset != nullptr) g_hooks.heapReset();
  for (FreeBlock*& f : g_free) f = nullptr;
  g_stack = Stack{};
  g_stack.self.magic = 0x53544B31;
  g_stack.app = app;
  g_stack.exception = exception;
  g_stack.limitMs = p->operationLimitMs;
  g_stack.nextId = 1;
  g_stack.mu = bt_BspMutexCreate();
  g_stack.work = bt_BspSemaphoreCreate(0);
  g_stack.hciDone = bt_BspSemaphoreCreate2(0);
  if (g_stack.mu == nullptr || g_stack.work == nullptr || g_stack.hciDone == nullptr) return BTHS_ERR_MEMORY;
  ReadStore();
  g_stack.started = true;
  *handle = &g_stack.self;
  Queue(0, Job::kStart);
  if (bt_BspThreadCreate(&g_receiveArg, "UartReceiveThread", 0) == nullptr ||
      bt_BspThreadCreate(&g_workerArg, "BtkWorker", 0) == nullptr) {
    return BTHS_ERR_MEMORY;
  }
  return BTHS_OK;
}

void* bths_MemAlloc(uint32_t size) {
  if (g_hooks.heapGrow == nullptr || size > (16u << (kClasses - 1)) - sizeof(BlockHead)) return nullptr;
  uint32_t cls = 0;
  while ((16u << cls) < size + sizeof(BlockHead)) cls++;
  void* block = nullptr;
  if (g_free[cls] != nullptr) {
    block = g_free[cls];
    g_free[cls] = g_free[cls]->next;
  } else {
    block = g_hooks.heapGrow(16u << cls);
    if (block == nullptr) return nullptr;
  }
  auto* head = static_cast<BlockHead*>(block);
  head->cls = cls;
  head->magic = kBlockMagic;
  return head + 1;
}

void bths_MemFree(void* p) {
  if (p == nullptr) return;
  auto* head = static_cast<BlockHead*>(p) - 1;
  if (g_hooks.heapCheck != nullptr) g_hooks.heapCheck(head);
  if (head->magic != kBlockMagic || head->cls >= kClasses) return;  // not ours, or freed twice: kept out
  head->magic = 0;
  const uint32_t cls = head->cls;
  auto* f = reinterpret_cast<FreeBlock*>(head);
  f->next = g_free[cls];
  g_free[cls] = f;
}

void bths_ThreadBody(void* entryArg) {
  if (entryArg == &g_receiveArg) ReceiveLoop();
  if (entryArg == &g_workerArg) WorkerLoop();
}

/// Generic access ///

int32_t bths_InquiryStart(BthsHandle h, const BthsInquiryParameters* p) {
  if (!Running(h) || p == nullptr) return 1;
  Lock();
  if (g_stack.inquiry || TakeFail(BTHS_OP_INQUIRY)) {
    Unlock();
    return 1;
  }
  g_stack.inquiry = true;
  g_stack.inquiryLeft = p->maxResponses == 0 ? kMaxKnown : p->maxResponses;
  const uint32_t lengthMs = (p->timeUnits == 0 ? 3 : p->timeUnits) * kInquiryUnitMs;
  uint32_t at = kFoundGapMs;
  for (const Remote& r : g_air) {
    if (!r.used || !r.inRange || at >= lengthMs) continue;
    const Known* k = Learn(r.address, r.name, r.kind);
    if (k == nullptr) continue;
    Queue(at, Job::kFound, k->id);
    at += kFoundGapMs;
  }
  Queue(lengthMs, Job::kInquiryDone);
  Unlock();
  Wake();
  return 0;
}

int32_t bths_InquiryCancel(BthsHandle h, uint32_t) {
  if (!Running(h)) return 1;
  Lock();
  g_stack.inquiry = false;
  Drop(Job::kFound, nullptr);
  Drop(Job::kInquiryDone, nullptr);
  Unlock();
  return 0;
}

uint32_t bths_Bond(BthsHandle h, uint16_t deviceId, uint32_t mode) {
  if (!Running(h) || mode != BTHS_BOND_MODE) return 0;
  Lock();
  const Known* k = KnownById(deviceId);
  if (k == nullptr || TakeFail(BTHS_OP_BOND)) {
    Unlock();
    return 0;
  }
  // A new bonding replaces one the remote never answered.
  Drop(Job::kBondStep, nullptr);
  Drop(Job::kBondTimeout, nullptr);
  g_stack.bonding = true;
  g_stack.bondId = deviceId;
  g_stack.waitingPin = false;
  g_stack.bondPinLength = 0;
  const Remote* r = RemoteAt(k->address);
  uint32_t status = 0;
  const uint32_t ms = StepMs(r, r != nullptr ? r->bondMs : 0, BTHS_STEP_BOND, &status);
  if (status == BTHS_STATUS_NO_ANSWER && !(r != nullptr && r->neverPair)) {
    Queue(ms, Job::kBondDone, deviceId, 0, status);
  } else {
    Queue(ms, Job::kBondStep, deviceId);
  }
  Unlock();
  Wake();
  return 1;
}

uint32_t bths_PinReply(BthsHandle h, uint16_t deviceId, uint8_t reject, const char* pin, uint32_t length) {
  if (!Running(h)) return 0;
  Lock();
  if (!g_stack.bonding || !g_stack.waitingPin || g_stack.bondId != deviceId) {
    Unlock();
    return 1;  // nobody asked: the answer is dropped
  }
  g_stack.waitingPin = false;
  Drop(Job::kBondTimeout, nullptr);
  const Known* k = KnownById(deviceId);
  const Remote* r = k != nullptr ? RemoteAt(k->address) : nullptr;
  const bool match = reject == 0 && pin != nullptr && r != nullptr && length == r->pin.size() &&
                     memcmp(pin, r->pin.data(), length) == 0;
  if (match) {
    g_stack.bondPinLength = length < kPinWatchMax ? length : kPinWatchMax;
    memcpy(g_stack.bondPin, pin, g_stack.bondPinLength);
  }
  Queue(kStepMs, Job::kBondDone, deviceId, 0, match ? 0u : uint32_t{BTHS_STATUS_PIN_REJECTED});
  Unlock();
  Wake();
  return 1;
}

uint32_t bths_Unbond(BthsHandle h, uint16_t deviceId) {
  if (!Running(h)) return 0;
  Lock();
  if (TakeFail(BTHS_OP_UNBOND)) {
    Unlock();
    return 0;
  }
  Known* k = KnownById(deviceId);
  const bool bonded = k != nullptr && k->bonded;
  if (bonded) k->bonded = false;
  Queue(kStepMs, Job::kAppEvent, deviceId, BTHS_EV_UNBOND_COMPLETE, bonded ? 0u : uint32_t{BTHS_STATUS_FAILED});
  Unlock();
  if (bonded) WriteStore();
  Wake();
  return 1;
}

uint32_t bths_UnbondAll(BthsHandle h) {
  if (!Running(h)) return 0;
  Lock();
  for (Known& k : g_stack.known) k.bonded = false;
  Queue(kStepMs, Job::kAppEvent, 0, BTHS_EV_UNBOND_ALL_COMPLETE, 0);
  Unlock();
  WriteStore();
  Wake();
  return 1;
}

int32_t bths_SetAccessMode(BthsHandle h, uint32_t mode, uint32_t a, uint32_t b) {
  if (!Running(h) || mode > BTHS_ACCESS_PAIRABLE || a > 1 || b > 1) return 1;
  Lock();
  if (a == 1 && b == 1) {
    g_stack.accessModes |= 1u << mode;
  } else {
    g_stack.accessModes &= ~(1u << mode);
  }
  Unlock();
  return 0;
}

uint32_t bths_PairedListRequest(BthsHandle h) {
  if (!Running(h)) return 0;
  Lock();
  Queue(kStepMs, Job::kPairedList);
  Unlock();
  Wake();
  return 1;
}

/// Audio gateway ///

uint32_t bths_AgCreate(BthsHandle h, BthsProfileCallback cb, BthsAg** out) {
  if (!Running(h) || cb == nullptr || out == nullptr) return 1;
  Lock();
  BthsAg* ag = NewProfile(g_stack.ags, cb);
  Unlock();
  *out = ag;
  return ag == nullptr ? 1 : 0;
}

uint32_t bths_AgConnect(BthsAg* ag, uint16_t deviceId) {
  if (!ProfileOk(ag)) return 0;
  Lock();
  Remote* r = nullptr;
  if (ag->state != 0 || !Target(ag, deviceId, &r) || TakeFail(BTHS_OP_AG_CONNECT)) {
    Unlock();
    return 0;
  }
  uint32_t status = 0;
  const uint32_t ms = StepMs(r, r != nullptr ? r->connectMs : 0, BTHS_STEP_AG_CONNECT, &status);
  if (status == 0 && !r->audio) status = BTHS_STATUS_REFUSED;
  ag->state = 1;
  Queue(ms, Job::kAgConnected, 0, 0, status, ag);
  Unlock();
  Wake();
  return 1;
}

uint32_t bths_AgDisconnect(BthsAg* ag) {
  if (!ProfileOk(ag)) return 0;
  Lock();
  Drop(Job::kAgConnected, ag);
  Drop(Job::kAudioOpened, ag);
  if (ag->state >= 3) Queue(kStepMs, Job::kAudioClosed, 0, 0, 0, ag);
  Queue(kStepMs, Job::kAgClosed, 0, 0, 0, ag);
  Unlock();
  Wake();
  return 1;
}

uint32_t bths_AgAudioOpen(BthsAg* ag, const BthsSyncParameters* p) {
  if (!ProfileOk(ag) || p == nullptr) return 0;
  Lock();
  if (ag->state != 2 || TakeFail(BTHS_OP_AUDIO_OPEN)) {
    Unlock();
    return 0;
  }
  g_stack.lastSync = *p;
  const Remote* r = RemoteAt(ag->address);
  uint32_t status = 0;
  const uint32_t ms = StepMs(r, kAudioMs, BTHS_STEP_AUDIO_OPEN, &status);
  ag->state = 3;
  Queue(ms, Job::kAudioOpened, 0, 0, status, ag);
  Unlock();
  Wake();
  return 1;
}

uint32_t bths_AgAudioClose(BthsAg* ag) {
  if (!ProfileOk(ag)) return 0;
  Lock();
  const bool open = ag->state >= 3;
  if (open) Queue(kStepMs, Job::kAudioClosed, 0, 0, 0, ag);
  Unlock();
  Wake();
  return open ? 1 : 0;
}

uint32_t bths_AgRelease(BthsAg* ag) { return ReleaseProfile(g_stack.ags, ag); }

/// Serial port ///

uint32_t bths_SppCreate(BthsHandle h, const char* serviceName, uint8_t channel, BthsProfileCallback cb,
                        BthsSpp** out) {
  if (!Running(h) || serviceName == nullptr || cb == nullptr || out == nullptr || channel == 0 || channel > 30) {
    return 1;
  }
  Lock();
  BthsSpp* spp = NewProfile(g_stack.spps, cb);
  if (spp != nullptr) {
    CopyName(spp->service, serviceName);
    spp->channel = channel;
  }
  Unlock();
  *out = spp;
  return spp == nullptr ? 1 : 0;
}

uint32_t bths_SppConnect(BthsSpp* spp, uint16_t deviceId) {
  if (!ProfileOk(spp)) return 0;
  Lock();
  Remote* r = nullptr;
  if (spp->state != 0 || !Target(spp, deviceId, &r) || TakeFail(BTHS_OP_SPP_CONNECT)) {
    Unlock();
    return 0;
  }
  uint32_t status = 0;
  const uint32_t ms = StepMs(r, r != nullptr ? r->connectMs : 0, BTHS_STEP_SPP_CONNECT, &status);
  if (status == 0 && !r->serial) status = BTHS_STATUS_NO_SERVICE;
  spp->state = 1;
  Queue(ms, Job::kSppRecord, 0, 0, status, spp);
  Unlock();
  Wake();
  return 1;
}

uint32_t bths_SppConnectContinue(BthsSpp* spp, uint16_t frameSize, uint8_t serverChannel) {
  if (!ProfileOk(spp)) return 0;
  Lock();
  if (spp->state != 2 || frameSize == 0 || serverChannel != kRemoteChannel) {
    Unlock();
    return 0;
  }
  Drop(Job::kSppTimeout, spp);
  Queue(kStepMs, Job::kSppConnected, 0, 0, 0, spp);
  Unlock();
  Wake();
  return 1;
}

uint32_t bths_SppReceive(BthsSpp* spp, uint8_t* buffer, uint32_t size) {
  if (!ProfileOk(spp) || buffer == nullptr || size == 0) return 0;
  Lock();
  if (spp->rxBuf != nullptr) {
    Unlock();
    return 0;
  }
  spp->rxBuf = buffer;
  spp->rxSize = size;
  const Remote* r = RemoteAt(spp->address);
  if (spp->state == 3 && r != nullptr && !r->toRadio.empty()) Queue(0, Job::kSppDeliver, 0, 0, 0, spp);
  Unlock();
  Wake();
  return 1;
}

uint32_t bths_SppSend(BthsSpp* spp, const uint8_t* data, uint32_t length) {
  if (!ProfileOk(spp) || (data == nullptr && length != 0)) return 0;
  Lock();
  if (TakeFail(BTHS_OP_SPP_SEND)) {
    Unlock();
    return 0;
  }
  Remote* r = RemoteAt(spp->address);
  const bool up = spp->state == 3 && r != nullptr && r->inRange;
  const uint64_t address = spp->address;
  const BthsAirWatch watch = g_watch;
  if (up && watch == nullptr) r->fromRadio.insert(r->fromRadio.end(), data, data + length);
  Queue(kStepMs, Job::kSppSent, 0, 0, up ? 0u : uint32_t{BTHS_STATUS_FAILED}, spp);
  Unlock();
  if (up && watch != nullptr && length != 0) watch(address, BTHS_NOTE_SERIAL, data, length);
  Wake();
  return 1;
}

uint32_t bths_SppDisconnect(BthsSpp* spp) {
  if (!ProfileOk(spp)) return 0;
  Lock();
  Drop(Job::kSppRecord, spp);
  Drop(Job::kSppTimeout, spp);
  Drop(Job::kSppConnected, spp);
  Queue(kStepMs, Job::kSppClosed, 0, 0, 0, spp);
  Unlock();
  Wake();
  return 1;
}

uint32_t bths_SppRelease(BthsSpp* spp) { return ReleaseProfile(g_stack.spps, spp); }

/// Service search ///

uint32_t bths_SdapCreate(BthsHandle h, BthsProfileCallback cb, BthsSdap** out) {
  if (!Running(h) || cb == nullptr || out == nullptr) return 1;
  Lock();
  BthsSdap* s = NewProfile(g_stack.sdaps, cb);
  Unlock();
  *out = s;
  return s == nullptr ? 1 : 0;
}

uint32_t bths_SdapSearch(BthsSdap* sdap, uint16_t deviceId, uint32_t, uint32_t, uint32_t) {
  if (!ProfileOk(sdap)) return 0;
  Lock();
  Remote* r = nullptr;
  if (sdap->searching || !Target(sdap, deviceId, &r) || TakeFail(BTHS_OP_SEARCH)) {
    Unlock();
    return 0;
  }
  uint32_t status = 0;
  const uint32_t ms = StepMs(r, r != nullptr ? r->connectMs : 0, BTHS_STEP_SEARCH, &status);
  sdap->searching = true;
  Queue(ms, Job::kSearchDone, 0, 0, status, sdap);
  Unlock();
  Wake();
  return 1;
}

uint32_t bths_SdapRelease(BthsSdap* sdap) { return ReleaseProfile(g_stack.sdaps, sdap); }

/// Generic HCI command ///

BthsError bths_HciCommand(BthsHandle h, uint16_t ogf, uint16_t ocf, const uint8_t* params, uint16_t length,
                          uint32_t limitMs) {
  if (!Running(h)) return BTHS_ERR_STATE;
  if (ogf > 0x3F || ocf > 0x3FF) return BTHS_ERR_PARAMETERS;
  return Command(static_cast<uint16_t>((ogf << 10) | ocf), params, length, limitMs);
}

/// Test access ///

void bths_TestRestart() {
  g_stack = Stack{};
  g_hooks = Hooks{};
  for (FreeBlock*& f : g_free) f = nullptr;
  for (bool& f : g_failNext) f = false;
  g_configOk = false;
  g_configCount = 0;
  for (Remote& r : g_air) {
    r.toRadio.clear();
    r.fromRadio.clear();
    r.shownLinked = false;
    r.shownAudio = false;
  }
}

void bths_TestReset() {
  bths_TestRestart();
  for (Remote& r : g_air) r = Remote{};
  g_watch = nullptr;
}

void bths_AirAdd(const BthsRemote& remote) {
  Remote* r = RemoteAt(remote.address);
  for (uint32_t i = 0; r == nullptr && i < kMaxRemotes; i++) {
    if (!g_air[i].used) r = &g_air[i];
  }
  if (r == nullptr) return;
  *r = Remote{};
  r->used = true;
  r->address = remote.address & 0xFFFFFFFFFFFFull;
  CopyName(r->name, remote.name.c_str());
  r->kind = remote.kind;
  r->audio = remote.audio;
  r->serial = remote.serial;
  r->pin = remote.pin.substr(0, 16);
  r->bondMs = remote.bondMs;
  r->connectMs = remote.connectMs;
  r->inRange = true;
}

void bths_AirRemove(uint64_t address) {
  if (Remote* r = RemoteAt(address)) *r = Remote{};
}

void bths_AirSetInRange(uint64_t address, bool inRange) {
  if (Remote* r = RemoteAt(address)) r->inRange = inRange;
  if (!inRange) bths_AirDropLink(address);
}

void bths_AirDropLink(uint64_t address) {
  if (!g_stack.started) return;
  for (BthsAg* ag : g_stack.ags) {
    if (ag == nullptr || ag->address != address || ag->state == 0) continue;
    Drop(Job::kAgConnected, ag);
    Drop(Job::kAudioOpened, ag);
    if (ag->state == 1) {
      Queue(0, Job::kAgAbort, 0, 0, 0, ag);
      continue;
    }
    if (ag->state >= 3) Queue(0, Job::kAudioClosed, 0, 0, BTHS_STATUS_LINK_LOST, ag);
    Queue(0, Job::kAgClosed, 0, 0, BTHS_STATUS_LINK_LOST, ag);
  }
  for (BthsSpp* spp : g_stack.spps) {
    if (spp == nullptr || spp->address != address || spp->state == 0) continue;
    Drop(Job::kSppRecord, spp);
    Drop(Job::kSppTimeout, spp);
    Drop(Job::kSppConnected, spp);
    Queue(0, Job::kSppClosed, 0, 0, BTHS_STATUS_LINK_LOST, spp);
  }
  Wake();
}

void bths_AirRefuse(uint64_t address, BthsStep step, bool refuse) {
  Remote* r = RemoteAt(address);
  if (r != nullptr && step < BTHS_STEP_COUNT) r->refuse[step] = refuse;
}

void bths_AirDelay(uint64_t address, BthsStep step, uint32_t extraMs) {
  Remote* r = RemoteAt(address);
  if (r != nullptr && step < BTHS_STEP_COUNT) r->delay[step] = extraMs;
}

void bths_AirNeverAnswerPairing(uint64_t address, bool never) {
  if (Remote* r = RemoteAt(address)) r->neverPair = never;
}

void bths_AirSerialSend(uint64_t address, const std::vector<uint8_t>& bytes) {
  Remote* r = RemoteAt(address);
  if (r == nullptr) return;
  r->toRadio.insert(r->toRadio.end(), bytes.begin(), bytes.end());
  if (!g_stack.started) return;
  for (BthsSpp* spp : g_stack.spps) {
    if (spp != nullptr && spp->address == address && spp->state == 3 && spp->rxBuf != nullptr) {
      Queue(0, Job::kSppDeliver, 0, 0, 0, spp);
    }
  }
  Wake();
}

std::vector<uint8_t> bths_AirSerialReceived(uint64_t address) {
  Remote* r = RemoteAt(address);
  if (r == nullptr) return {};
  std::vector<uint8_t> out;
  out.swap(r->fromRadio);
  return out;
}

void bths_AirCloseAudio(uint64_t address) {
  if (!g_stack.started) return;
  for (BthsAg* ag : g_stack.ags) {
    if (ag != nullptr && ag->address == address && ag->state == 4) {
      Queue(0, Job::kAudioClosed, 0, 0, BTHS_STATUS_AUDIO_CLOSED, ag);
    }
  }
  Wake();
}

void bths_AirCloseSerial(uint64_t address) {
  if (!g_stack.started) return;
  for (BthsSpp* spp : g_stack.spps) {
    if (spp != nullptr && spp->address == address && spp->state == 3) Queue(0, Job::kSppPortClosed, 0, 0, 0, spp);
  }
  Wake();
}

bool bths_AirAudioOpen(uint64_t address) { return AudioNow(address); }

bool bths_AirLinked(uint64_t address) { return LinkedNow(address); }

void bths_AirWatch(BthsAirWatch watch) { g_watch = watch; }

void bths_TestFailNext(BthsOp op) {
  if (op < BTHS_OP_COUNT) g_failNext[op] = true;
}

void bths_TestRaise(uint32_t event, uint32_t status) {
  if (!g_stack.started) return;
  Queue(0, Job::kAppEvent, 0, event, status);
  Wake();
}

bool bths_TestConfigAccepted() { return g_configOk; }
std::vector<std::string> bths_TestConfigLines() {
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < g_configCount; i++) lines.emplace_back(g_hooks.config[i]);
  return lines;
}

std::vector<uint64_t> bths_TestBonds() {
  std::vector<uint64_t> out;
  for (uint32_t order = 0; order < g_stack.nextBondOrder; order++) {
    for (const Known& k : g_stack.known) {
      if (k.used && k.bonded && k.bondOrder == order) out.push_back(k.address);
    }
  }
  return out;
}

uint32_t bths_TestStoreWrites() { return g_stack.storeWrites; }
uint32_t bths_TestHciProtocolErrors() { return g_stack.hciErrors; }
BthsSyncParameters bths_TestLastSyncParameters() { return g_stack.lastSync; }
uint32_t bths_TestAccessModes() { return g_stack.accessModes; }

uint32_t bths_TestPendingJobs() {
  uint32_t n = 0;
  for (const JobRow& j : g_stack.jobs) n += j.used ? 1 : 0;
  return n;
}
