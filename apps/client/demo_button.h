// A button on the built-in scene's canvas, so the terminal's pointer lines have something to
// press: "tap X Y" over it tints it and logs "[Demo] button clicked N".
#pragma once

namespace engine {
class SceneObject;
}

// Adds the canvas's raycaster and the button below the bar (centre 120 pixels below the screen's).
void AddDemoButton(engine::SceneObject& canvas);
