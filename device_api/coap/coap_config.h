// The CoAP engine's options: every tunable number of the engine, each with
// its unit, range and reason. The engine's sources check with static_assert
// that the numbers fit the records they bound.
#pragma once

#include <cstdint>

// ---- Peer-held memory --------------------------------------------------------------

// Bytes (counted as each block's size plus the tracking heap's per-block cost,
// SYS_HEAP_BLOCK_COST) that the engine may hold: requests, responses,
// interactions, observers with their copies of the registering request's
// options, notifications and remembered answers. Peers decide how much of
// this is used: without a bound, observers registered from many source ports,
// each keeping a datagram's worth of options, pass the tracking heap's arena
// and stop the radio. 96 KiB leaves the heap (646,144 bytes, up to 256 KiB of
// them in quarantine) room for the rest of the firmware and still holds the
// engine's own limits with small requests (100 open GETs, 100 observers of one
// resource). Range: above COAP_NOTIFY_RESERVE; bigger only with a bigger heap.
constexpr uint32_t COAP_HELD_BYTES_MAX = 96 * 1024;

// Bytes of the largest notification the engine makes: its interaction, the
// message with its 64-byte buffer, an owned 1024-byte payload and three
// options (Observe, Content-Format, Block2), each block with its cost. New
// interactions and observers are admitted only while this much stays free
// below COAP_HELD_BYTES_MAX, so a notification of an admitted observer can
// still be made; a notification that would pass the maximum is not started
// (the next change or refresh serves it). coap_observe.cpp checks that this
// covers the records of the build.
constexpr uint32_t COAP_NOTIFY_RESERVE = 1800;

static_assert(COAP_NOTIFY_RESERVE < COAP_HELD_BYTES_MAX / 8, "the reserve must leave room for peers");

// ---- Remembered answers ------------------------------------------------------------

// Confirmable requests answered and non-confirmable requests served are
// remembered per endpoint, interface and message id so that a retry that
// arrives after the answered interaction is gone gets the same answer again
// (confirmable) or is dropped (non-confirmable) instead of being served twice.
// Entries; when the table is full the oldest entry is dropped (and counted).
// 64 covers two full windows of a peer's 30 open requests.
constexpr uint32_t COAP_ANSWERED_MAX = 64;
// How long a confirmable request's answer is remembered: EXCHANGE_LIFETIME of
// the standard's defaults, in milliseconds.
constexpr uint32_t COAP_EXCHANGE_LIFETIME_MS = 247'000;
// How long a non-confirmable request is remembered: NON_LIFETIME, ms.
constexpr uint32_t COAP_NON_LIFETIME_MS = 145'000;
