// A tap on the call feature entries as they are called (name and words, see
// call_FeaturesNoticeTestSet), for the tests that watch them. It goes in
// through the module's notice hook; null (or the module's test reset) takes
// it off.
#pragma once

#include "calls/call_features_test_hooks.h"

using CallFeaturesTap = CallFeaturesNoticeFn;
inline void call_FeaturesTestTap(CallFeaturesTap tap) { (void)call_FeaturesNoticeTestSet(tap); }
