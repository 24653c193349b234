/*
 * Describes the script surface once and renders both texts from that one catalog, so the
 * annotation file and the listing cannot disagree.
 */
#include "binding_listing.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "boot/startup/script_surface.h"

int RunBindingListing(bool list, const std::filesystem::path& annotations) {
    const lua::BindingCatalog catalog = startup::DescribeScriptSurface();
    if (!annotations.empty()) {
        std::ofstream out(annotations, std::ios::binary | std::ios::trunc);
        out << lua::FormatAnnotations(catalog);
        // Closed before the test so that an error in the final flush counts too.
        out.close();
        if (!out) {
            std::fprintf(stderr, "harbel-client: cannot write %s\n", annotations.c_str());
            return 2;
        }
    }
    if (list) {
        const std::string text = lua::FormatListing(catalog);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}
