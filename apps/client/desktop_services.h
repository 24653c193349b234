// The outside services of a desktop run: with --loopback-servers the social login, help desk,
// attribution and local notifications talk to harbel-devserver's stand-ins on that port (https
// with --https, trusting --ca-file's authorities); otherwise they stay unavailable (every request
// answers its failure at once).
#pragma once

#include <filesystem>

// Installs them for its lifetime: the destructor puts the unavailable services back, so their
// threads end (and their TLS state goes) before the process's exit handlers run.
class DesktopServices {
public:
    DesktopServices() = default;
    void Install(int httpPort, bool https, const std::filesystem::path& caFile);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

private:
    bool m_installed = false;
};
