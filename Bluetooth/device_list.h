// Bluetooth device list: the radio's own list of up to 20 remote devices,
// the kept ones (saved in persistent variable 17), those the stack reports as
// bonded, and those seen in the current search. Owned by the connection
// manager on the PERS task (11); every call runs there.
//
// RAM model: a count (0..20) and an array of 20 records, allocated once from
// the heap (1,280 bytes) by bt_DevListInit; a second init while the array
// exists, an index at or above the count, a 21st add and the lookups marked
// "fatal when missing" stop the system (sys_Fatal): they are the manager's
// own invariants, never outside input. A cycle cursor and the count of
// devices connected during the automatic-connection cycle walk with it.
//
// Eligible: seen, or address bit 48 (the known-data-device flag: connected
// without pairing, exempt from the headset tests; only a saved list sets it).
//
// Persistent variable 17 (392 bytes, big-endian, written only by
// bt_DevListSave in one update session):
//   OFFSET     SIZE  FIELD
//   0          1     entry count 0..6
//   1          7     reserved (0)
//   8 + 64 i   64    entry i, i = 0..5:
//     +0       1     autoConnect
//     +1       1     connected
//     +2       6     reserved (0)
//     +8       8     address (with bit 48)
//     +16      2     profile mask (low 16 bits)
//     +18      32    name, NUL-terminated (a 32-character name has none)
//     +50      14    reserved (0)
// Example: one entry {autoConnect 1, connected 0, address 0x001BDC0F3001,
// mask 0x2, "Headset"} is 01 00*7 | 01 00 00*6 00 00 00 1B DC 0F 30 01
// 00 02 'H' 'e' 'a' 'd' 's' 'e' 't' 00 ... and zeros to 392. A load takes at
// most 6 entries (1 without multiDevice) whatever the count byte holds, and
// ends every name inside its 33-byte field.
#pragma once

#include <cstdint>

constexpr uint32_t BT_DEV_MAX = 20;
constexpr uint32_t BT_DEV_STORED_MAX = 6;  // entries of variable 17
constexpr uint32_t BT_DEV_NAME = 33;
constexpr uint16_t BT_DEV_NV_INDEX = 17;
constexpr uint16_t BT_DEV_NV_SIZE = 392;
constexpr uint32_t BT_DEV_NV_ENTRY = 64;
constexpr uint32_t BT_DEV_NV_NAME = 32;
constexpr uint32_t BT_DEV_UNIQUE_CHARS = 10;

constexpr uint64_t BT_DEV_DATA_FLAG = uint64_t{1} << 48;
constexpr uint32_t BT_DEV_PROFILE_AUDIO = 0x2;
constexpr uint32_t BT_DEV_PROFILE_SERIAL = 0x4;
constexpr uint32_t BT_DEV_PROFILE_OTHER = 0x8;

enum BtCycleState : uint32_t {
  BT_CYCLE_ASK = 1,
  BT_CYCLE_CONNECT = 2,
  BT_CYCLE_SKIP = 4,
};

// Fatal stops (info1, info2).
enum : uint32_t {
  BT_DEV_FATAL_INDEX = 0x19103001,   // (index, count)
  BT_DEV_FATAL_FULL = 0x19103002,    // (count, 20)
  BT_DEV_FATAL_INIT = 0x19103003,    // second init (0, 0)
  BT_DEV_FATAL_MISSING = 0x19103004, // an address that must be in the list (low 32 bits, 0)
  BT_DEV_FATAL_EMPTY = 0x19103005,   // a drop choice or a stored swap at 0 (what, 0)
  BT_DEV_FATAL_NTH = 0x19103006,     // no n-th selectable device (n, count)
};

struct BtDevRecord {
  uint8_t stored;       // in the user's kept list (shown, saved, connected automatically)
  uint8_t autoConnect;  // 0/1: a cycle connects without asking; adds to the score
  uint8_t connected;
  uint8_t bonded;       // the stack reports it paired
  uint8_t seen;         // in the stack's paired list or the current search
  uint64_t address;     // 48 bits; bit 48 the known-data-device flag
  uint32_t profiles;    // 0x2 audio gateway, 0x4 serial port, 0x8 other
  char name[BT_DEV_NAME];
  uint32_t cycleState;  // BtCycleState, 0 outside a cycle
};
static_assert(sizeof(BtDevRecord) == 64);

void bt_DevListInit();
bool bt_DevListExists();  // initialised (the array allocated)
void bt_DevAdd(uint64_t address, uint8_t autoConnect, uint8_t connected, uint8_t bonded, uint8_t stored, uint8_t seen,
               uint32_t profiles, const char* name);
BtDevRecord* bt_DevAt(uint32_t i);
uint32_t bt_DevCount();
bool bt_DevListIsEmpty();
bool bt_DevListIsFull();

// By index.
uint64_t bt_DevAddressAt(uint32_t i);
uint8_t bt_DevConnectedAt(uint32_t i);
uint8_t bt_DevTakeConnectedAt(uint32_t i);  // the value, then cleared
void bt_DevSetAutoConnectAt(uint32_t i, uint8_t value);
void bt_DevSetSeenAt(uint32_t i, uint8_t value);

// By address.
bool bt_DevFind(uint64_t address, BtDevRecord* out);  // out may be null
bool bt_DevSetConnected(uint64_t address, uint8_t value);
bool bt_DevSetBonded(uint64_t address, uint8_t value);
void bt_DevSetStored(uint64_t address, uint8_t value);       // fatal when missing
uint32_t bt_DevProfiles(uint64_t address);                   // fatal when missing
void bt_DevSetProfiles(uint64_t address, uint32_t profiles); // fatal when missing
void bt_DevClearSerial(uint64_t address);                    // fatal when missing
uint8_t bt_DevConnected(uint64_t address);                   // fatal when missing
void bt_DevAllAutoConnect();
void bt_DevAllUnseen();
void bt_DevRemove(uint64_t address);  // closes the gap; nothing when missing

// Kept (stored) devices in list order.
uint32_t bt_DevStoredCount();
bool bt_DevStoredAt(uint32_t n, BtDevRecord* out);
int32_t bt_DevStoredIndex(uint32_t n);  // list index of the n-th stored record, -1 when none
bool bt_DevStoredSwap(uint32_t n);       // n-th with (n-1)-th; n = 0 fatal

// Selectable: eligible, not bonded, not connected.
uint32_t bt_DevSelectableCount();
const BtDevRecord* bt_DevSelectableAt(uint32_t n);

uint8_t bt_DevProfileKind(uint64_t address);  // 3 other, 1 audio, 2 serial, 0 none
bool bt_DevIsConnectedHeadset(uint32_t i);
bool bt_DevListHasConnectedHeadset();
uint8_t bt_DevFirstConnected(uint64_t* address);
uint8_t bt_DevFirstConnectedLike(uint64_t address, uint64_t* out);
void bt_DevCopy(uint64_t address, BtDevRecord* out, const BtDevRecord* extra);
uint32_t bt_DevBondedCount();
bool bt_DevTooManyBonded();

// Drop choices: the list index, or -1 (none).
int32_t bt_DevChooseStoredToDrop();
int32_t bt_DevChooseBondedToDrop();

// Automatic-connection cycle.
void bt_DevCycleStart(uint8_t alwaysConfirm, uint8_t multiDevice);
bool bt_DevCycleNext(uint32_t* state, BtDevRecord* out);  // true at the end
void bt_DevCycleResult(bool ok);
void bt_DevCycleCountConnected();
uint8_t bt_DevCycleConnectedCount();

void bt_DevNamesMakeUnique();

// Persistence.
void bt_DevListLoad(uint8_t multiDevice);
void bt_DevListSave();
// The one encode / decode pair of variable 17. Decode returns the entries
// taken (at most max) into out.
void bt_DevNvEncode(const BtDevRecord* const* stored, uint32_t count, uint8_t out[BT_DEV_NV_SIZE]);
uint32_t bt_DevNvDecode(const uint8_t in[BT_DEV_NV_SIZE], uint32_t max, BtDevRecord out[BT_DEV_STORED_MAX]);

// Tests: the state a machine start finds (the array of the earlier heap
// forgotten).
void bt_DevListTestReset();
