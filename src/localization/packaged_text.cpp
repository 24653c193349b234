/*
 * Loads a text table as a packaged asset, hands back a copy of its text and logs when there is
 * none.
 */
#include "localization/packaged_text.h"

#include <memory>

#include "localization/game_text_model.h"
#include "platform/content/addressables.h"
#include "platform/engine/log.h"

engine::Task<std::optional<std::string>> LoadPackagedTextTable(std::string tag, std::string tableName) {
    const std::string address = GameTextModel::TEXT_ADDRESS_PREFIX + tableName + ".json";
    auto handle = content::Addressables::LoadAssetAsync<content::TextAsset>(address);
    // Declared after the handle, so its destructor runs first; by then the text has been copied
    // into the task's result.
    struct Release {
        content::Handle<std::shared_ptr<content::TextAsset>>* h;
        ~Release() {
            if (h->IsValid()) h->Release();
        }
    } release{&handle};
    co_await handle;
    if (std::shared_ptr<content::TextAsset> asset = handle.Result()) co_return asset->text();
    const content::ErrorPtr error = handle.OperationException();
    engine::Log::Error(tag + " cannot load " + address + (error ? ": " + error->ToString() : std::string()));
    co_return std::nullopt;
}
