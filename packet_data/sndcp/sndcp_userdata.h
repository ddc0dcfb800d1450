// SNDCP link transmit slot and user data transfer.
//
// Link slot: every SNDCP PDU leaves through sndcp_LinkTransmit, one at a
// time (a second while one is outstanding is fatal: the scheduler of the
// context procedures sends control PDUs and user data one after the other).
// The registry confirms by message, so a confirm inside the send is fatal.
// Delivery modes: 3 for control PDUs and CUserData, 0 for UUserData.
//
// User data out: a TxDataReq waits in the pending list (descending PDUPM of
// the user's context, first come first served among equals) until the
// scheduler starts it; one transmission record then asks for channel
// access, adds the 2-octet header as its own segment, sends, and on the
// confirm strips the header again so the user gets its stream back as it
// gave it (TxDataCnf). A busy link (status 3) puts the stream back at the
// head of the list and blocks the scheduler until sndcp_Unblock(1).
//
// User data in: each received UUserData/CUserData keeps a receive record
// until the owning user's RxDataRsp (then the datagram goes back to the
// registry with discard flag 0) or a discard (flag 1).
//
// Ownership: the link slot does not own its stream (the sender does); a
// confirm for a stream that is not the slot's frees that stream. Pending
// entries and the transmission record hold the user's stream until
// TxDataCnf; streams of entries whose user left, or that the engine's stop
// finds, are freed here (no TxDataCnf can reach a user that has gone).
//
// PERS task only.
#pragma once

#include <cstdint>

struct ByteStream;

using SndcpLinkDoneFn = void (*)(uint32_t tag, uint32_t status);

struct SndcpLinkTxRequest {
  uint8_t tag;
  uint32_t SAP;
  uint32_t argA;  // the registry's destination (0)
  uint32_t deliveryMode;
  uint32_t argB;  // the registry's key reference: 0, or what the channel grant gave for user data
  ByteStream* stream;
  SndcpLinkDoneFn done;
};

enum SndcpTxCause : uint32_t {
  SNDCP_TX_TOO_LONG = 0,
  SNDCP_TX_ACCESS_FAILED = 1,
  SNDCP_TX_LINK_FAILED = 2,
  SNDCP_TX_LINK_BUSY = 3,
  SNDCP_TX_LINK_REFUSED = 4,
};

enum SndcpUserDataLogCode : uint32_t {
  SNDCP_LOG_LINK_STATE = 4201,     // the link slot in a state the event does not take (event, state)
  SNDCP_LOG_TX_STATE = 4202,       // the transmission record in a state the event does not take (event, state)
  SNDCP_LOG_TX_TAG = 4203,         // a completion with a tag not 0 (event, tag)
  SNDCP_LOG_TX_NO_CONTEXT = 4204,  // a busy link's PDU whose user has no context any more (clId, 0)
  SNDCP_LOG_RX_HEADER = 4205,      // a received user-data PDU without its 2-octet header (octets, 0)
  SNDCP_LOG_RX_NOT_WAITING = 4206, // an RxDataRsp for a stream no record waits with (clId, 0)
};

// Link slot.
void sndcp_LinkTransmit(const SndcpLinkTxRequest& request);
void sndcp_LinkConfirm(ByteStream* stream, uint32_t status);
void sndcp_LinkTxCancel();
bool sndcp_LinkTxBusy();
// The stream the link slot holds (null when none).
ByteStream* sndcp_LinkTxStream();

// User data out.
void sndcp_OnTxDataReqApply(uint8_t clId, ByteStream* stream);
void sndcp_TxStart(uint8_t clId, ByteStream* stream);
void sndcp_TxAbortUser(uint8_t clId);
bool sndcp_TxActive();
bool sndcp_TxBusy();
void sndcp_PendingInsert(uint32_t key, uint8_t clId, ByteStream* stream);
void sndcp_PendingPushFront(uint32_t key, uint8_t clId, ByteStream* stream);
bool sndcp_PendingPop(uint8_t* clId, ByteStream** stream);
void sndcp_PendingPurgeUser(uint8_t clId);
bool sndcp_PendingEmpty();

// User data in. Takes over the datagram.
void sndcp_RxUserData(ByteStream* datagram, uint32_t unconfirmed);
void sndcp_OnRxDataRspApply(uint8_t clId, ByteStream* stream);

// Engine start (empty) and stop (the slot, the receive records with their
// datagrams returned with discard flag 1, the transmission record and the
// pending list with their streams).
void sndcp_UserDataInit();
void sndcp_UserDataStop();
