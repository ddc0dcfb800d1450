// What the trunked data channel access needs of the packet data channel
// service (its owner, calls/data_bearer.h, is built beside it): the entries
// with their final names and minimal bodies (marked PLACEHOLDER) that record
// each call in call_DataBearerPendingFake and answer what a test set there.
// The owner's real module replaces this file.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DataChannelGrant;

// The data channel layer's reports.
void pd_DataChannelReached();
// A failed or ended data channel request: source 1 (this machine), its
// code, whether a withdrawal over the air is needed, and whether it was a
// data channel request (else a reconnect).
void pd_DataChannelFailed(uint32_t source, uint32_t code, uint8_t cancelNeeded, uint8_t dataChannelRequest);
// A grant nobody asked for: a new access entry of kind 2.
void pd_DataGrantOffered(const DataChannelGrant* grant);
// Asks client 0 to accept an offered data channel (call-back 6 with a token,
// 1 and the options octet); answer(refused) follows on the PERS task, and is
// refused at once when slot 0 holds no client.
using DataConfirmAnswerFn = void (*)(uint32_t refused);
void pd_DataConfirmOffer(DataConfirmAnswerFn answer, uint8_t options);
// Every client's registration-changed call-back.
void pd_DataRegistrationChanged();
// The trunking client's notification with its flag set.
void pd_DataChannelLost();
// The network's (or the conventional access's) data enable.
bool pd_DataEnabled();

// Test record.
struct DataBearerPendingFake {
  std::vector<std::string> calls;  // "name args" in call order (pd_DataEnabled is not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool enabled;                    // pd_DataEnabled's answer
  DataConfirmAnswerFn answer;      // the last offer's answer call-back
  bool slot0Empty;                 // an offer is refused at once (posted)
};
DataBearerPendingFake* call_DataBearerPendingFake();
void call_DataBearerPendingTestReset();
