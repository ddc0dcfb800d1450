// Test support only, for the CoAP messages. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only coap_message.cpp defines these; no other firmware file includes this.
#pragma once

using CoapTraceSink = void (*)(const char* line);
// Null (the default) discards trace lines without formatting them.
void coap_SetTraceSink(CoapTraceSink sink);

// The message id counter starts again and the trace sink is cleared.
void coap_MessageTestReset();
// A new start on a fresh heap: the held bytes are forgotten too (their
// blocks went with the earlier heap).
void coap_MessageTestForget();
