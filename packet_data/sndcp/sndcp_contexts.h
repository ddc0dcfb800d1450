// SNDCP context table: one SndcpContext per activated packet data context,
// in a table of 14 entries that lives in one heap block from the first
// create until a release finds no entry in use (or the module stops).
//
// Invariants: lookups see only entries whose inUse is exactly 1; the two
// counts see any non-zero inUse. Each NSAPI is unique among the entries in
// use. A fifteenth context is fatal: the NSAPI allocation of the context
// procedures never asks for one.
//
// Ownership: the creator hands a complete image in and the table copies it;
// the APN and PCO blocks of the image (sys_Malloc) belong to the entry from
// then on and are freed when the context is destroyed.
//
// PERS task only; no lock.
#pragma once

#include <cstdint>

struct SndcpContext {
  uint8_t clId;     // owning user, 0..2
  uint32_t NSAPI;   // 1..14
  uint32_t NAT;     // 0 IPV4_STATIC, 1 IPV4_DYNAMIC, 15 NO_ADDRESS
  uint32_t IpAddr;  // first dotted octet in the most significant byte
  uint16_t MTU;     // octets
  uint32_t PComp;
  uint32_t DComp;
  uint32_t PDUPM;   // priority of the context's waiting user data
  uint8_t ApnLen;
  uint8_t* Apn;     // heap block owned by the entry, or null
  uint8_t PcoLen;
  uint8_t* Pco;     // heap block owned by the entry, or null
  uint32_t inUse;   // 1 while the entry holds a context
};

constexpr uint32_t SNDCP_CONTEXTS = 14;

// The user primitive telling a user its context came up or went down.
struct SndcpConInd {
  uint8_t snHdl;       // 0
  uint8_t connection;  // 1 up, 0 down
  uint32_t IpAddr;     // 0 when down
  uint16_t MTU;        // 0 when down
};

void sndcp_ContextTableInit();
void sndcp_ContextCreate(uint32_t notify, const SndcpContext& image);
void sndcp_ContextDestroy(uint32_t notify, uint32_t nsapi);
void sndcp_ContextDestroyAndRelease(uint32_t notify, uint32_t nsapi);
void sndcp_ContextDestroyAll(uint32_t notify);
void sndcp_ContextDestroyForUser(uint8_t clId, uint32_t notify);
void sndcp_ContextTableRelease();
void sndcp_ContextTableFree();
uint32_t sndcp_ContextFindByNsapi(uint32_t nsapi, uint8_t* index);
uint32_t sndcp_ContextExists(uint32_t nsapi);
uint32_t sndcp_ContextGet(uint32_t nsapi, SndcpContext** context);
uint32_t sndcp_ContextUserOfNsapi(uint32_t nsapi, uint8_t* clId);
uint32_t sndcp_ContextNsapiOfUser(uint8_t clId, uint32_t* nsapi);
uint32_t sndcp_ContextUserHasOne(uint8_t clId);
uint32_t sndcp_ContextPdupmOfUser(uint8_t clId, uint32_t* pdupm);
uint32_t sndcp_ContextParamsOfUser(uint8_t clId, uint32_t* nsapi, uint16_t* mtu, uint32_t* pcomp, uint32_t* dcomp,
                                   uint32_t* pdupm);
uint32_t sndcp_ContextAnyInUse();
uint32_t sndcp_ContextCount();
uint32_t sndcp_IsSupportedVersion(uint32_t version);

void sndcp_ConIndUp(uint8_t clId, uint32_t ipAddr, uint16_t mtu);
void sndcp_ConIndDown(uint8_t clId);
