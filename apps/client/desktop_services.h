// The outside services of a desktop run: with --loopback-servers (plain http) the social login,
// help desk, attribution and local notifications talk to harbel-devserver's stand-ins on that
// port; otherwise they stay unavailable (every request answers its failure at once).
#pragma once

void InstallDesktopServices(int httpPort);
