/*
 * Plays a list of skeleton animations each time the component is enabled. Awake must run first: it
 * settles which skeleton component is used and whether it initialised, and OnEnable does nothing
 * without that. Entries go to the skeleton directly until the first delay, and from there on
 * through a tween sequence.
 */
#include "presentation/varn_animation_player.h"

#include <optional>

#include "platform/engine/scene_object.h"
#include "platform/engine/tween.h"
#include "platform/fx/skeleton.h"

void VarnAnimationPlayer::Awake() {
    // A skeleton assigned beforehand wins; otherwise SkeletonAnimation is preferred over
    // SkeletonGraphic.
    if (!skeletonAnimation && !skeletonGraphic) {
        skeletonAnimation = sceneObject().GetComponent<fx::SkeletonAnimation>();
        if (!skeletonAnimation) skeletonGraphic = sceneObject().GetComponent<fx::SkeletonGraphic>();
    }
    if (skeletonAnimation) m_hasState = skeletonAnimation->Initialize();
    else if (skeletonGraphic) m_hasState = skeletonGraphic->Initialize();
}

fx::AnimationState* VarnAnimationPlayer::State() const {
    // Read through the component each time: a destroyed skeleton leaves no dangling state.
    if (skeletonAnimation) return skeletonAnimation->state();
    if (skeletonGraphic) return skeletonGraphic->state();
    return nullptr;
}

void VarnAnimationPlayer::PlayEntry(const VarnAnimationPlayerData& entry) const {
    fx::AnimationState* state = State();
    if (!state) return;
    // Both calls use track 0, so Add queues behind whatever earlier entries put there.
    if (entry.playFunc == VarnAnimPlayFunc::Add) state->AddAnimation(0, entry.animName, entry.isLoop, 0);
    else state->SetAnimation(0, entry.animName, entry.isLoop);
}

void VarnAnimationPlayer::OnEnable() {
    if (!m_hasState || !State() || dataList.empty()) return;
    std::optional<engine::Sequence> sequence;
    engine::Ref<VarnAnimationPlayer> self(this);
    for (const VarnAnimationPlayerData& entry : dataList) {
        if (entry.animName == VarnAnimationPlayerData::DELAY) {
            // The sequence is made at the first delay only. For A, delay 1.5, B, delay 2, C, A
            // plays at once, B after 1.5 s and C after 3.5 s.
            if (!sequence) sequence = engine::Tweens::MakeSequence();
            sequence->AppendInterval(entry.delayTime);
        } else if (!sequence) {
            PlayEntry(entry);
        } else {
            // The entry is copied because the callback runs after this loop, when dataList may
            // have changed.
            sequence->AppendCallback([self, entry] {
                if (self) self->PlayEntry(entry);
            });
        }
    }
    if (sequence) sequence->SetLink(sceneObject());
}
