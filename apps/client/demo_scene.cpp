/*
 * Builds eight turning children in a row under the given root and puts one pulsing, logging
 * behaviour on the root itself. After that the behaviours drive the scene, with no further calls
 * from here.
 */
#include "demo_scene.h"

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/task.h"
#include "platform/engine/time.h"
#include "platform/engine/tween.h"

namespace {

class Spinner : public engine::Behaviour {
public:
    explicit Spinner(float degreesPerSecond) : m_speed(degreesPerSecond) {}

protected:
    void Update() override {
        engine::Node& n = node();
        // Scaling by the frame time keeps the speed in degrees per second at any frame rate: 45
        // degrees per second over a 0.02 s frame is a step of 0.9 degrees.
        const engine::Quaternion step = engine::Quaternion::AngleAxis(m_speed * engine::Time::deltaTime(), {0, 0, 1});
        n.SetLocalRotation(n.localRotation() * step);
    }

private:
    float m_speed;
};

class Pulser : public engine::Behaviour {
protected:
    void Start() override {
        engine::Tweens::DOScale(node(), 1.5f, 0.5f).SetLoops(-1, engine::LoopType::Yoyo).SetEase(engine::Ease::InOutQuad);
        engine::StartTask(this, Heartbeat());
    }

private:
    engine::Task<void> Heartbeat() {
        // The loop has no exit of its own. The wait comes before the log line, so beat 1 appears
        // about a second after the start.
        for (int beat = 1;; ++beat) {
            co_await engine::WaitSeconds(1.0);
            engine::Log::Info("[Demo] heartbeat " + std::to_string(beat) + " at frame " +
                              std::to_string(engine::Time::frameCount()));
        }
    }
};

}  // namespace

void BuildDemoScene(engine::SceneObject& root) {
    for (int i = 0; i < 8; ++i) {
        engine::SceneObject* child = engine::SceneObject::Create("spinner " + std::to_string(i), {.parent = &root.node()});
        child->node().SetLocalPosition({static_cast<float>(i) * 2.0f, 0, 0});
        // Speeds run from 45 degrees per second for the first child to 360 for the eighth.
        child->AddComponent<Spinner>(45.0f * static_cast<float>(i + 1));
    }
    root.AddComponent<Pulser>();
}
