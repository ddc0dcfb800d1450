#include "tests/doubles/calls/data_bearer_tap.h"

namespace {

DataBearerTestTapFn g_tap;

std::string Num(uint32_t v) { return std::to_string(v); }

// -1 when the report runs; else the test holds it and this is its answer.
int Tapped(const std::string& call, DataConfirmAnswerFn answer = nullptr) {
  return g_tap != nullptr ? g_tap(call, answer) : -1;
}

const DataBearerReports& Own() { return *pd_DataBearerReportsOwn(); }

bool Enabled() {
  const int held = Tapped("pd_DataEnabled");
  return held >= 0 ? held != 0 : Own().enabled();
}

void Reached() {
  if (Tapped("pd_DataChannelReached") < 0) Own().reached();
}

void Failed(uint32_t source, uint32_t code, uint8_t cancelNeeded, uint8_t dataChannelRequest) {
  if (Tapped("pd_DataChannelFailed " + Num(source) + " " + Num(code) + " " + Num(cancelNeeded) + " " +
             Num(dataChannelRequest)) < 0)
    Own().failed(source, code, cancelNeeded, dataChannelRequest);
}

void GrantOffered(const DataChannelGrant* grant) {
  if (Tapped("pd_DataGrantOffered " + Num(grant->options)) < 0) Own().grantOffered(grant);
}

void ConfirmOffer(DataConfirmAnswerFn answer, uint8_t options) {
  if (Tapped("pd_DataConfirmOffer " + Num(options), answer) < 0) Own().confirmOffer(answer, options);
}

void RegistrationChanged() {
  if (Tapped("pd_DataRegistrationChanged") < 0) Own().registrationChanged();
}

void ChannelLost() {
  if (Tapped("pd_DataChannelLost") < 0) Own().channelLost();
}

constexpr DataBearerReports kTapped = {Enabled,    Reached, Failed, GrantOffered, ConfirmOffer, RegistrationChanged,
                                       ChannelLost};

}  // namespace

void pd_DataBearerTestTap(DataBearerTestTapFn tap) {
  g_tap = tap;
  (void)pd_DataBearerReportsTestSet(tap != nullptr ? &kTapped : nullptr);
}
