/*
 * Builds two separate trees: eight spinning children under the root it is given, and a canvas of
 * its own with a progress bar and a button. The behaviours then drive them each frame: rotation
 * follows elapsed time, the bar follows the frame number, and the pulse and heartbeat run from a
 * tween and a task begun in Start.
 */
#include "demo_scene.h"

#include <string>

#include "demo_button.h"
#include "platform/engine/component.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/task.h"
#include "platform/engine/time.h"
#include "platform/engine/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"

namespace {

class Spinner : public engine::Behaviour {
public:
    explicit Spinner(float degreesPerSecond) : m_speed(degreesPerSecond) {}

protected:
    void Update() override {
        engine::Node& n = node();
        // Scaled by the frame's duration, so the speed does not depend on the frame rate: 45
        // degrees per second over a 0.02 s frame is 0.9 degrees.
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
        // Has no end condition; the task suspends at the wait, so the loop does not block the
        // frame.
        for (int beat = 1;; ++beat) {
            co_await engine::WaitSeconds(1.0);
            engine::Log::Info("[Demo] heartbeat " + std::to_string(beat) + " at frame " +
                              std::to_string(engine::Time::frameCount()));
        }
    }
};

// A bar that fills by an eighth every ten frames: the UI changes now and then, not every frame.
class SteppedBar : public engine::Behaviour {
public:
    explicit SteppedBar(ui::Image& bar) : m_bar(&bar) {}

protected:
    void Update() override {
        // Integer steps, left to right: frame 47 gives 47 / 10 = 4, 4 % 9 = 4, and a fill of 4 / 8
        // = 0.5. The modulus is 9, not 8, so that both ends appear: frames 80 to 89 show a full
        // bar, and frame 90 starts again at empty.
        if (m_bar) m_bar->SetFillAmount(static_cast<float>(engine::Time::frameCount() / 10 % 9) / 8.0f);
    }

private:
    engine::Ref<ui::Image> m_bar;
};

// Its own root: the pulsing demo root must not scale the screen's overlay.
void BuildDemoUi() {
    engine::SceneObject* canvas = engine::SceneObject::Create("Canvas", {.rect = true});
    canvas->AddComponent<ui::Canvas>();
    engine::SceneObject* frame = engine::SceneObject::Create("Bar frame", {.parent = &canvas->node(), .rect = true});
    // Larger than the fill by 8 in each direction, which leaves a rim of 4 on every side of the
    // centred bar.
    frame->rectNode()->sizeDelta = {808, 48};
    frame->AddComponent<ui::Image>()->SetColor({0.1f, 0.1f, 0.15f, 1});
    engine::SceneObject* fill = engine::SceneObject::Create("Bar", {.parent = &frame->node(), .rect = true});
    fill->rectNode()->sizeDelta = {800, 40};
    auto* bar = fill->AddComponent<ui::Image>();
    bar->SetColor({0.3f, 0.8f, 0.4f, 1});
    bar->SetType(ui::ImageType::Filled);
    bar->SetFillMethod(ui::FillMethod::Horizontal);
    bar->SetFillAmount(0);
    fill->AddComponent<SteppedBar>(*bar);
    AddDemoButton(*canvas);
}

}  // namespace

void BuildDemoScene(engine::SceneObject& root) {
    for (int i = 0; i < 8; ++i) {
        engine::SceneObject* child = engine::SceneObject::Create("spinner " + std::to_string(i), {.parent = &root.node()});
        child->node().SetLocalPosition({static_cast<float>(i) * 2.0f, 0, 0});
        // Speeds run from 45 to 360 degrees per second, so neighbours turn visibly differently.
        child->AddComponent<Spinner>(45.0f * static_cast<float>(i + 1));
    }
    root.AddComponent<Pulser>();
    BuildDemoUi();
}
