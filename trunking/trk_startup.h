// Start-up of the trunking module group on the CP task, run at the end of
// the CP task's entry into its alternate state: one ordered list of steps
// (later modules add theirs at their place in it).
//
// CP task only.
#pragma once

void trk_TrunkingStart();
