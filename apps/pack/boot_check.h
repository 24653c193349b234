// harbel-pack --check: what the client's boot needs from a content version that it lacks.
//
// The boot loads the game data lists ("Assets/DataConfig/<list>.asset"), the localization
// configuration, the three code packs, runs the entry module "Main" and reads its global
// functions. A version without one of these packs cleanly and then stops every client at the
// loading screen; this check says so at build time.
#pragma once

#include <string>
#include <vector>

#include "content_build.h"

namespace pack {

struct BootCheck {
    std::vector<std::string> missing;  // what stops the boot
    std::vector<std::string> notes;    // optional pieces the boot skips with a warning
};

BootCheck CheckBootNeeds(const BuildReport& report);

}  // namespace pack
