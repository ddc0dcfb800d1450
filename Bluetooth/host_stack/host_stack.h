// Bluetooth host stack (stand-in): the generic access, audio gateway, serial
// port and service search operations the radio's Bluetooth port uses, the
// start-up with the controller's reset and set-up, and the generic HCI
// command. It models the stack at the level of its operations and events:
// link keys, service records and serial framing are not modelled; remote
// devices live in an air model (host_stack_test.h).
//
// It reaches the system only as the real stack does: through the port's
// operating-system operations (bt_Bsp*, below, defined by the port) and the
// hook slots the port fills before bths_Init. Its memory comes only through
// the private-heap grow hook (bths_MemAlloc serves the port's thread blocks,
// mutexes and semaphores from the same heap). Its two threads, made with
// bt_BspThreadCreate, are "UartReceiveThread" (blocks in the UART read hook
// and hands each controller event to the command waiting for it) and
// "BtkWorker" (runs the start-up, every timed step of the operations and
// every call-back). Nothing is posted to the system's tasks: call-backs run
// on BtkWorker and the port's call-backs post.
//
// Operations return at once; each ends in an event within the parameter
// record's operation limit (30 s): a step that takes longer ends with status
// BTHS_STATUS_NO_ANSWER at the limit. A pairing the remote never answers
// (an air-model control) is the one exception: it is left to the caller's
// supervision.
//
// Event statuses: 0 success; the others are the stand-in's own:
//   1  BTHS_STATUS_FAILED       the operation cannot run in this state
//   7  BTHS_STATUS_NO_SERVICE   the remote offers no serial port service
//   21 BTHS_STATUS_REFUSED      the remote refused the step
//   23 BTHS_STATUS_LINK_LOST    the link to the remote dropped
//   24 BTHS_STATUS_REMOTE_CLOSED the remote closed the connection
//   27 BTHS_STATUS_NO_ANSWER    no answer within the limit (or out of range)
//   30 BTHS_STATUS_TABLE_FULL   six bonds are kept already
//   31 BTHS_STATUS_PIN_REJECTED the PIN was rejected or did not match
//   33 BTHS_STATUS_AUDIO_CLOSED the remote closed the audio link
//
// Exception call-back words (a, b): (1, HCI result) the controller's reset
// failed; (2, 0) the controller set-up hook answered false.
//
// Buffers: event data (records, lists) lives until the call-back returns;
// a receive buffer given to bths_SppReceive belongs to the stack until the
// 0x4704 event that fills it; a send buffer is read during bths_SppSend.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- What the port provides (defined by the Bluetooth port) ---------------

struct BspMutex;
struct BspSemaphore;
struct BspThread;

BspMutex* bt_BspMutexCreate();
void bt_BspMutexDestroy(BspMutex* m);
void bt_BspMutexLock(BspMutex* m);
void bt_BspMutexUnlock(BspMutex* m);
BspSemaphore* bt_BspSemaphoreCreate(uint32_t initialCount);
BspSemaphore* bt_BspSemaphoreCreate2(uint32_t initialCount);
void bt_BspSemaphoreDestroy(BspSemaphore* s);
void bt_BspSemaphoreAcquire(BspSemaphore* s);
void bt_BspSemaphoreRelease(BspSemaphore* s);
int32_t bt_BspSemaphoreAcquireTimed(BspSemaphore* s, uint32_t ms);  // 0 taken, -1 time-out
// The thread runs bths_ThreadBody(entryArg) and then ends.
BspThread* bt_BspThreadCreate(void* entryArg, const char* name, uint32_t stackSize);
void bt_BspThreadDestroy(BspThread* t);
void bt_BspThreadExit();
void bt_BspThreadYield();
void* bt_BspThreadSelf();
void bt_BspSleepMs(uint32_t ms);
uint32_t bt_BspNowMs();
void bt_BspPrint(const char* text);

// ---- Types ----------------------------------------------------------------

using BthsError = uint32_t;
enum : BthsError {
  BTHS_OK = 0,
  BTHS_ERR_PARAMETERS = 1,  // the parameter record or an argument is not accepted
  BTHS_ERR_HOOKS = 2,       // a needed hook slot is empty or the configuration is not accepted
  BTHS_ERR_STATE = 3,       // started already, or not started
  BTHS_ERR_MEMORY = 4,      // the grow hook gave no memory
  BTHS_ERR_TIMEOUT = 5,     // HCI: no Command Complete within the limit
  BTHS_ERR_COMMAND = 6,     // HCI: the controller answered a non-zero status
};

struct BthsStack;
using BthsHandle = BthsStack*;
struct BthsAg;
struct BthsSpp;
struct BthsSdap;

// The start-up parameter record (274 bytes, the host's byte order). The
// stand-in accepts exactly these values (a record that differs is refused
// with BTHS_ERR_PARAMETERS):
//   offset size field              value
//   0      4    profiles           3 (audio gateway and serial port)
//   4      252  localName          NUL-terminated, at most 251 characters
//   256    4    maxLinks           2
//   260    1    maxAudioLinks      2
//   264    4    frameSize          512
//   268    4    operationLimitMs   30000
//   272    1    pairable           1
//   273    1    discoverable       1
struct __attribute__((packed)) BthsParameters {
  uint32_t profiles;
  char localName[252];
  uint32_t maxLinks;
  uint8_t maxAudioLinks;
  uint8_t reserved[3];
  uint32_t frameSize;
  uint32_t operationLimitMs;
  uint8_t pairable;
  uint8_t discoverable;
};
static_assert(sizeof(BthsParameters) == 274);
static_assert(offsetof(BthsParameters, localName) == 4 && offsetof(BthsParameters, maxLinks) == 256);
static_assert(offsetof(BthsParameters, maxAudioLinks) == 260 && offsetof(BthsParameters, frameSize) == 264);
static_assert(offsetof(BthsParameters, operationLimitMs) == 268 && offsetof(BthsParameters, pairable) == 272);

// A remote device as events deliver it (280 bytes): name, address least
// significant byte first, device id (never 0), device kind (1..4).
struct BthsDeviceRecord {
  char name[257];
  uint8_t address[6];
  uint8_t reserved0;
  uint16_t deviceId;
  uint8_t reserved1[2];
  uint32_t kind;
  uint8_t reserved2[8];
};
static_assert(sizeof(BthsDeviceRecord) == 280);
static_assert(offsetof(BthsDeviceRecord, address) == 257 && offsetof(BthsDeviceRecord, deviceId) == 264);
static_assert(offsetof(BthsDeviceRecord, kind) == 268);

struct BthsDeviceList {  // event 0x4509
  const BthsDeviceRecord* records;
  uint32_t count;
};

// Inquiry parameters; all zero takes the configuration's inquiry length.
struct BthsInquiryParameters {
  uint32_t timeUnits;     // 1.28 s units, 0: "Max Inquiry Time Units"
  uint32_t maxResponses;  // 0: no limit
};

// Synchronous audio link parameters, in the order of the HCI set-up.
struct BthsSyncParameters {
  uint32_t txBandwidth;
  uint32_t rxBandwidth;
  uint16_t maxLatency;
  uint16_t voiceSetting;
  uint8_t retransmissionEffort;
  uint8_t reserved;
  uint16_t packetTypes;
};

// Event 0x4701: the remote's serial port is reached; the caller continues
// the connection with frameSize and serverChannel (bths_SppConnectContinue).
struct BthsSppConnectRecord {
  uint8_t address[6];
  uint16_t deviceId;
  uint8_t reserved[8];
  uint16_t frameSize;     // byte 16
  uint8_t serverChannel;  // byte 18
  uint8_t reserved2;
};
static_assert(sizeof(BthsSppConnectRecord) == 20 && offsetof(BthsSppConnectRecord, frameSize) == 16);
static_assert(offsetof(BthsSppConnectRecord, serverChannel) == 18);

struct BthsSppData {  // event 0x4704: the armed buffer and the bytes put in it
  uint8_t* buffer;
  uint32_t length;
};

// One service record found by a search (44 bytes): kind 0 audio gateway
// (headset or hands-free), 4 serial port.
struct BthsServiceEntry {
  uint32_t kind;
  uint8_t channel;
  uint8_t reserved[3];
  char name[36];
};
static_assert(sizeof(BthsServiceEntry) == 44);

struct BthsServiceList {  // event 0x4600
  const BthsServiceEntry* entries;
  uint32_t count;
};

enum : uint32_t {
  BTHS_SERVICE_AUDIO_GATEWAY = 0,
  BTHS_SERVICE_SERIAL_PORT = 4,
};

// Events of the application call-back.
enum : uint32_t {
  BTHS_EV_INQUIRY_COMPLETE = 0x4501,
  BTHS_EV_BOND_COMPLETE = 0x4503,  // data: the device's record
  BTHS_EV_LINK_INFO = 0x4504,      // raised by tests only
  BTHS_EV_PAIRED_LIST = 0x4509,    // data: BthsDeviceList
  BTHS_EV_UNBOND_COMPLETE = 0x450C,
  BTHS_EV_UNBOND_ALL_COMPLETE = 0x450D,
  BTHS_EV_STARTED = 0x850F,        // context: the stack handle
  BTHS_EV_DEVICE_FOUND = 0x8510,   // data: the device's record
  BTHS_EV_PIN_REQUEST = 0x8511,    // data: the device's record
  BTHS_EV_ACCESS_INFO = 0x8513,    // raised by tests only
  BTHS_EV_REMOTE_NAME = 0x8517,    // raised by tests only
};
// Events of the profile call-backs.
enum : uint32_t {
  BTHS_EV_SEARCH_COMPLETE = 0x4600,  // data: BthsServiceList
  BTHS_EV_SPP_CONNECTED = 0x4700,
  BTHS_EV_SPP_CONNECT_RECORD = 0x4701,  // data: BthsSppConnectRecord
  BTHS_EV_SPP_CLOSED = 0x4702,
  BTHS_EV_SPP_SENT = 0x4703,
  BTHS_EV_SPP_RECEIVED = 0x4704,  // data: BthsSppData
  BTHS_EV_AG_CONNECTED = 0x4900,
  BTHS_EV_AG_CLOSED = 0x4905,
  BTHS_EV_AG_AUDIO_OPENED = 0x4906,
  BTHS_EV_AG_AUDIO_CLOSED = 0x4907,
  BTHS_EV_AG_ABORT = 0x8902,  // the link dropped while the gateway was connecting
  BTHS_EV_SPP_PORT_CLOSED = 0x4A02,  // the remote closed its serial port
};

enum : uint32_t {
  BTHS_STATUS_FAILED = 1,
  BTHS_STATUS_NO_SERVICE = 7,
  BTHS_STATUS_REFUSED = 21,
  BTHS_STATUS_LINK_LOST = 23,
  BTHS_STATUS_REMOTE_CLOSED = 24,
  BTHS_STATUS_NO_ANSWER = 27,
  BTHS_STATUS_TABLE_FULL = 30,
  BTHS_STATUS_PIN_REJECTED = 31,
  BTHS_STATUS_AUDIO_CLOSED = 33,
};

enum : uint32_t {  // bths_SetAccessMode
  BTHS_ACCESS_DISCOVERABLE = 0,
  BTHS_ACCESS_CONNECTABLE = 1,
  BTHS_ACCESS_PAIRABLE = 2,
};

constexpr uint32_t BTHS_BOND_MODE = 3;   // the one bonding mode (general, with PIN when asked)
constexpr uint32_t BTHS_MAX_BONDS = 6;
constexpr uint32_t BTHS_STORE_MAX = 1500;  // bytes of the bond store
constexpr char BTHS_AG_SERVICE_NAME[] = "HostStack-HSP-AG";

using BthsAppCallback = bool (*)(void* context, void* ignored, uint32_t event, void* data, uint32_t status);
using BthsExceptionCallback = void (*)(uint32_t a, uint32_t b);
using BthsProfileCallback = bool (*)(void* profile, uint32_t event, void* data, uint32_t status);

// ---- Hook slots (filled by the port before bths_Init) ---------------------

// Configuration lines, in place of a file; the list ends with "ConfigEnd".
void bths_SetConfigLines(const char* const* lines);
// Private heap: check (a block handed back), grow (fresh memory, 8-aligned),
// reset (the heap starts again: the first slot runs at bths_Init; the second
// belongs to a stack shutdown, which the radio never asks for).
void bths_SetHeapHooks(void (*check)(void* p), void* (*grow)(uint32_t size), void (*reset)(),
                       void (*reset2)());
// Controller UART: read blocks until len bytes arrived and returns the count;
// write returns the count written; unsupported is never called.
void bths_SetUartHooks(void (*unsupported)(), uint16_t (*read)(void* buf, uint16_t len),
                       uint16_t (*write)(const void* buf, uint16_t len));
// Bond store: read copies the stored bytes (at most BTHS_STORE_MAX) and
// returns their count, 0 for none; write keeps len bytes, false when it
// could not. Either slot may be empty.
void bths_SetStoreReadHook(uint32_t (*read)(void* dst));
void bths_SetStoreWriteHook(bool (*write)(const void* src, uint32_t len));
// Run on BtkWorker after the controller's reset; false fails the start.
void bths_SetControllerSetupHook(bool (*setup)());

// ---- Start, memory and threads --------------------------------------------

// Checks the record, the hook slots and the configuration, reads the bond
// store, creates the two threads and returns; the start-up then runs on
// BtkWorker and ends in BTHS_EV_STARTED (status 0, context the handle) or
// the exception call-back. The two flags must be false.
BthsError bths_Init(const BthsParameters* params, bool reserved1, BthsAppCallback app,
                    BthsExceptionCallback exception, BthsHandle* handle, bool reserved2);
// The stack's own allocator (blocks from the grow hook, freed blocks kept for
// reuse by size). bths_MemFree runs the check hook first.
void* bths_MemAlloc(uint32_t size);
void bths_MemFree(void* p);
// The body of every stack thread; entryArg is what bt_BspThreadCreate got.
void bths_ThreadBody(void* entryArg);

// ---- Generic access (results 1 = accepted unless stated) ------------------

int32_t bths_InquiryStart(BthsHandle h, const BthsInquiryParameters* p);  // 0 = started
int32_t bths_InquiryCancel(BthsHandle h, uint32_t flags);                 // 0 (also when none runs)
uint32_t bths_Bond(BthsHandle h, uint16_t deviceId, uint32_t mode);
uint32_t bths_Unbond(BthsHandle h, uint16_t deviceId);
uint32_t bths_UnbondAll(BthsHandle h);
uint32_t bths_PinReply(BthsHandle h, uint16_t deviceId, uint8_t reject, const char* pin, uint32_t length);
int32_t bths_SetAccessMode(BthsHandle h, uint32_t mode, uint32_t a, uint32_t b);  // 0 = set
uint32_t bths_PairedListRequest(BthsHandle h);

// ---- Profiles (create and release: 0 = done) ------------------------------

uint32_t bths_AgCreate(BthsHandle h, BthsProfileCallback cb, BthsAg** out);
uint32_t bths_AgConnect(BthsAg* ag, uint16_t deviceId);
uint32_t bths_AgDisconnect(BthsAg* ag);
uint32_t bths_AgAudioOpen(BthsAg* ag, const BthsSyncParameters* p);
uint32_t bths_AgAudioClose(BthsAg* ag);
uint32_t bths_AgRelease(BthsAg* ag);

uint32_t bths_SppCreate(BthsHandle h, const char* serviceName, uint8_t channel, BthsProfileCallback cb,
                        BthsSpp** out);
uint32_t bths_SppConnect(BthsSpp* spp, uint16_t deviceId);
uint32_t bths_SppConnectContinue(BthsSpp* spp, uint16_t frameSize, uint8_t serverChannel);
uint32_t bths_SppReceive(BthsSpp* spp, uint8_t* buffer, uint32_t size);
uint32_t bths_SppSend(BthsSpp* spp, const uint8_t* data, uint32_t length);
uint32_t bths_SppDisconnect(BthsSpp* spp);
uint32_t bths_SppRelease(BthsSpp* spp);

uint32_t bths_SdapCreate(BthsHandle h, BthsProfileCallback cb, BthsSdap** out);
uint32_t bths_SdapSearch(BthsSdap* sdap, uint16_t deviceId, uint32_t a, uint32_t b, uint32_t c);
uint32_t bths_SdapRelease(BthsSdap* sdap);

// ---- Generic HCI command ---------------------------------------------------

// Sends the command (H4 on the UART write hook) and waits up to limitMs for
// its Command Complete, which UartReceiveThread reads. Called on a stack
// thread (the set-up hook runs on BtkWorker); one command at a time.
BthsError bths_HciCommand(BthsHandle h, uint16_t ogf, uint16_t ocf, const uint8_t* params, uint16_t length,
                          uint32_t limitMs);
