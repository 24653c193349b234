// SIGINT and SIGTERM ask the client for its orderly quit (the game's Exit: the scripts hear it,
// the preference store and the BI queue are saved, the summary is printed) instead of killing it.
// The handler only records the signal; the frame loop polls it. A second signal kills at once, in
// case the orderly quit itself hangs.
#pragma once

namespace stopsignals {

void Install();
// The signal that asked for the quit, 0 when none.
int Requested();

}  // namespace stopsignals
