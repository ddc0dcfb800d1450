// Persistent-variable store.
#pragma once

#include <cstdint>

struct NvWaiter;  // caller-owned; its call-back runs when the next commit is durable

void nv_Load();
bool nv_BeginUpdate();
void nv_EndUpdate(NvWaiter* waiter);
// Copies variable index into destination (size must be its size); true when
// loaded and stored, else the default is copied and the result is false.
bool nv_Read(uint16_t index, void* destination, uint16_t size);
// Inside a session: copies size bytes (the variable's size) into variable index.
void nv_Write(uint16_t index, const void* source, uint16_t size);
