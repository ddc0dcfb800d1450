// Services of the call and message services the serial command protocol
// uses that are not built yet: stand-ins with their final names.
#pragma once

#include <cstdint>

// Stops the data service's pending transmit timer and clears the second
// received-record buffer's fill count (cp_DataQueueLow).
void msg_DataTimerStop();
// Clears the first received-record buffer's fill count (cp_DataQueueHigh).
void msg_DataQueueRelease();
// The length of a received record laid out as a frame: true with the value
// of the two hex digits after a leading 's'; false with 0 for any other
// record or digits that don't parse. The record holds at least 3 characters.
bool msg_DataRecordLength(const char* record, uint32_t* out);
// True when the data service is ready to send.
bool msg_DataReady();
// Selects zone and channel; nonzero on success.
uint32_t call_SelectChannel(uint32_t zone, uint32_t channel, uint32_t a, uint32_t b, uint32_t c);
// Hands a record to the data packet transmit path; nonzero when accepted.
uint32_t msg_DataSend(uint32_t kind, uint32_t type, uint32_t length, const void* data);
