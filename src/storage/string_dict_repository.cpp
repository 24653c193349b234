/*
 * Returns values by copy, so later map changes never reach the caller.
 */
#include "storage/string_dict_repository.h"

std::string StringDictRepository::Get(std::string_view key) const {
    const std::string* value = m_dataDict.Find(key);
    return value ? *value : std::string();
}
