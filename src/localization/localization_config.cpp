/*
 * Turns a JSON text into the list of per-language settings, answers lookups by language and makes
 * the parser available to the asset package. Parsing is all or nothing: the first bad entry ends
 * it with null, and the config built so far is dropped. The two read helpers put the reason in a
 * string, and FromJson adds the entry's position in front. Parsing only copies the names;
 * Config::Init later chooses the ones in use.
 */
#include "localization/localization_config.h"

#include <rapidjson/document.h>

#include "platform/engine/log.h"
#include "platform/engine/json_parse.h"

namespace {

// An absent member is a success that leaves the output as it was, so the struct's default stands.
// A member of another type fails, and that includes JSON null.
bool ReadString(const rapidjson::Value& object, const char* name, std::string& out, std::string* error) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return true;
    if (!it->value.IsString()) {
        if (error) *error = std::string("\"") + name + "\" is not a text";
        return false;
    }
    // Copies by the stored length, so a text containing an escaped zero character is not cut
    // short.
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

// The required flag decides what absence means: an entry without a language is refused, while a
// material without a type keeps Default.
template <class E>
bool ReadEnum(const rapidjson::Value& object, const char* name, bool required, E& out, bool (*parse)(std::string_view, E&),
              std::string* error) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) {
        if (required && error) *error = std::string("\"") + name + "\" is missing";
        return !required;
    }
    // The number is not checked for being a member, so 99 gives a Language of value 99. IsInt
    // holds only for integers that fit 32 bits; 1.5 or 3000000000 falls through to the error
    // below.
    if (it->value.IsInt()) {
        out = static_cast<E>(it->value.GetInt());
        return true;
    }
    // Texts may also hold a decimal value, so "1" and the number 1 give the same language.
    if (it->value.IsString() && parse(std::string_view(it->value.GetString(), it->value.GetStringLength()), out)) return true;
    if (error) *error = std::string("\"") + name + "\" is not a member name or number";
    return false;
}

}  // namespace

void LocalizationConfig::Config::Init() {
    // Direct names changed after the first call are not picked up again.
    if (m_initialized) return;
    m_initialized = true;
    if (m_font.empty()) m_font = fontAsset;
    if (m_rivoFont.empty()) m_rivoFont = rivoFontAsset;
    // The material field is public, so a name that code has put there beforehand is kept. Where
    // the direct name is empty too, the one in use stays empty.
    for (RivoMaterialConfig& m : rivoMaterials)
        if (m.material.empty()) m.material = m.materialAsset;
}

LocalizationConfig::Config* LocalizationConfig::GetConfig(Language language, bool tryGet) {
    // The result points into m_config, so adding or removing entries can leave it dangling.
    for (Config& c : m_config)
        if (c.language == language) return &c;
    if (!tryGet) engine::Log::Error("no config for language " + ToString(language));
    return nullptr;
}

const LocalizationConfig::Config* LocalizationConfig::GetConfig(Language language, bool tryGet) const {
    // The other overload only reads the list, and its result becomes const again on return.
    return const_cast<LocalizationConfig*>(this)->GetConfig(language, tryGet);
}

std::vector<Language> LocalizationConfig::GetLanguages() const {
    std::vector<Language> out;
    out.reserve(m_config.size());
    for (const Config& c : m_config) out.push_back(c.language);
    return out;
}

std::shared_ptr<LocalizationConfig> LocalizationConfig::FromJson(std::string_view json, std::string* error) {
    rapidjson::Document doc;
    if (!engine::ParseJson(doc, json) || !doc.IsObject()) {
        if (error) *error = "not a JSON object";
        return nullptr;
    }
    auto list = doc.FindMember("m_config");
    if (list == doc.MemberEnd() || !list->value.IsArray()) {
        if (error) *error = "\"m_config\" is not a list";
        return nullptr;
    }
    auto config = std::make_shared<LocalizationConfig>();
    int index = 0;
    // An empty list is accepted and gives a config without languages.
    for (const auto& entry : list->value.GetArray()) {
        std::string why;
        // The index moves on before any check, so the prefix gives the zero-based place: a fault
        // in the second entry is reported as "m_config[1]: " and the reason.
        const std::string where = "m_config[" + std::to_string(index++) + "]: ";
        if (!entry.IsObject()) {
            if (error) *error = where + "not an object";
            return nullptr;
        }
        Config c;
        // The chain stops at the first member that fails, so the reason belongs to that member.
        // Members with other names are ignored.
        bool ok = ReadEnum(entry, "language", true, c.language, &TryParseLanguage, &why) &&
                  ReadString(entry, "abbreviation", c.abbreviation, &why) && ReadString(entry, "fontAsset", c.fontAsset, &why) &&
                  ReadString(entry, "fontAssetReference", c.fontAssetReference, &why) &&
                  ReadString(entry, "rivoFontAsset", c.rivoFontAsset, &why) &&
                  ReadString(entry, "rivoFontAssetReference", c.rivoFontAssetReference, &why) &&
                  ReadString(entry, "textShortName", c.textShortName, &why);
        if (ok) {
            if (auto b = entry.FindMember("bolder"); b != entry.MemberEnd()) {
                // In the other case the comma expression stores the reason and makes ok false in
                // one statement; the materials below use the same form.
                if (b->value.IsBool()) c.bolder = b->value.GetBool();
                else ok = (why = "\"bolder\" is not true or false", false);
            }
        }
        if (ok) {
            if (auto m = entry.FindMember("rivoMaterials"); m != entry.MemberEnd()) {
                if (!m->value.IsArray()) {
                    ok = (why = "\"rivoMaterials\" is not a list", false);
                } else {
                    for (const auto& material : m->value.GetArray()) {
                        RivoMaterialConfig r;
                        if (!material.IsObject()) {
                            // The break leaves only the materials loop, so ok carries the failure
                            // on to the check that returns null.
                            ok = (why = "a material is not an object", false);
                            break;
                        }
                        if (!ReadEnum(material, "type", false, r.type, &TryParseRivoMaterialType, &why) ||
                            !ReadString(material, "materialAsset", r.materialAsset, &why) ||
                            !ReadString(material, "materialAssetReference", r.materialAssetReference, &why)) {
                            ok = false;
                            break;
                        }
                        c.rivoMaterials.push_back(std::move(r));
                    }
                }
            }
        }
        if (!ok) {
            if (error) *error = where + why;
            return nullptr;
        }
        config->m_config.push_back(std::move(c));
    }
    return config;
}

void LocalizationConfig::RegisterDecoder() {
    auto decode = [](const content::DecodeInput& input, std::string* error) -> std::shared_ptr<content::Asset> {
        // A view of the input bytes, not a copy. This suffices because FromJson copies each text
        // it keeps into the config's own strings.
        std::string_view text(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size());
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark from an editor
        return FromJson(text, error);
    };
    // One decoder is registered under three source types, each time for the same resulting asset
    // type.
    for (const char* type : {"data", "text", "LocalizationConfig"})
        content::AssetDecoding::RegisterDecoder(type, std::string(TYPE_NAME), decode);
}
