// The list kinds the list service opens: for each kind its constructor, its
// operation table, its filters (besides the search filter; the provider is
// their object) and its activation (what selecting an item does). A kind not
// in the table is refused.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "ui/lists/list_slots.h"

// What a constructor gets of the open request.
struct ListKindOpen {
  uint8_t slot;
  uint16_t parameter;
  uint32_t argument;
  uint8_t wrap;
  uint8_t node, port;
};

struct ListKind {
  uint8_t kind;
  void* (*create)(const ListKindOpen& open);  // null for a kind that binds itself
  bool (*bind)(const ListKindOpen& open);     // the constructor of a kind that binds itself
  const ListProviderOps* ops;
  bool refused_while_busy;  // call_IsCallBusy refuses the open
  bool wrap_off;            // bound with wrap 0
  const ListFilterOps* filters[2];
  uint32_t (*activate)(void* provider, uint8_t node, uint8_t port);  // null: none
  uint32_t (*inform)(void* provider, uint8_t node, uint8_t port);    // null: the activation
  // The kind's own update with the request's value (word 16); null: the
  // information request.
  uint32_t (*update)(void* provider, uint8_t node, uint8_t port, uint16_t value);
};

// The kind's row; null for a kind not built.
const ListKind* ui_ListKindFind(uint32_t kind);
// Builds and binds the provider of the slot's kind from the request: false
// (the slot untouched, the caller releases it) for a kind not in the table,
// one that opens itself (below), one refused while the call services are
// busy, or a failing constructor.
bool ui_ListKindOpen(const ListKindOpen& open, uint32_t kind);
// The own open of a kind whose provider binds itself to the slot (31, 33,
// 39, 41, 42, 60 and 61) from the open request 0x1C50 (requester node +8,
// port +9, kind word +12, option +16 the wrap, argument word +20, value u16
// +24): false (the slot untouched) when the kind refuses (41 while the
// Bluetooth device list cannot be had), when it does not open itself, or
// for a request shorter than its fields.
bool ui_ListKindOpenDirect(uint8_t slot, const TaskMessage* request);
// Adds the search filter and the kind's filters to the slot.
void ui_ListKindAttachFilters(const ListRef* ref);
// The activation of the slot's kind on its current item; 0 for a kind
// without one or a slot gone.
uint32_t ui_ListKindActivate(uint8_t slot, uint8_t node, uint8_t port);
// The information request of the slot's kind on its current item (an
// update); the activation for a kind without one.
uint32_t ui_ListKindInform(uint8_t slot, uint8_t node, uint8_t port);
// The update operation of the slot's kind for an update request (0x1C57:
// requester node +8, port +9, value in word +16, at least 20 bytes, which
// the caller has checked): the kind's own update, else its information
// request; 0 for a slot gone.
uint32_t ui_ListKindUpdate(uint8_t slot, const TaskMessage* request);
