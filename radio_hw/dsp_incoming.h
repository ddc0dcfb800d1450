// DSP incoming messages: replies go to the command sender, unsolicited
// messages (kDspMessages) are checked, decoded into a record of at most 132
// bytes and posted as a deferred call to the task that owns their id. Runs in
// the link's deferred handler: nothing here blocks or does real work.
//
// The entry each id's record is posted to is kept in one table that the
// receiving modules fill (dsp_MessageEntrySet) when they start; until then
// the row is dropped and counted (dsp_UnownedDropCount).
#pragma once

#include <cstdint>

#include "core/msg.h"

// msg: the link's buffer, valid for the call only.
void dsp_OnMessage(const uint8_t* msg, uint32_t len);
void dsp_MessageEntrySet(uint32_t id, DeferredFn entry);
DeferredFn dsp_MessageEntry(uint32_t id);
// Well-formed messages dropped because no entry was installed for their row.
uint32_t dsp_UnownedDropCount();

// Validators and decoders: record receives the decoded bytes (big-endian),
// payload/len are the message's payload; true when well formed.
bool dsp_ValidateRaw(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_ValidateWordArray(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_ValidateCountedWords(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_ValidateCountedBytes(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_DecodeMsg87(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_DecodeMsg88(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_DecodeMsg89(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_DecodeMsg90(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_DecodeMsg91(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_DecodeMsg92(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_DecodeMsg93(uint8_t* record, const uint8_t* payload, uint32_t len);
bool dsp_DecodeMsg94(uint8_t* record, const uint8_t* payload, uint32_t len);

// The DSP fatal report (id 55), 12 bytes: u16 code, 2 unused, u32 info A,
// u32 info B. Its handler posts a copy to the IO_HI task (record: the
// caller's, read during the call only); applied there: code >= 2 stops the
// system with (B, A), codes 0 and 1 log line 880.
constexpr uint32_t DSP_FATAL_REPORT_BYTES = 12;
void dsp_OnFatalReport(const uint8_t* record);
void dsp_FatalReportApply(void* record);
