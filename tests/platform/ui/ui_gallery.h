// Small UI scenes for the goldens: each builds a root canvas (returned) with its content.
#pragma once

#include <memory>

#include "platform/engine/math.h"
#include "platform/engine/scene_object.h"

namespace content {
class Sprite;
}

namespace uitest {

// A rect-node object below `parent` (null: a root).
engine::SceneObject* Rect(const char* name, engine::SceneObject* parent, engine::Vector2 size, engine::Vector2 position = {},
                          engine::Vector2 pivot = {0.5f, 0.5f});
// A 16 x 16 sprite: a 4-pixel dark frame, a light inside, a dot in the middle; borders 4 all round.
std::shared_ptr<const content::Sprite> FramedSprite();

engine::SceneObject* BuildImageTypes();
// A phone screen laid out for 360 x 640 scaled to the device's screen (match width).
engine::SceneObject* BuildScaledScreen();
// A background over the whole screen and a panel over the device's safe area.
engine::SceneObject* BuildSafeArea();
// A 32 x 32 white disc on transparent pixels.
std::shared_ptr<const content::Sprite> DiscSprite();
// 96 x 96: a disc mask holding stripes and a hidden rectangle mask inside it (left), and two
// nested RectMask2Ds clipping one image (right).
engine::SceneObject* BuildNestedMasks();

}  // namespace uitest
