// The real steps of a sync pass, set once at start (tests that drive their own steps leave it out).
#pragma once

namespace kasro {

// Points the sync service's push, pull and shared-catalogue pull at the service exchanges.
void installSyncSteps();

}  // namespace kasro
