/*
 * Forwards each call to the engine's one shared store and keeps no state of its own, so a value
 * set here is seen by whatever else uses that store, and key names must not collide with theirs.
 */
#include "storage/player_prefs.h"

#include "platform/engine/preference_store.h"

namespace Vantio {
namespace {
engine::PreferenceStore& Store() { return engine::PreferenceStore::Shared(); }
}  // namespace

void PlayerPrefsT::SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
int PlayerPrefsT::GetInt(std::string_view key, int defaultValue) { return Store().GetInt(key, defaultValue); }
void PlayerPrefsT::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
std::string PlayerPrefsT::GetString(std::string_view key, std::string_view defaultValue) {
    return Store().GetString(key, defaultValue);
}
void PlayerPrefsT::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
float PlayerPrefsT::GetFloat(std::string_view key, float defaultValue) { return Store().GetFloat(key, defaultValue); }
// Reaches beyond this class's callers: the enciphered dictionaries keep their last saved file
// length in the engine's preference store too.
void PlayerPrefsT::DeleteAll() { Store().DeleteAll(); }
void PlayerPrefsT::DeleteKey(std::string_view key) { Store().DeleteKey(key); }
bool PlayerPrefsT::HasKey(std::string_view key) { return Store().HasKey(key); }
void PlayerPrefsT::Save() { Store().Save(); }

}  // namespace Vantio
