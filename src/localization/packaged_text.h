// Loading a packaged text table ("Assets/Text/GameText/" + name + ".json") as text.
#pragma once

#include <optional>
#include <string>

#include "platform/engine/task.h"

// The table's text, or none: "<tag> cannot load <address>[: reason]" is logged. The asset is
// released before the task ends (a stopped task included).
engine::Task<std::optional<std::string>> LoadPackagedTextTable(std::string tag, std::string tableName);
