// Scripts' handles on the events of UI components (a button's click, a slider's or a scroll
// view's value change): AddListener(fn), RemoveListener(fn) (by the Lua function itself),
// RemoveAllListeners(), Invoke(...), listenerCount. Main thread.
#pragma once

#include <string>

#include "platform/engine/object.h"
#include "platform/lua/binding.h"
#include "platform/lua/function.h"
#include "platform/lua/value.h"
#include "platform/ui/ui_event.h"

namespace ui {

// A script's handle on one event of a live control; it reads as empty once the control is gone.
template <class Owner, class... A>
struct EventHandle {
    engine::Ref<Owner> owner;
    UIEvent<A...> Owner::*member = nullptr;
    UIEvent<A...>* Get() const {
        Owner* o = owner.Get();
        return o ? &(o->*member) : nullptr;
    }
};

inline ListenerKey KeyOf(const lua::Function& f) { return ListenerKey{f.Identity(), f.EnvSerial()}; }

template <class Owner, class... A>
void BindEvent(lua::Binder& b, const std::string& name) {
    using H = EventHandle<Owner, A...>;
    b.Class<H>(name)
        .ValueType()
        .Method("AddListener", [](const H& h, lua::Function f) {
            UIEvent<A...>* e = h.Get();
            if (!e || f.IsNil()) return;
            e->AddListener([f](A... args) { f.Call(args...); }, KeyOf(f));
        })
        .Method("RemoveListener", [](const H& h, lua::Function f) {
            UIEvent<A...>* e = h.Get();
            return e && !f.IsNil() && e->RemoveListener(KeyOf(f));
        })
        .Method("RemoveAllListeners", [](const H& h) {
            if (UIEvent<A...>* e = h.Get()) e->RemoveAllListeners();
        })
        .Method("Invoke", [](const H& h, A... args) {
            if (UIEvent<A...>* e = h.Get()) e->Invoke(args...);
        })
        .Property("listenerCount", [](const H& h) {
            const UIEvent<A...>* e = h.Get();
            return e ? e->listenerCount() : 0;
        });
}

template <class Owner, class... A>
EventHandle<Owner, A...> HandleOf(Owner& owner, UIEvent<A...> Owner::*member) {
    return EventHandle<Owner, A...>{engine::Ref<Owner>(&owner), member};
}

}  // namespace ui
