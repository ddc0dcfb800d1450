// The posts other tasks make into the accessory services, read from the
// services' own state once the CP task has run them: "pd_AccConnRequestPost
// <kind>" per connection request, "pd_AccRestartCommandPost" per restart
// command, "pd_AccKeepaliveRxPost <word>" per keep-alive word (the kind and
// word are the last taken).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packet_data/accessory/acc_attach.h"
#include "packet_data/accessory/acc_connection.h"
#include "platform/testkit/machine.h"

namespace acc_posts {

struct Mark {
  uint32_t requests;
  uint32_t restarts;
  uint32_t keepalives;
};

inline Mark Now() {
  const AccConnView c = pd_AccConnView();
  return {c.requestsTaken, c.restartsTaken, pd_AccAttachView().keepalivesTaken};
}

// What was taken since the mark (the CP task runs first).
inline std::vector<std::string> Since(const Mark& m) {
  tk::RunFor(20);
  const Mark now = Now();
  std::vector<std::string> out;
  for (uint32_t i = m.requests; i < now.requests; ++i)
    out.push_back("pd_AccConnRequestPost " + std::to_string(pd_AccConnView().lastRequest));
  for (uint32_t i = m.restarts; i < now.restarts; ++i) out.push_back("pd_AccRestartCommandPost");
  for (uint32_t i = m.keepalives; i < now.keepalives; ++i)
    out.push_back("pd_AccKeepaliveRxPost " + std::to_string(pd_AccAttachView().lastKeepalive));
  return out;
}

}  // namespace acc_posts
