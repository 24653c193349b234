// The asset package's provider events, handed to the bundle profiler.
#include "platform/content/addressables.h"
#include "profiling/asset_bundle_profiler.h"

namespace Harbel::Profiling {

void AssetBundleProfiler::Subscribe() {
    // Dropping the earlier listener first keeps a second Init from registering two, which would
    // count each start and completion twice.
    Unsubscribe();
    // The listener holds a bare pointer to this profiler, so it has to be removed before the
    // profiler goes away; the destructor does that.
    m_listenerToken = content::Addressables::AddProviderListener(
        [this](content::ProviderEventKind kind, const content::ResourceLocation& location, bool success, const std::string& error) {
            ProviderLocation l;
            // The id is only borrowed for the duration of the event; a new record makes its own
            // copy.
            l.internalId = location.internalId;
            l.isAssetBundle = location.IsBundle();
            l.bundleSize = location.bundle ? location.bundle->bundleSize : 0;
            switch (kind) {
                case content::ProviderEventKind::Started: OnProviderStarted(l); break;
                case content::ProviderEventKind::Completed: OnProviderCompleted(l, success, error); break;
                case content::ProviderEventKind::Destroyed: OnProviderDestroyed(l); break;
            }
        });
}

void AssetBundleProfiler::Unsubscribe() {
    // Token 0 means not subscribed, so a repeated call does nothing.
    if (m_listenerToken == 0) return;
    content::Addressables::RemoveProviderListener(m_listenerToken);
    m_listenerToken = 0;
}

}  // namespace Harbel::Profiling
