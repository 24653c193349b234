// SceneObject::Find by name and by path: active objects only, roots first in scene order, the
// kept-objects scene searched last, paths from anywhere or from a root.
#include <gtest/gtest.h>

#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "support/engine_fixture.h"

namespace {

using engine::SceneObject;

class SceneFindTest : public testsupport::EngineTest {
protected:
    SceneObject* Make(const char* name, SceneObject* parent = nullptr) {
        return SceneObject::Create(name, {.parent = parent ? &parent->node() : nullptr});
    }
};

TEST_F(SceneFindTest, FindsByNameAndPathAmongActiveObjects) {
    SceneObject* canvas = Make("Canvas");
    SceneObject* panel = Make("Panel", canvas);
    SceneObject* button = Make("Button", panel);
    SceneObject* hidden = Make("Hidden", panel);
    hidden->SetActive(false);
    SceneObject* other = Make("Other");
    SceneObject* otherButton = Make("Button", Make("Panel", other));

    struct Case {
        const char* path;
        SceneObject* expected;
    };
    const Case cases[] = {
        {"Button", button},           // first in depth-first order
        {"Panel/Button", button},
        {"/Canvas/Panel/Button", button},
        {"/Panel/Button", nullptr},   // not a root
        {"Other/Panel/Button", otherButton},
        {"Hidden", nullptr},          // inactive
        {"Panel/Hidden", nullptr},
        {"Canvas", canvas},
        {"Nothing", nullptr},
        {"", nullptr},
        {"/", nullptr},
        {"Canvas//Panel", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(SceneObject::Find(c.path), c.expected) << "\"" << c.path << "\"";

    canvas->SetActive(false);  // the first "Panel/Button" is gone: the next one answers
    EXPECT_EQ(SceneObject::Find("Panel/Button"), otherButton);
    engine::DestroyImmediate(other);
    EXPECT_EQ(SceneObject::Find("Button"), nullptr);
}

TEST_F(SceneFindTest, KeptObjectsAreSearchedAfterTheLoadedScenes) {
    SceneObject* kept = Make("Manager");
    engine::SceneManager::DontDestroyOnLoad(kept);
    EXPECT_EQ(SceneObject::Find("Manager"), kept);
    SceneObject* local = Make("Manager");
    EXPECT_EQ(SceneObject::Find("Manager"), local);
    EXPECT_EQ(SceneObject::Find("/Manager"), local);
}

}  // namespace
