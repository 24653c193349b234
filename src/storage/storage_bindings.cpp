#include "storage/storage_bindings.h"

#include <map>

#include "platform/lua/binding.h"
#include "storage/path_helper.h"
#include "storage/persistent_dict.h"
#include "storage/player_prefs.h"

namespace {

template <class D>
void BindDictionary(lua::ClassBuilder<D>& c) {
    c.template Base<BasePersistentDict>().StaticFunction("Create", [](const std::string& fileName) { return D::Create(fileName); });
}

void BindStorage(lua::Binder& b) {
    using Base = BasePersistentDict;
    b.Class<Base>("BasePersistentDict")
        .Property("formatVersion", [](const Base& d) { return d.formatVersion(); })
        .Property("fileName", [](const Base& d) { return d.fileName(); })
        .Method("HasKey", [](const Base& d, std::string_view key) { return d.HasKey(key); })
        .Method("Get", [](const Base& d, std::string_view key) { return d.Get(key); })
        .Method("Set", [](Base& d, std::string_view key, std::string_view value) { d.Set(key, value); })
        .Method("Remove", [](Base& d, std::string_view key) { d.Remove(key); })
        .Method("Clear", &Base::Clear)
        .Method("IsEmpty", &Base::IsEmpty)
        .Method("GetDataDict", [](Base& d) {
            std::map<std::string, std::string> copy;
            for (const auto& [key, value] : d.GetDataDict()) copy.emplace(key, value);
            return copy;
        })
        .Method("ToJson", &Base::ToJson)
        .Method("FromJson", [](Base& d, std::string_view json) { return d.FromJson(json); })
        .Method("GetFileSize", &Base::GetFileSize)
        .Method("ResetFile", &Base::ResetFile)
        .Method("Serialize", [](Base& d) { return d.Serialize(); })
        .Method("Deserialize", [](Base& d) { return d.Deserialize(); });

    auto plain = b.Class<UnencryptedPersistentDict>("UnencryptedPersistentDict");
    BindDictionary(plain);
    plain.Constant("DATA_FORMAT_VERSION", UnencryptedPersistentDict::DATA_FORMAT_VERSION);
    auto enciphered = b.Class<EncryptedPersistentDict>("EncryptedPersistentDict");
    BindDictionary(enciphered);
    enciphered.Constant("DATA_FORMAT_VERSION", EncryptedPersistentDict::DATA_FORMAT_VERSION)
        .Method("IsCracked", &EncryptedPersistentDict::IsCracked)
        .Property("hashLength", &EncryptedPersistentDict::hashLength);

    b.Class<PathHelper>("PathHelper")
        .StaticFunction("GetWritablePath", &PathHelper::GetWritablePath)
        .StaticFunction("GetCdnPath", &PathHelper::GetCdnPath)
        .StaticFunction("GetExtension", [](std::string_view input) { return PathHelper::GetExtension(input); });
    b.Class<FileHelper>("FileHelper").StaticFunction("RemoveFile", [](const std::string& path) { return FileHelper::RemoveFile(path); });

    using Prefs = Vantio::PlayerPrefsT;
    b.Class<Prefs>("Vantio.PlayerPrefsT")
        .StaticFunction("SetInt", [](std::string_view key, int value) { Prefs::SetInt(key, value); })
        .StaticFunction("GetInt", [](std::string_view key, std::optional<int> def) { return Prefs::GetInt(key, def.value_or(0)); })
        .StaticFunction("SetString", [](std::string_view key, std::string_view value) { Prefs::SetString(key, value); })
        .StaticFunction("GetString", [](std::string_view key, std::optional<std::string> def) {
            return Prefs::GetString(key, def.value_or(std::string()));
        })
        .StaticFunction("SetFloat", [](std::string_view key, float value) { Prefs::SetFloat(key, value); })
        .StaticFunction("GetFloat", [](std::string_view key, std::optional<float> def) { return Prefs::GetFloat(key, def.value_or(0.0f)); })
        .StaticFunction("DeleteAll", &Prefs::DeleteAll)
        .StaticFunction("DeleteKey", [](std::string_view key) { Prefs::DeleteKey(key); })
        .StaticFunction("HasKey", [](std::string_view key) { return Prefs::HasKey(key); })
        .StaticFunction("Save", &Prefs::Save);
}

}  // namespace

void RegisterStorageBindings() { lua::Bindings::Register("storage", &BindStorage); }
