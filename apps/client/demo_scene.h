// The tiny built-in scene the client runs when it is given no content: a few spinning, pulsing
// objects driven by behaviours, tweens and a task, enough to exercise every step of the frame.
#pragma once

namespace engine {
class SceneObject;
}

void BuildDemoScene(engine::SceneObject& root);
