/*
 * Registers a binder that describes two enumerations and two model classes to Lua. Many entries
 * forward straight to a C++ member; lambdas stand in where a script value has to be converted,
 * such as an optional argument, a size or a list of enumerators. Multi-step operations run as
 * tasks on the model's object and report back through an optional script function instead of a
 * return value. Such a function is tested with IsAlive just before it is called, because a task
 * can outlast the Lua environment that passed it.
 */
#include "localization/localization_bindings.h"

#include <optional>
#include <vector>

#include "localization/game_text_model.h"
#include "localization/language.h"
#include "localization/localization_model.h"
#include "platform/engine/log.h"
#include "platform/engine/task.h"
#include "platform/lua/binding.h"

namespace {

using OptArg = std::optional<lua::Variant>;
using OptFn = std::optional<lua::Function>;

// Awaits one of the models' multi-step tasks, then calls the script back while its environment
// lives (a Lua error there is logged; the model goes on).
engine::Task<void> ThenCall(engine::Task<void> task, OptFn done) {
    // The task is a by-value parameter, so the coroutine frame owns it while it is suspended; a
    // reference could dangle once the binding that started it has returned.
    co_await task;
    // Tested after the await, not before, since the environment can close while the task is
    // suspended. A script that passed no function ends here too.
    if (!done || !done->IsAlive()) co_return;
    try {
        // Called without arguments: the script learns that the task has ended, not how it went.
        done->Call();
    } catch (...) {
        engine::Log::Exception(std::current_exception());
    }
}

// Tries the variant's alternatives in turn and keeps the kind of number, so a Lua integer 5 goes
// in as a long long and 5.0 as a double. An alternative not listed here gives the empty argument,
// which the GetText binding drops when it stands at the end.
FormatArg ToFormatArg(const lua::Variant& v) {
    if (const bool* b = std::get_if<bool>(&v)) return FormatArg(*b);
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return FormatArg(static_cast<long long>(*i));
    if (const double* d = std::get_if<double>(&v)) return FormatArg(*d);
    if (const std::string* s = std::get_if<std::string>(&v)) return FormatArg(*s);
    return FormatArg();
}

// The members are listed by hand, so one added to either C++ enumeration reaches the scripts only
// when it is added here as well.
void BindEnums(lua::Binder& b) {
    using L = Language;
    b.Enum<L>("Language")
        .Value("ZH_TW", L::ZH_TW).Value("EN_US", L::EN_US).Value("ES", L::ES).Value("FR", L::FR).Value("DE", L::DE)
        .Value("KO", L::KO).Value("JA", L::JA).Value("PT", L::PT).Value("IT", L::IT);
    using R = RivoMaterialType;
    b.Enum<R>("RivoMaterialType")
        .Value("Default", R::Default).Value("Activity", R::Activity).Value("WindowTitle", R::WindowTitle)
        .Value("ArtText", R::ArtText).Value("StarterBundle", R::StarterBundle).Value("CommonDesc", R::CommonDesc);
}

void BindLocalizationModel(lua::Binder& b) {
    using M = LocalizationModel;
    b.Class<M>("LocalizationModel")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return M::Instance(); })
        .Constant("LANGUAGE_KEY", std::string(M::LANGUAGE_KEY))
        .StaticFunction("CachedLanguage", &M::CachedLanguage)
        .StaticFunction("DefaultLanguage", &M::DefaultLanguage)
        .StaticFunction("FromString", [](std::string_view text) { return M::FromString(text); }).Params({"language"})
        .StaticFunction("GetTitleLogo", &M::GetTitleLogo)
        .Method("Init", [](M& m, OptFn done) { engine::StartTask(&m, ThenCall(m.Init(), std::move(done))); })
        .Params({"done"})
        .Method("TryUpdateLanguage", [](M& m, OptFn done) { engine::StartTask(&m, ThenCall(m.TryUpdateLanguage(), std::move(done))); })
        .Params({"done"})
        .Method("GetCurLanguage", &M::GetCurLanguage)
        .Method("GetCurLanguageInString", &M::GetCurLanguageInString)
        .Method("ChangeLanguageWithString", [](M& m, std::string_view language) { m.ChangeLanguageWithString(language); })
        .Params({"language"})
        .Method("GetLanguageOptions", [](const M& m) {
            // The enumerators go out as plain integers in the order the model offers them; EN_US,
            // for example, arrives as 1.
            std::vector<std::int32_t> out;
            for (Language l : m.GetLanguageOptions()) out.push_back(static_cast<std::int32_t>(l));
            return out;
        })
        .Method("GetLanguageAbbreviation", [](const M& m, std::string_view l) { return m.GetLanguageAbbreviation(l); }).Params({"language"})
        .Method("GetLanguageTextShortName", [](const M& m, std::string_view l) { return m.GetLanguageTextShortName(l); }).Params({"language"})
        .Method("IsLanguageCJK", &M::IsLanguageCJK)
        .Method("GetTextShortName", &M::GetTextShortName)
        .Method("GetENUSFont", &M::GetENUSFont)
        .Method("GetRivoMaterial", [](const M& m, RivoMaterialType type) { return m.GetRivoMaterial(type); }).Params({"type"})
        .Method("GetRivoMaterialAsset", [](const M& m, RivoMaterialType type) { return m.GetRivoMaterialAsset(type); }).Params({"type"})
        .Property("loadedFont", &M::loadedFont)
        .Property("loadedRivoFont", &M::loadedRivoFont)
        .Property("assetLoadCount", [](const M& m) { return static_cast<std::int64_t>(m.assetLoadCount()); })
        .Property("font", &M::font)
        .Property("rivoFont", &M::rivoFont)
        .Property("bolder", &M::bolder)
        .Property("Isloaded", &M::Isloaded)
        .Property("bInitialized", &M::bInitialized)
        .Property("curRealShowLanguage", &M::curRealShowLanguage);
}

void BindGameTextModel(lua::Binder& b) {
    using G = GameTextModel;
    b.Class<G>("GameTextModel")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return G::Instance(); })
        .Method("GetText", [](const G& g, std::string_view key, OptArg a1, OptArg a2, OptArg a3, OptArg a4, OptArg a5,
                              OptArg a6, OptArg a7, OptArg a8) {
            // Format items address arguments by position, so the eight optional parameters are
            // gathered into one positional list before the call.
            std::vector<FormatArg> args;
            // An omitted argument still takes a slot, so the ones after it keep their index: with
            // arg0 nil and arg1 = 5, the item {1} still finds 5.
            for (const OptArg* a : {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8}) args.push_back(*a ? ToFormatArg(**a) : FormatArg());
            while (!args.empty() && args.back().isNone()) args.pop_back();
            return g.GetText(key, std::span<const FormatArg>(args));
        })
        .Params({"key", "arg0", "arg1", "arg2", "arg3", "arg4", "arg5", "arg6", "arg7"})
        .Method("Init", [](G& g, OptFn done) { engine::StartTask(&g, ThenCall(g.Init(), std::move(done))); }).Params({"done"})
        .Method("LoadLocalTextAsync", [](G& g, OptFn done) {
            // Does not go through ThenCall, because the script wants the ok flag and only the
            // load's own callback carries it. The function is captured by value, as the parameter
            // is gone by the time a suspended load finishes.
            engine::StartTask(&g, g.LoadLocalTextAsync([done](bool ok) {
                if (done && done->IsAlive()) done->Call(ok);
            }));
        })
        .Params({"callback"})
        .Method("HasText", [](const G& g, std::string_view key) { return g.HasText(key); }).Params({"key"})
        .Method("LoadText", [](G& g, std::string_view text) { return g.LoadText(text); }).Params({"text"})
        .Method("Clear", &G::Clear)
        .Method("ReloadLocalText", [](G& g, std::optional<lua::Function> fn) {
            // No StartTask here: ReloadLocalText starts the load on the model's object itself.
            g.ReloadLocalText([fn](bool ok) {
                if (fn && fn->IsAlive()) fn->Call(ok);
            });
        })
        .Params({"callback"})
        .Method("GetCdnTextFileKey", &G::GetCdnTextFileKey)
        .Method("LoadCdnText", &G::LoadCdnText)
        .Property("curLoadedLocalTextFileName", [](const G& g) { return g.curLoadedLocalTextFileName(); })
        .Property("Count", [](const G& g) { return static_cast<std::int64_t>(g.Count()); });
}

}  // namespace

void RegisterLocalizationBindings() {
    lua::Bindings::Register("localization", [](lua::Binder& b) {
        // The enumerations are bound ahead of the classes, whose methods take RivoMaterialType.
        BindEnums(b);
        BindLocalizationModel(b);
        BindGameTextModel(b);
    });
}
