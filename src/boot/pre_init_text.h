// PreInitText: a text element of the loading screen whose text is the built-in text of `key`
// (PreInitLocalization), set when the component is created. Main thread.
#pragma once

#include <string>

#include "boot/loading_text.h"
#include "platform/engine/component.h"

class PreInitText : public engine::Behaviour {
public:
    LoadingText text;  // `_text`
    std::string key;

protected:
    void Awake() override;
};
