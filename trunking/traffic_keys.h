// Traffic channel encryption keys (CP task): when a P25 call starts or ends,
// the link upcall's kinds 7 to 10 load or release the key for transmit and
// for receive. The key comes from key management's reference table by the
// channel's key mode; its algorithm and key id go into the shared radio
// state, its material into the DSP (command 108 through the PERS task's DSP
// request registry, pers/status/dsp_requests.h), and the PERS task hears
// which key is in use by message 0x0C4C.
//
// Shared radio state written here: AlgorithmId / KeyId / TxKeyLoaded /
// TxKeyStorage (transmit; AlgorithmId 0xFFFF released), RxDecodable (the
// receive key is loaded) and RxAlgorithmId (0xFFFF released), PerCallKey,
// FixedKey and bit 6 of KeyFlags (the key mode). Read: RxAlgorithmId,
// RxKeyId, RxMessageIndicator (the 8 bytes after the key id), RxTalkgroup
// and NetWord2 (the unmute mode 0..2).
//
// Key mode (trk_KeyConfigure): 0 clear, 1 one fixed key (the primary
// reference), 2 a key chosen per call. Nothing configures it yet, so a
// transmission stays clear (mode 0) while received calls still find their
// keys (keyset class 3).
//
// DSP loads, one outstanding per direction: receive registers id 0 with the
// call's message indicator; transmit asks the DSP for 8 random octets
// (command 144, selector 1), puts them in place of the indicator and
// registers id 1. A load asked while one of its direction is outstanding
// waits and is registered at the outstanding one's completion; a newer one
// replaces a waiting one (a replaced transmit load's callback hears 0).
//
// Key material: copied only into the one 82-byte DSP record of each
// direction, which is wiped as soon as it went to the DSP or was replaced;
// the table keeps its bytes. Logs carry references, ids and lengths, never
// material. Material above 32 bytes is loaded as missing (length 0).
#pragma once

#include <cstdint>

#include "messages/cp.h"

constexpr uint16_t TRK_MSG_KEY_REPORT = 0x0C4C;  // to the PERS task, 16 bytes
constexpr uint16_t TRK_MSG_KEY_NOTIFY = MSG_ID_KEY_NOTIFY;  // the notify timer's event to the CP task
constexpr uint32_t TRK_KEY_NOTIFY_MS = 60;
constexpr uint32_t TRK_KEY_REPORT_BYTES = 16;
constexpr uint32_t TRK_KEY_FLAG_FIXED = 1u << 6;  // KeyFlags: key mode 1
constexpr uint16_t TRK_KEY_NONE = 0xFFFF;         // a report's value when no key was found
constexpr uint16_t TRK_KEY_RELEASED = 0xFFFF;     // AlgorithmId / RxAlgorithmId once released

// Report 0x0C4C: {head, u32 code, u16 value, u16 0}.
enum TrkKeyReportCode : uint32_t {
  TRK_KEY_REPORT_RECEIVE = 1,   // value: the receive key's storage reference, 0 clear, 0xFFFF unknown
  TRK_KEY_REPORT_TRANSMIT = 2,  // value: the transmit key's storage reference, 0xFFFF none
  TRK_KEY_REPORT_RELEASED = 3,  // value 0
};

enum TrkKeyLogCode : uint32_t {
  TRK_LOG_KEY_MATERIAL = 7100,    // a key without material (key reference, 0)
  TRK_LOG_KEY_TOO_LONG = 7101,    // material above 32 bytes, loaded as missing (key reference, length)
  TRK_LOG_KEY_NO_PRIMARY = 7102,  // key mode 1 without a primary key, or one key management lost: transmit refused (reference, 0)
  TRK_LOG_KEY_DSP_RESULT = 7103,  // a key load the DSP failed or did not expect (id, status)
};

// The channel's key configuration.
struct TrkKeyConfig {
  uint16_t storage;    // the key's storage reference
  uint32_t mode;       // 0 clear, 1 fixed key, 2 per call
  uint16_t talkgroup;  // the key's talkgroup, 0 any
  uint32_t keyset;     // 1: the network's keyset (class 1 when the network's 0x1C81C is 1)
  uint8_t selector;    // 0: the primary reference, else the secondary
  uint8_t any_key;     // non-zero: any key of the table is accepted
};

// The completion of a transmit key load: 1 go ahead, 0 refused.
using TrkKeyDoneFn = void (*)(uint32_t go_ahead);

// The configuration is copied. A storage reference key management does not
// know keeps both references as they were.
void trk_KeyConfigure(const TrkKeyConfig* config);
void trk_KeyLoadTransmit(TrkKeyDoneFn done);  // kind 7; null: nobody waits
void trk_KeyReleaseTransmit();                // kind 8
void trk_KeySelectReceive();                  // kind 9
void trk_KeyReleaseReceive();                 // kind 10
void trk_KeySendReport(uint32_t code, uint16_t value);
// Path request 14: sets the path hold flag.
void trk_KeyHoldPath();
// (Re)starts the 60 ms one-shot whose expiry sends TRK_MSG_KEY_NOTIFY to
// the CP task.
void trk_KeyStartNotifyTimer();

// Test support.
struct TrkKeyView {
  uint32_t mode;
  uint32_t primary;    // key references, 0 none
  uint32_t secondary;
  uint32_t current_rx;
  uint16_t talkgroup;
  uint8_t any_key;
  bool network_keyset;
  bool key_applied;
  bool report_pending;
  bool tx_busy;       // a transmit load is outstanding
  bool tx_waiting;
  bool rx_busy;
  bool rx_waiting;
};
TrkKeyView trk_KeyTestView();
// The notice of each report as it is sent: at start-up the module's own,
// which does nothing (trk_KeyReportNoticeOwn); a test that watches the
// reports puts its own here (null, or a power-up: the own again); the one in
// place before is returned.
using TrkKeyReportNoticeFn = void (*)(uint32_t code, uint16_t value);
TrkKeyReportNoticeFn trk_KeyReportNoticeOwn();
TrkKeyReportNoticeFn trk_KeyReportNoticeTestSet(TrkKeyReportNoticeFn fn);
// Forgets everything, the timer too (its heap went with the machine).
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_KeysPowerUp();
void trk_KeyTestReset();
