// Data link client, the PERS task's side of the CP task's data links: up to
// ten open links, each with its codeplug record (table 0x151), its CP-side
// link handle and an event call-back. Requests become CP messages 0x184E and
// 0x1850-0x1853 (link_messages.h); the CP's answers come back as PERS message
// 0x0C48 and reach the owner of each link.
//
// Kept besides the entries: the current client (the entry whose link was
// created last; 10 = none), the current link (the one that asked for the
// channel; 0 = none) and the session hook pair the session service installs,
// which opens and closes the call session the channel claim waits for.
//
// Client events (onEvent(handle, event)): 0 created, 1 asks for the channel,
// 2 create failed, 3 released, 5 closed, 6 data handed to the link, 7 no link
// for the data, 8 length differs from the frame length, 9 end indication.
// The entry is freed after events 2 and 5.
//
// Ownership: linkc_Send copies the bytes into the message; the caller keeps
// them. The receive call-back given to linkc_Open runs on the CP task.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "calls/datalink/link_messages.h"
#include "core/msg.h"

constexpr uint32_t LINKC_ENTRIES = 10;
constexpr uint32_t LINKC_NONE = 10;  // no handle / no current client
constexpr uint32_t LINKC_NO_LINK = 0;

enum LinkClientEvent : uint32_t {
  LINKC_EV_CREATED = 0,
  LINKC_EV_WANTS_CHANNEL = 1,
  LINKC_EV_INVALID = 2,
  LINKC_EV_RELEASED = 3,
  LINKC_EV_CLOSED = 5,
  LINKC_EV_SENT = 6,
  LINKC_EV_NO_LINK = 7,
  LINKC_EV_LENGTH = 8,
  LINKC_EV_END = 9,
};

// linkc_Request's requests.
enum : uint32_t {
  LINKC_REQ_CLAIM = 1,  // 0x1851 with the current client's link
  LINKC_REQ_DROP = 5,   // the current link is cleared
};

enum : uint32_t {
  LINKC_LOG_UNKNOWN_RECORD = 8860,  // a send or close for a record no entry holds (record, 0)
  LINKC_LOG_NO_CLIENT = 8861,       // a claim or control without a current client (request, 0)
  LINKC_LOG_BAD_HANDLE = 8862,      // 0x0C48 created/failed with a handle no entry holds (code, handle)
  LINKC_LOG_UNKNOWN_LINK = 8863,    // 0x0C48 for a link no entry holds (code, link)
  LINKC_LOG_BUSY = 8864,            // a channel request while another link is current (link, current)
  LINKC_LOG_BAD_CODE = 8865,        // 0x0C48 with an unknown code (code, link)
  LINKC_LOG_BAD_REQUEST = 8866,     // linkc_Request with another value (value, 0)
  LINKC_LOG_SHORT = 8867,           // a 0x0C48 shorter than its layout (size, 0)
};

using LinkClientEventFn = void (*)(uint32_t handle, uint32_t event);

// The session hooks: open asks for the call session, close gives it back.
struct LinkSessionHooks {
  void (*open)();
  void (*close)();
};

// -> the handle, or LINKC_NONE when all ten entries are taken.
uint32_t linkc_Open(uint16_t record, LinkReceiveFn on_receive, LinkClientEventFn on_event);
void linkc_Send(uint16_t record, const uint8_t* bytes, uint32_t length);
void linkc_Close(uint16_t record);
void linkc_Request(uint32_t request);
// The commands ')' (ask for or give back the channel) and '+' (key).
void linkc_Control(uint32_t command, uint32_t value);
void linkc_SetHooks(const LinkSessionHooks* hooks);
// PERS message 0x0C48.
void linkc_OnEvent(TaskMessage* m);

// Lookups over the taken entries (LINKC_NONE / LINKC_NO_LINK / null when
// none).
uint32_t linkc_HandleByLink(uint32_t link);
uint32_t linkc_HandleByRecord(uint16_t record);
uint32_t linkc_LinkByHandle(uint32_t handle);
LinkClientEventFn linkc_OnEventByHandle(uint32_t handle);
uint16_t linkc_RecordByHandle(uint32_t handle);  // 0xFFFF when none

// The client's post of its CP messages, as it reaches it: at start-up the
// own (linkc_CpPostOwn: a copy into the CP task's ring; the message stays
// the caller's); a test that plays the CP task puts its own here (null: the
// own again); the one in place before is returned.
using LinkCpPostFn = void (*)(const TaskMessage* m);
LinkCpPostFn linkc_CpPostOwn();
LinkCpPostFn linkc_CpPostTestSet(LinkCpPostFn post);
// Test support: the current client and link, and a reset of every entry and
// of the current client and link (the hooks stay).
uint32_t linkc_CurrentClient();
uint32_t linkc_CurrentLink();
void linkc_TestReset();
