// A list provider over an array for the list slot tests: item i has the
// text "item i", its icon, its value i and second value 100 + i; a filter
// hides the items not marked ok. Positions are indices. It counts the calls
// it gets and fails the test when one arrives after Destroy.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/msg.h"
#include "ui/lists/list_slots.h"

struct ArrayList {
  struct Item {
    bool ok = true;
    uint8_t icon = 0;
    std::string text;  // empty: "item i"
  };
  std::vector<Item> items;
  uint32_t pos = 0;
  uint32_t current = 0xFFFFFFFF;  // IsCurrent
  uint32_t event_answer = 1;      // HandleEvent
  bool destroyed = false;
  uint32_t calls = 0;  // every operation
  uint32_t nexts = 0;
  uint32_t filter_releases = 0;

  uint32_t Size() const { return static_cast<uint32_t>(items.size()); }
  std::string Text(uint32_t i) const { return items[i].text.empty() ? "item " + std::to_string(i) : items[i].text; }

  static ArrayList* A(void* p) {
    auto* a = static_cast<ArrayList*>(p);
    a->calls++;
    if (a->destroyed) ADD_FAILURE() << "a destroyed provider was called";
    return a;
  }
  static bool IsEmpty(void* p) { return A(p)->items.empty(); }
  static uint32_t GetPos(void* p) { return A(p)->pos; }
  static void SetPos(void* p, uint32_t v) { A(p)->pos = v; }
  static void First(void* p) { A(p)->pos = 0; }
  static void Last(void* p) {
    ArrayList* a = A(p);
    a->pos = a->items.empty() ? 0 : a->Size() - 1;
  }
  static uint32_t Prev(void* p) {
    ArrayList* a = A(p);
    if (a->pos == 0) return 0;
    a->pos--;
    return 1;
  }
  static uint32_t Next(void* p) {
    ArrayList* a = A(p);
    a->nexts++;
    if (a->pos + 1 >= a->Size()) return 0;
    a->pos++;
    return 1;
  }
  static uint32_t GetItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                          uint8_t* is_last, uint32_t* value) {
    ArrayList* a = A(p);
    *len = *icon = *is_first = *is_last = 0;
    *value = 0;
    if (max_len != 0) text[0] = 0;
    if (a->pos >= a->Size()) return 0;
    const std::string t = a->Text(a->pos);
    const int n = snprintf(text, max_len, "%s", t.c_str());
    *len = static_cast<uint8_t>(n >= max_len ? max_len - 1 : n);
    *icon = a->items[a->pos].icon;
    *is_first = a->pos == 0;
    *is_last = a->pos + 1 == a->Size();
    *value = a->pos;
    return 1;
  }
  static bool IsCurrent(void* p) { return A(p)->pos == A(p)->current; }
  static void GetValue(void* p, uint32_t* out) { *out = 100 + A(p)->pos; }
  static void Destroy(void* p) { A(p)->destroyed = true; }
  static uint32_t HandleEvent(TaskMessage*, void** p) { return A(*p)->event_answer; }

  static bool Accept(void* p) {
    ArrayList* a = A(p);
    return a->pos < a->Size() && a->items[a->pos].ok;
  }
  static void Release(void* p) { static_cast<ArrayList*>(p)->filter_releases++; }

  static constexpr ListProviderOps kOps = {nullptr, IsEmpty, GetPos, SetPos, First,     Last,
                                           Prev,    Next,    GetItem, IsCurrent, GetValue, Destroy};
  static constexpr ListProviderOps kEventOps = {HandleEvent, IsEmpty, GetPos, SetPos, First,   Last,
                                                Prev,        Next,    GetItem, IsCurrent, nullptr, Destroy};
  static constexpr ListFilterOps kFilter = {Accept, Release};
};
