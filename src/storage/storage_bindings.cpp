/*
 * Exposes the dictionaries, path and file helpers and the preference store to Lua.
 * RegisterStorageBindings hands BindStorage to the binding registry under the name "storage";
 * BindStorage then describes each class on the binder it is given. Both dictionary kinds go
 * through one template, and the enciphered kind adds its two extra members to the builder that
 * template returns. Most entries are small lambdas that forward to the C++ method, and the
 * script's optional arguments get their defaults there.
 */
#include "storage/storage_bindings.h"

#include <map>

#include "platform/lua/binding.h"
#include "storage/path_helper.h"
#include "storage/persistent_dict.h"
#include "storage/player_prefs.h"

namespace {

// Each kind gets the members of both under its own name, so an error names the class the script
// holds.
template <class D>
lua::ClassBuilder<D>& BindDictionary(lua::ClassBuilder<D>& c) {
    // Create returns a unique_ptr, so ownership of the new dictionary passes to the binding layer.
    // D::DATA_FORMAT_VERSION resolves to each class's own constant: 1 for the plain kind, 2 for
    // the enciphered one.
    return c.StaticFunction("Create", [](const std::string& fileName) { return D::Create(fileName); })
        .Params({"fileName"})
        .Constant("DATA_FORMAT_VERSION", D::DATA_FORMAT_VERSION)
        .Property("formatVersion", [](const D& d) { return d.formatVersion(); })
        .Property("fileName", [](const D& d) { return d.fileName(); })
        .Method("HasKey", [](const D& d, std::string_view key) { return d.HasKey(key); })
        .Params({"key"})
        .Method("Get", [](const D& d, std::string_view key) { return d.Get(key); })
        .Params({"key"})
        .Method("Set", [](D& d, std::string_view key, std::string_view value) { d.Set(key, value); })
        .Params({"key", "value"})
        .Method("Remove", [](D& d, std::string_view key) { d.Remove(key); })
        .Params({"key"})
        .Method("Clear", [](D& d) { d.Clear(); })
        .Method("IsEmpty", [](const D& d) { return d.IsEmpty(); })
        .Method("GetDataDict", [](D& d) {
            // Scripts receive a copy, so editing it changes neither the dictionary nor its file;
            // they must use Set for that. std::map sorts by key, so insertion order is lost here,
            // whereas ToJson keeps it: entries added as "b", "a" come back as "a", "b".
            std::map<std::string, std::string> copy;
            for (const auto& [key, value] : d.GetDataDict()) copy.emplace(key, value);
            return copy;
        })
        .Method("ToJson", [](const D& d) { return d.ToJson(); })
        .Method("FromJson", [](D& d, std::string_view json) { return d.FromJson(json); })
        .Params({"strJson"})
        .Method("GetFileSize", [](D& d) { return d.GetFileSize(); })
        .Method("ResetFile", [](D& d) { d.ResetFile(); })
        .Method("Serialize", [](D& d) { return d.Serialize(); })
        .Method("Deserialize", [](D& d) { return d.Deserialize(); });
}

void BindStorage(lua::Binder& b) {
    // Held in a named variable because BindDictionary takes a non-const reference, which cannot
    // bind to a temporary.
    auto plain = b.Class<UnencryptedPersistentDict>("UnencryptedPersistentDict");
    BindDictionary(plain);
    auto enciphered = b.Class<EncryptedPersistentDict>("EncryptedPersistentDict");
    BindDictionary(enciphered)
        .Method("IsCracked", &EncryptedPersistentDict::IsCracked)
        .Property("hashLength", &EncryptedPersistentDict::hashLength);

    b.Class<PathHelper>("PathHelper")
        .StaticFunction("GetWritablePath", &PathHelper::GetWritablePath)
        .StaticFunction("GetCdnPath", &PathHelper::GetCdnPath)
        .StaticFunction("GetExtension", [](std::string_view input) { return PathHelper::GetExtension(input); })
        .Params({"input"});
    // The lambda picks the std::string overload, since the bare name RemoveFile would be
    // ambiguous.
    b.Class<FileHelper>("FileHelper").StaticFunction("RemoveFile", [](const std::string& path) { return FileHelper::RemoveFile(path); }).Params({"fullPath"});

    using Prefs = Vantio::PlayerPrefsT;
    // Default arguments are not part of a C++ function's type, so each getter takes an optional
    // and fills in the default itself: 0, the empty string or 0.0f.
    b.Class<Prefs>("Vantio.PlayerPrefsT")
        .StaticFunction("SetInt", [](std::string_view key, int value) { Prefs::SetInt(key, value); })
        .Params({"key", "value"})
        .StaticFunction("GetInt", [](std::string_view key, std::optional<int> def) { return Prefs::GetInt(key, def.value_or(0)); })
        .Params({"key", "defaultValue"})
        .StaticFunction("SetString", [](std::string_view key, std::string_view value) { Prefs::SetString(key, value); })
        .Params({"key", "value"})
        .StaticFunction("GetString", [](std::string_view key, std::optional<std::string> def) {
            // The temporary string lives until the call returns, and the result is a string of its
            // own, so no view outlives its text.
            return Prefs::GetString(key, def.value_or(std::string()));
        })
        .Params({"key", "defaultValue"})
        .StaticFunction("SetFloat", [](std::string_view key, float value) { Prefs::SetFloat(key, value); })
        .Params({"key", "value"})
        .StaticFunction("GetFloat", [](std::string_view key, std::optional<float> def) { return Prefs::GetFloat(key, def.value_or(0.0f)); })
        .Params({"key", "defaultValue"})
        .StaticFunction("DeleteAll", &Prefs::DeleteAll)
        .StaticFunction("DeleteKey", [](std::string_view key) { Prefs::DeleteKey(key); })
        .Params({"key"})
        .StaticFunction("HasKey", [](std::string_view key) { return Prefs::HasKey(key); })
        .Params({"key"})
        .StaticFunction("Save", &Prefs::Save);
}

}  // namespace

// Only registers the function; no class is described until BindStorage is called with a binder.
void RegisterStorageBindings() { lua::Bindings::Register("storage", &BindStorage); }
