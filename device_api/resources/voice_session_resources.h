// The device API's voice session resources: what GET, PUT and DELETE on a
// session, its membership and talker, and "voice/v0/sessions/active" answer.
// Not built yet: each handler and notifier exists with its final name so the
// session records (voice_sessions.h) can register them.
#pragma once

#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource.h"

int api_HandleSessionGet(const CoapMessage* request, CoapMessage* response);
int api_SessionGetNotify(const CoapObserver* observer, CoapMessage* response);
int HandleMembershipReq(const CoapMessage* request, CoapMessage* response);
int api_HandleTalkerGet(const CoapMessage* request, CoapMessage* response);
int api_TalkerGetNotify(const CoapObserver* observer, CoapMessage* response);
int api_HandleActiveSessionsGet(const CoapMessage* request, CoapMessage* response);
int api_ActiveGetNotify(const CoapObserver* observer, CoapMessage* response);
