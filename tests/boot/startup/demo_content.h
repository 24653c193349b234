// The demo's packaged content version (demo/v1 of the source tree) built by the content tool, as
// the boot tests boot it with every server unreachable or on loopback.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "content_build.h"

namespace boottest {

// Builds demo/v1 into `out` and returns its catalog; empty (and the test failed) when the build fails.
inline std::filesystem::path BuildDemoV1(const std::filesystem::path& out) {
    const char* source = std::getenv("HARBEL_SOURCE_DIR");
    pack::BuildOptions build;
    build.contentDir = std::filesystem::path(source ? source : ".") / "demo" / "v1";
    build.manifest = build.contentDir / "manifest.json";
    build.outDir = out;
    build.version = "1.0.0";
    build.remoteLoadPath.clear();
    pack::BuildReport report;
    std::string error;
    if (!pack::BuildContent(build, report, error)) {
        ADD_FAILURE() << "content build failed: " << error;
        return {};
    }
    return report.catalogPath;
}

}  // namespace boottest
