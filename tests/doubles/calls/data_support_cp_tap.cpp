#include "tests/doubles/calls/data_support_cp_tap.h"

namespace {

DataSupportCpTap g_tap;

void Post(const TaskMessage* m) {
  if (g_tap != nullptr) g_tap(m);
  msg_DataSupportCpPostOwn()(m);
}

}  // namespace

void msg_DataSupportCpTap(DataSupportCpTap tap) {
  g_tap = tap;
  (void)msg_DataSupportCpPostTestSet(tap != nullptr ? Post : nullptr);
}
