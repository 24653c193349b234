/*
 * Turns the JSON text of a data asset into a list of entries that can be looked up by short name
 * in any letter case. The registered decoder passes the bytes to FromJson, which checks the form
 * and gives the entries to Create; Create fills the list and calls BuildMaps once. The maps store
 * positions in the entry vector, so that vector must not change afterwards without building them
 * again. Lookups fold their input with the same ToLowerInvariant as the keys.
 */
#include "assets/res_config.h"

#include <rapidjson/document.h>

#include <utility>

#include "boot/project_config.h"
#include "boot/text_format.h"
#include "platform/engine/log.h"
#include "platform/engine/json_parse.h"

namespace {

// The file name without folders and extension, as assets are named.
std::string NameOfAddress(std::string_view address) {
    // The folders are cut off before the dot is searched, so a dot in a folder name does not
    // count: "Assets/v1.2/HeroView" gives "HeroView", and "Assets/a.b.json" gives "a.b".
    const std::size_t slash = address.find_last_of('/');
    std::string_view file = slash == std::string_view::npos ? address : address.substr(slash + 1);
    const std::size_t dot = file.find_last_of('.');
    return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

}  // namespace

std::shared_ptr<ResConfigList> ResConfigList::Create(std::string name, std::vector<ResConfig> entries) {
    auto list = std::make_shared<ResConfigList>();
    list->m_listName = std::move(name);
    list->m_resConfigList = std::move(entries);
    list->BuildMaps();
    return list;
}

void ResConfigList::BuildMaps() {
    m_resConfigMap.clear();
    m_lowerShortName2ResConfigListIndex.clear();
    for (std::size_t i = 0; i < m_resConfigList.size(); ++i) {
        const ResConfig& c = m_resConfigList[i];
        const std::string key = TextFormat::ToLowerInvariant(c.shortName);
        // emplace leaves an existing key alone, so with "Hero" at 0 and "hero" at 3 both maps keep
        // 0. Entry 3 stays in the vector and can be reached only by position.
        if (!m_resConfigMap.emplace(key, i).second)
            engine::Log::Error(m_listName + " 中的 shortName 重复：" + c.shortName + ", fileKey：" + c.fileKey);
        m_lowerShortName2ResConfigListIndex.emplace(key, static_cast<int>(i));
    }
}

const ResConfig* ResConfigList::GetConfig(std::string_view input) const {
    auto it = m_resConfigMap.find(TextFormat::ToLowerInvariant(input));
    // The pointer leads into this list's own vector, so a caller must keep the list alive while
    // using it.
    if (it != m_resConfigMap.end()) return &m_resConfigList[it->second];
    if (ProjectConfig::IS_TEST_MODE) engine::Log::Error(m_listName + " no config for: " + std::string(input));
    return nullptr;
}

bool ResConfigList::HasConfig(std::string_view name) const {
    return m_resConfigMap.count(TextFormat::ToLowerInvariant(name)) > 0;
}

int ResConfigList::TryGetResConfigListIndexByShortName(std::string_view shortName) const {
    auto it = m_lowerShortName2ResConfigListIndex.find(TextFormat::ToLowerInvariant(shortName));
    return it == m_lowerShortName2ResConfigListIndex.end() ? -1 : it->second;
}

std::shared_ptr<ResConfigList> ResConfigList::FromJson(std::string name, std::string_view json, std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<ResConfigList> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // A UTF-8 byte order mark is not part of the JSON grammar, so it is removed before parsing.
    if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
    rapidjson::Document doc;
    if (!engine::ParseJson(doc, json) || !doc.IsObject()) return fail("not a JSON object");
    auto list = doc.FindMember("resConfigList");
    if (list == doc.MemberEnd() || !list->value.IsArray()) return fail("\"resConfigList\" is not a list");
    std::vector<ResConfig> entries;
    entries.reserve(list->value.Size());
    int index = 0;
    for (const auto& e : list->value.GetArray()) {
        const std::string where = "resConfigList[" + std::to_string(index++) + "]";
        if (!e.IsObject()) return fail(where + " is not an object");
        ResConfig c;
        std::string guid;
        // A missing field leaves its text empty, while a field of another type rejects the whole
        // list. Entries without a short name share the empty key, so the second one is logged as a
        // duplicate.
        for (auto [field, out] : {std::pair<const char*, std::string*>{"shortName", &c.shortName}, {"fileKey", &c.fileKey},
                                  {"assetReference", &guid}}) {
            auto m = e.FindMember(field);
            if (m == e.MemberEnd()) continue;
            if (!m->value.IsString()) return fail(where + "." + field + " is not a text");
            // The explicit length keeps text after an embedded zero character.
            out->assign(m->value.GetString(), m->value.GetStringLength());
        }
        c.assetReference = AssetReference(std::move(guid));
        entries.push_back(std::move(c));
    }
    return Create(std::move(name), std::move(entries));
}

void ResConfigList::RegisterDecoder() {
    auto decode = [](const content::DecodeInput& input, std::string* error) -> std::shared_ptr<content::Asset> {
        return FromJson(NameOfAddress(input.address),
                        std::string_view(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size()), error);
    };
    // One decoder serves all three catalog types, each producing a ResConfigList.
    for (const char* type : {"data", "text", "ResConfigList"})
        content::AssetDecoding::RegisterDecoder(type, std::string(TYPE_NAME), decode);
}
