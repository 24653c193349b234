// VarnAnimationPlayer: a scripted playlist of skeletal animations with pauses between them.
//
// When created it takes the animation state of its skeletonAnimation (preferred) or skeletonGraphic
// (those of its own object when unset); without either nothing happens. Each time it is enabled
// with a state and a non-empty dataList it walks the list: an entry named "delay" appends a pause of
// delayTime to a tween sequence (made at the first such entry, ended with the object); any other
// entry plays at once while there is no sequence, otherwise it is appended to the sequence as a
// call, so it plays after the pauses before it. Set replaces track 0's animation (looping per
// isLoop); Add queues it on track 0 after the current one. Main thread.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace fx {
class AnimationState;
class SkeletonAnimation;
class SkeletonGraphic;
}

enum class VarnAnimPlayFunc { Set = 1, Add = 2 };

struct VarnAnimationPlayerData {
    static constexpr const char* DELAY = "delay";
    std::string animName;
    bool isLoop = false;
    VarnAnimPlayFunc playFunc = VarnAnimPlayFunc::Set;
    float delayTime = 0;
};

class VarnAnimationPlayer : public engine::Behaviour {
public:
    engine::Ref<fx::SkeletonAnimation> skeletonAnimation;
    engine::Ref<fx::SkeletonGraphic> skeletonGraphic;
    std::vector<VarnAnimationPlayerData> dataList;

protected:
    void Awake() override;
    void OnEnable() override;

private:
    fx::AnimationState* State() const;
    void PlayEntry(const VarnAnimationPlayerData& entry) const;
    bool m_hasState = false;
};
