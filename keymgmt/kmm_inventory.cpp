#include "keymgmt/kmm_inventory.h"

#include "core/fault_log.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_rsi.h"
#include "keymgmt/kmm_status.h"
#include "keymgmt/kmm_suid_table.h"
#include "keymgmt/kmm_transports.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kAlgDes = 0x81;
constexpr uint8_t kAlgAes256 = 0x84;
constexpr uint8_t kKeysetInfoConstant = 0x81;
constexpr uint8_t kKekFlag = 0x80;
constexpr uint8_t kKeyFillMnWidth = 0x20;
constexpr uint16_t kActiveKeyEntry = 6;
constexpr uint16_t kPagingFields = 5;  // next (3) and number (2) of type 0xFD

uint32_t InvRead(ByteStream* s, uint8_t width) { return kmm_FieldRead(s, width, KMM_LOG_INVENTORY_FIELD); }
void InvWrite(ByteStream* s, uint32_t value, uint8_t width) {
  (void)kmm_FieldWrite(s, value, width, KMM_LOG_INVENTORY_FIELD);
}

uint32_t NextIndex(uint32_t start, uint32_t number, uint32_t count) {
  return start + number < count ? start + number : 0;
}

// The MAC trailer the response will carry, by its MAC type.
uint16_t TrailerBytes(uint8_t mac_type) {
  switch (mac_type) {
    case 0x0C:
      return 7;
    case 0x08:
      return 13;
    default:
      return 0;
  }
}

void ListRsiItems(ByteStream* out) {
  const uint8_t width = kmm_TransportKind() == KMM_TRANSPORT_KEYFILL ? kKeyFillMnWidth : kmm_TxMnType();
  const uint32_t individual = kmm_RsiGet(1);
  const uint32_t group = kmm_RsiGet(2);
  if (individual == 0) log_Error(KMM_LOG_INVENTORY_RSI, HAL_HERE(), 0, 0);
  InvWrite(out, group != 0 ? 2 : 1, 2);
  InvWrite(out, individual, 3);
  kmm_WriteMnField(out, width, kmm_MnGet(individual, 0));
  if (group != 0) {
    InvWrite(out, group, 3);
    kmm_WriteMnField(out, width, kmm_MnGet(group, 0));
  }
}

void ListActiveSuid(ByteStream* out) {
  uint8_t loaded = 0;
  uint8_t suid[KMM_SUID_BYTES];
  const bool exists = kmm_SuidCurrent(&loaded, suid);
  const uint8_t flags = static_cast<uint8_t>((exists ? 0x01 : 0) | (exists && loaded != 0 ? 0x02 : 0));
  InvWrite(out, flags, 1);
  (void)kmm_FieldWriteBytes(out, suid, KMM_SUID_BYTES, KMM_LOG_INVENTORY_FIELD);
  InvWrite(out, exists ? 0 : 15, 1);
}

void ListSuids(ByteStream* in, ByteStream* out) {
  const uint32_t count = kmm_SuidCount();
  const uint32_t start = InvRead(in, 3);
  uint32_t number = 0;
  if (start < count) {
    const uint32_t wanted = InvRead(in, 2);
    number = wanted < count - start ? wanted : count - start;
  }
  InvWrite(out, NextIndex(start, number, count), 3);
  InvWrite(out, number, 1);
  for (uint32_t i = start; i < start + number; ++i) {
    bool current = false;
    uint8_t loaded = 0;
    uint8_t suid[KMM_SUID_BYTES] = {};
    (void)kmm_SuidAt(static_cast<uint16_t>(i), &current, &loaded, suid);
    (void)kmm_FieldWriteBytes(out, suid, KMM_SUID_BYTES, KMM_LOG_INVENTORY_FIELD);
    InvWrite(out, (loaded != 0 ? 0x01 : 0) | (current ? 0x02 : 0), 1);
  }
}

void ListKeysetInfo(ByteStream* out) {
  KeysetList list{};
  kmm_KeysetCollect(&list, KEYSET_STATE_ANY, 255, 255);
  InvWrite(out, list.count, 2);
  for (uint8_t i = 0; i < list.count; ++i) {
    const uint8_t keyset = list.ids[i];
    const bool kek = kmm_KeysetGroupKeyType(keyset & 0xF0) == KEY_TYPE_KEK;
    InvWrite(out, kek ? kKekFlag : 0, 1);
    InvWrite(out, keyset, 1);
    InvWrite(out, kKeysetInfoConstant, 1);
  }
}

bool KnownType(uint8_t type) {
  switch (type) {
    case INV_ACTIVE_KEYSET_IDS:
    case INV_INACTIVE_KEYSET_IDS:
    case INV_ACTIVE_KEY_IDS:
    case INV_INACTIVE_KEY_IDS:
    case INV_RSI_ITEMS:
    case INV_ACTIVE_SUID:
    case INV_SUID_ITEMS:
    case INV_KEYSET_INFO:
    case INV_ACTIVE_KEYS:
    case INV_MN_WINDOW:
    case INV_KMF_RSI:
      return true;
    default:
      return false;
  }
}

void WriteList(uint8_t type, ByteStream* in, ByteStream* out);

}  // namespace

void kmm_ListKeysetIds(ByteStream* response, uint32_t state) {
  KeysetList list{};
  kmm_KeysetCollect(&list, state, 255, 255);
  InvWrite(response, list.count, 2);
  for (uint8_t i = 0; i < list.count; ++i) InvWrite(response, list.ids[i], 1);
}

void kmm_ListKeyIds(ByteStream* response, uint32_t state) {
  KeysetList des{};
  KeysetList aes{};
  kmm_KeysetCollect(&des, state, kAlgDes, 255);
  kmm_KeysetCollect(&aes, state, kAlgAes256, 255);
  InvWrite(response, des.count + aes.count, 2);
  for (uint8_t i = 0; i < des.count; ++i) kmm_WriteKeyIdGroup(response, des.ids[i], state, kAlgDes);
  for (uint8_t i = 0; i < aes.count; ++i) kmm_WriteKeyIdGroup(response, aes.ids[i], state, kAlgAes256);
}

void kmm_WriteKeyIdGroup(ByteStream* response, uint8_t keyset, uint32_t state, uint8_t algorithm) {
  KeyRefList list{};
  kmm_KeyRefCollect(&list, state, keyset, algorithm);
  InvWrite(response, keyset, 1);
  InvWrite(response, algorithm, 1);
  InvWrite(response, list.count & 0xFF, 1);
  for (uint16_t i = 0; i < list.count; ++i) {
    uint16_t set = 0;
    uint16_t alg = 0;
    uint16_t storage = 0;
    uint16_t key_id = 0;
    kmm_KeyRefFields(list.refs[i], &set, &alg, &storage, &key_id);
    InvWrite(response, key_id, 2);
  }
}

void kmm_ListActiveKeys(ByteStream* command, ByteStream* response) {
  const uint32_t start = InvRead(command, 3);
  const uint32_t wanted = InvRead(command, 2);
  KeyRefList list{};
  kmm_KeyRefCollect(&list, KEYSET_ACTIVE, 0, 255);
  const uint32_t count = list.count;
  uint32_t number = 0;
  if (start < count) {
    number = wanted < count - start ? wanted : count - start;
    // Only whole entries that leave room for the MAC trailer: the requester
    // asks again from next for the rest.
    const uint32_t used = (response != nullptr ? sys_StreamAvailable(response) : 0) + kPagingFields +
                          TrailerBytes(kmm_TxMacType());
    const uint32_t capacity = response != nullptr ? sys_StreamCapacity(response) : 0;
    const uint32_t fit = capacity > used ? (capacity - used) / kActiveKeyEntry : 0;
    if (number > fit) number = fit;
  }
  InvWrite(response, NextIndex(start, number, count), 3);
  InvWrite(response, number, 2);
  for (uint32_t i = start; i < start + number; ++i) {
    uint16_t keyset = 0;
    uint16_t algorithm = 0;
    uint16_t storage = 0;
    uint16_t key_id = 0;
    kmm_KeyRefFields(list.refs[i], &keyset, &algorithm, &storage, &key_id);
    InvWrite(response, keyset, 1);
    InvWrite(response, storage, 2);
    InvWrite(response, algorithm, 1);
    InvWrite(response, key_id, 2);
  }
}

void kmm_command_decode() {
  ByteStream* in = kmm_InputStream();
  ByteStream* out = kmm_OutputStream();
  // A command without its type byte reads as type 0: unsupported.
  const uint8_t type = static_cast<uint8_t>(InvRead(in, 1));
  const bool known = KnownType(type);
  if (out == nullptr) {
    // Message 13 always asks for an immediate response: nothing to list into.
    log_Error(KMM_LOG_INVENTORY_FIELD, HAL_HERE(), 0, 0);
  } else {
    InvWrite(out, type, 1);
    if (known) WriteList(type, in, out);
  }
  kmm_HandlerDone(known ? KMM_STATUS_DONE : KMM_STATUS_NOT_PERFORMED, 0);
}

namespace {

void WriteList(uint8_t type, ByteStream* in, ByteStream* out) {
  switch (type) {
    case INV_ACTIVE_KEYSET_IDS:
    case INV_INACTIVE_KEYSET_IDS:
      kmm_ListKeysetIds(out, type == INV_ACTIVE_KEYSET_IDS ? KEYSET_ACTIVE : KEYSET_INACTIVE);
      break;
    case INV_ACTIVE_KEY_IDS:
    case INV_INACTIVE_KEY_IDS:
      kmm_ListKeyIds(out, type == INV_ACTIVE_KEY_IDS ? KEYSET_ACTIVE : KEYSET_INACTIVE);
      break;
    case INV_RSI_ITEMS:
      ListRsiItems(out);
      break;
    case INV_ACTIVE_SUID:
      ListActiveSuid(out);
      break;
    case INV_SUID_ITEMS:
      ListSuids(in, out);
      break;
    case INV_KEYSET_INFO:
      ListKeysetInfo(out);
      break;
    case INV_ACTIVE_KEYS:
      kmm_ListActiveKeys(in, out);
      break;
    case INV_MN_WINDOW:
      InvWrite(out, kmm_MnPeriodGet(), 2);
      break;
    default:  // INV_KMF_RSI
      InvWrite(out, kmm_RsiGet(3), 3);
      break;
  }
}

}  // namespace
