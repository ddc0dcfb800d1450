// Frame protection of key management messages (MAC trailer) and the key
// rules of received and sent messages. Stand-in until the frame protection
// layer is built (its builder owns it): only frames without a MAC pass (the
// length field of an outgoing one is filled), a frame with a MAC ends its
// run with 1, and every key rule allows the message without a key.
#pragma once

#include <cstdint>

// The MAC type (0x00, 0x08 or 0x0C) of a message the radio builds; makes the
// transmit stream the MAC service's subject.
uint8_t kmm_FrameProtectSetup(uint8_t message_id);
// Sets up the verification of the received message; false refuses it.
bool kmm_FrameParseTrailer();
using KmmFrameCompletion = void (*)(uint8_t result);
// Runs the prepared protection or verification; completion is called once
// with 0 valid or protected, 1 not performed, 2 no key, 4 mismatch.
void kmm_FrameRun(KmmFrameCompletion completion);
// Forgets the completion and returns the layer to idle.
void kmm_FrameReset();
// The key rule of a received message (key: the handle it came with, 0 none).
bool kmm_AcceptReceiveKey(uint8_t message_id, uint32_t key);
// The key an outgoing message is sent with (*key 0: none); false: no usable key.
bool kmm_SelectSendKey(uint8_t message_id, uint32_t* key);
// Test support: the MAC type kmm_FrameProtectSetup gives from now on.
void kmm_FrameProtectTestSetMacType(uint8_t mac_type);
