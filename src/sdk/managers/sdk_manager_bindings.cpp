/*
 * Exposes the event records, the service clients and the manager to Lua, and keeps the scripts'
 * listeners in step with the life of their Lua state. Each Lua function is wrapped as a listener
 * keyed by the function itself, placed on the manager's event list and noted in a process-wide
 * registry. When a listener is added, the registry is first swept for functions whose state has
 * closed. Requests go out through the client classes, while results come back through the
 * manager's events.
 */
#include "sdk/managers/sdk_manager_bindings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lua/callback_converter.h"
#include "platform/lua/binding.h"
#include "sdk/managers/facebook_manager.h"
#include "sdk/managers/login_client.h"
#include "sdk/managers/purchase_client.h"
#include "sdk/managers/sdk_manager.h"

namespace {

using namespace Vantio;

// A Lua function as a listener of a Lua event: its identity is the function (so Remove finds it),
// and it declines records once its state has closed.
template <class T>
typename LuaEvent<T>::Listener LuaListener(const lua::Function& fn) {
    // Every call builds a new wrapper, so only the key can match an Add with its later Remove.
    // Liveness is tested at delivery because the state may close long after the listener was
    // added. What the script function returns is ignored: once called, it counts as having taken
    // the record. An exception from Call passes through to the manager's Deliver, which logs it.
    return LuaEvent<T>::Listener::WithKey(lua::CallbackKeyOf(fn), [fn](SDKManager* sender, const std::shared_ptr<T>& e) {
        if (!fn.IsAlive()) return false;
        fn.Call(sender, e);
        return true;
    });
}

// The Lua listeners the scripts added, so that those of a closed Lua state (the scripts restarted
// and added their listeners again) are taken off their lists instead of piling up. Main thread.
struct LuaRegistration {
    // Held here so that PruneClosedListeners can ask whether its state is still open.
    lua::Function fn;
    std::function<void()> remove;  // takes the listener off its list (when the manager still exists)
};
// One list for all ten events, shared by successive Lua states; that is how a new state's first
// Add can find what the old one left behind.
std::vector<LuaRegistration>& LuaRegistrations() {
    static std::vector<LuaRegistration> registrations;
    return registrations;
}
void PruneClosedListeners() {
    // The predicate does the removal as a side effect, which works because it is applied once to
    // each entry. The remove callback must touch only the event's list, never this vector, which
    // is being compacted at the time.
    std::erase_if(LuaRegistrations(), [](const LuaRegistration& r) {
        if (r.fn.IsAlive()) return false;
        r.remove();
        return true;
    });
}

// AddLuaOnX / RemoveLuaOnX for the event `member`.
template <class T>
void BindLuaEvent(lua::ClassBuilder<SDKManager>& c, const std::string& name, LuaEvent<T> SDKManager::*member) {
    // The event type comes from the member pointer, and the name is only prefixed: "LuaOnLogin"
    // gives AddLuaOnLogin and RemoveLuaOnLogin. Pruning comes first, so if a closed state left
    // four listeners, the restarted scripts' first Add takes those four off before putting its own
    // on. Until then the old ones stay listed and decline each record.
    c.Method("Add" + name, [member](SDKManager& m, const lua::Function& fn) {
         PruneClosedListeners();
         (m.*member).Add(LuaListener<T>(fn));
         // The registry can outlive the manager, so the callback holds a Ref and not the raw
         // address. When the manager is gone its event lists went with it, and there is nothing to
         // take off.
         engine::Ref<SDKManager> manager(&m);
         LuaRegistrations().push_back({fn, [manager, member, fn] {
                                           if (SDKManager* alive = manager.Get()) (alive->*member).Remove(LuaListener<T>(fn));
                                       }});
     }).Params({"listener"});
    c.Method("Remove" + name, [member](SDKManager& m, const lua::Function& fn) {
         auto& all = LuaRegistrations();
         const CallbackKey key = lua::CallbackKeyOf(fn);
         for (auto it = all.begin(); it != all.end(); ++it) {
             if (lua::CallbackKeyOf(it->fn) == key) {
                 all.erase(it);
                 break;
             }
         }
         // Goes to the event's list whether or not the registry held an entry, and hands the
         // list's answer back to the script.
         return (m.*member).Remove(LuaListener<T>(fn));
     }).Params({"listener"});
}

// The strings are the names scripts use, so a C++ member can be renamed without breaking them as
// long as its string stays, while changing a string breaks every script that reads that field.
void BindRecords(lua::Binder& b) {
    b.Class<EventArgs>("Vantio.EventArgs").Constructor<>();
    b.Class<LoginEventArgs>("Vantio.LoginEventArgs")
        .Base<EventArgs>()
        .Constructor<>()
        .Field("Result", &LoginEventArgs::Result)
        .Field("UserId", &LoginEventArgs::UserId)
        .Field("AccessToken", &LoginEventArgs::AccessToken)
        .Field("Name", &LoginEventArgs::Name)
        .Field("Email", &LoginEventArgs::Email)
        .Field("AuthCode", &LoginEventArgs::AuthCode)
        .Field("Picture", &LoginEventArgs::Picture)
        .Field("RawResult", &LoginEventArgs::RawResult)
        .Field("Log", &LoginEventArgs::Log);
    b.Class<PurchaseEventArgs>("Vantio.PurchaseEventArgs")
        .Base<EventArgs>()
        .Constructor<>()
        .Field("PurchaseStatus", &PurchaseEventArgs::PurchaseStatus)
        .Field("ProductId", &PurchaseEventArgs::ProductId)
        .Field("OrderId", &PurchaseEventArgs::OrderId)
        .Field("Message", &PurchaseEventArgs::Message)
        .Field("Data", &PurchaseEventArgs::Data)
        .Field("Signature", &PurchaseEventArgs::Signature);
    b.Class<MessageEventArgs>("Vantio.MessageEventArgs")
        .Base<EventArgs>()
        .Constructor<>()
        .Field("Message", &MessageEventArgs::Message);
    b.Class<PurchaseInitEventArgs>("Vantio.PurchaseInitEventArgs")
        .Base<EventArgs>()
        .Constructor<>()
        .Field("Platform", &PurchaseInitEventArgs::Platform)
        .Field("Result", &PurchaseInitEventArgs::Result);
    b.Class<AdReadyEventArgs>("Vantio.AdReadyEventArgs")
        .Base<EventArgs>()
        .Constructor<>()
        .Field("Ready", &AdReadyEventArgs::Ready);
    b.Class<AdCloseEventArgs>("Vantio.AdCloseEventArgs")
        .Base<EventArgs>()
        .Constructor<>()
        .Field("Reward", &AdCloseEventArgs::Reward)
        .Field("Message", &AdCloseEventArgs::Message);
    b.Class<AdEarnedEventArgs>("Vantio.AdEarnedEventArgs")
        .Base<EventArgs>()
        .Constructor<>()
        .Field("currency", &AdEarnedEventArgs::currency)
        .Field("revenue", &AdEarnedEventArgs::revenue)
        .Field("network", &AdEarnedEventArgs::network)
        .Field("country", &AdEarnedEventArgs::country)
        .Field("ltv", &AdEarnedEventArgs::ltv)
        .Field("data", &AdEarnedEventArgs::data);
    b.Class<HelpMessageEventArgs>("Vantio.HelpMessageEventArgs")
        .Base<EventArgs>()
        .Constructor<>()
        .Field("Count", &HelpMessageEventArgs::Count);
    b.Class<InstallReferrerEvent>("Vantio.InstallReferrerEvent")
        .Base<EventArgs>()
        .Constructor<>()
        .Field("Code", &InstallReferrerEvent::Code)
        .Field("Data", &InstallReferrerEvent::Data);
    b.Class<AppsFlyerEventArgs>("Vantio.AppsFlyerEventArgs")
        .Base<EventArgs>()
        .Constructor<>()
        .Field("deepLinkData", &AppsFlyerEventArgs::deepLinkData);
}

// The clients' own events are not bound; scripts hear results through SDKManager. The lambdas
// spell out their reference return type because a deduced one would drop the reference and try to
// copy the singleton.
void BindClients(lua::Binder& b) {
    b.Class<PurchaseClient>("Vantio.PurchaseClient")
        .StaticProperty("Instance", []() -> PurchaseClient& { return PurchaseClient::Instance(); })
        .Method("Init", &PurchaseClient::Init).Params({"initParameters"})
        .Method("Purchase", &PurchaseClient::Purchase).Params({"productId", "userId"})
        .Method("Finish", &PurchaseClient::Finish).Params({"finishParaters"})
        .Method("Restore", &PurchaseClient::Restore);
    b.Class<LoginClient>("Vantio.LoginClient")
        .StaticProperty("Instance", []() -> LoginClient& { return LoginClient::Instance(); })
        .Method("Login", &LoginClient::Login).Params({"param"})
        .Method("Logout", &LoginClient::Logout);
    b.Class<FacebookManager>("Vantio.FacebookManager")
        .StaticProperty("Instance", []() -> FacebookManager& { return FacebookManager::Instance(); })
        .Method("Init", &FacebookManager::Init)
        .Method("Login", &FacebookManager::Login).Params({"request"})
        .Method("isLogined", &FacebookManager::isLogined)
        .Method("Logout", &FacebookManager::Logout);
}

void BindSdkManager(lua::Binder& b) {
    // No constructor is bound, so scripts obtain the manager through Instance, and reading that
    // property creates and initialises it if needed. purchaseClient has only a getter;
    // hasRegisterHandlers also has a setter, which releases waiting deep links at the next
    // delivery.
    auto c = b.Class<SDKManager>("Vantio.SDKManager");
    c.Base<engine::Behaviour>()
        .StaticProperty("Instance", &SDKManager::Instance)
        .StaticFunction("OnDeepLinkReceived", &SDKManager::OnDeepLinkReceived).Params({"deeplinkData"})
        .Property("purchaseClient", [](const SDKManager& m) { return m.purchaseClient; })
        .Property("hasRegisterHandlers", &SDKManager::hasRegisterHandlers, &SDKManager::setHasRegisterHandlers);
    BindLuaEvent(c, "LuaOnLogin", &SDKManager::LuaOnLogin);
    BindLuaEvent(c, "LuaOnAdReady", &SDKManager::LuaOnAdReady);
    BindLuaEvent(c, "LuaOnAdClose", &SDKManager::LuaOnAdClose);
    BindLuaEvent(c, "LuaOnAdEarned", &SDKManager::LuaOnAdEarned);
    BindLuaEvent(c, "LuaOnMessageCountArrived", &SDKManager::LuaOnMessageCountArrived);
    // Name and member are paired by hand. LuaOnPurchased and LuaOnRestored have the same type, so
    // swapping them would still compile and send restores to purchase listeners.
    BindLuaEvent(c, "LuaOnPurchased", &SDKManager::LuaOnPurchased);
    BindLuaEvent(c, "LuaOnRestored", &SDKManager::LuaOnRestored);
    BindLuaEvent(c, "LuaOnPurchaseUpdated", &SDKManager::LuaOnPurchaseUpdated);
    BindLuaEvent(c, "LuaOnInstallReferrerReceived", &SDKManager::LuaOnInstallReferrerReceived);
    BindLuaEvent(c, "LuaOnDeepLinkReceived", &SDKManager::LuaOnDeepLinkReceived);
}

}  // namespace

void RegisterSdkManagerBindings() {
    // Only stores the binder under its name; no client or manager is created until a script reads
    // an Instance property.
    lua::Bindings::Register("sdk_managers", [](lua::Binder& b) {
        BindRecords(b);
        BindClients(b);
        BindSdkManager(b);
    });
}
