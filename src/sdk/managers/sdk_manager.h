// The one object through which the scripts receive the platform services' results.
//
// The service clients report on their own threads; the SDK manager's handlers only put each
// record into the queue of its kind (thread-safe, unbounded, first in first out). Every frame, on
// the main thread, Update hands the queued records to the Lua events in a fixed order: purchase,
// restore, purchase update, login, ad ready, ad close, ad earned, help message, install referrer,
// deep link. Each queue gives up only what it held when its turn began, so a listener that raises
// its own kind again lets the frame end (the new record waits for the next frame). A listener's
// Lua error is logged ("LuaException: ...") and the next record is still delivered.
//
// Deep links wait in their queue until the scripts set hasRegisterHandlers; they are then
// delivered in order. OnDeepLinkReceived may be called on any thread: it only enqueues, and off
// the main thread it leaves the manager's creation to the main thread's next frame.
//
// A purchase or restore that no live Lua listener takes (the scripts are restarting) is logged
// with its product and dropped, as every unlistened record is; the store keeps unfinished
// purchases, so a Restore after the restart finds it again.
//
// Instance() (main thread) makes the scene object "SDKManager", kept across scene loads, and
// initialises the clients: purchases, Facebook, Google sign-in (ads, customer support and the
// install referrer subscribe to their queues through the Enqueue functions).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "sdk/event_args.h"
#include "sdk/managers/sdk_event_queue.h"
#include "sdk/shared_listener_list.h"

namespace Vantio {

class PurchaseClient;
class SDKManager;

// A Lua event: listeners get (the SDK manager, the record) and answer whether they took it (a
// listener of a closed Lua state answers false).
template <class T>
using LuaEvent = SharedListenerList<bool(SDKManager* sender, const std::shared_ptr<T>& e)>;

class SDKManager : public engine::Behaviour {
public:
    static constexpr const char* OBJECT_NAME = "SDKManager";
    static constexpr int EXECUTION_ORDER = -300;  // after the Lua host, before the profiler

    // Main thread: the manager, created and initialised on first access; null without an engine.
    static SDKManager* Instance();
    static bool exists();
    // Any thread: queues a deep link (see above).
    static void OnDeepLinkReceived(const std::string& deeplinkData);

    // Any thread: the queues the clients report into.
    static void EnqueueLogin(std::shared_ptr<LoginEventArgs> e);
    static void EnqueuePurchase(std::shared_ptr<PurchaseEventArgs> e);
    static void EnqueueRestore(std::shared_ptr<PurchaseEventArgs> e);
    static void EnqueuePurchaseUpdate(std::shared_ptr<MessageEventArgs> e);
    static void EnqueueAdReady(std::shared_ptr<AdReadyEventArgs> e);
    static void EnqueueAdClose(std::shared_ptr<AdCloseEventArgs> e);
    static void EnqueueAdEarned(std::shared_ptr<AdEarnedEventArgs> e);
    static void EnqueueHelpMessage(std::shared_ptr<HelpMessageEventArgs> e);
    static void EnqueueInstallReferrer(std::shared_ptr<InstallReferrerEvent> e);
    static void EnqueueDeepLink(std::shared_ptr<AppsFlyerEventArgs> e);

    PurchaseClient* purchaseClient = nullptr;

    bool hasRegisterHandlers() const { return m_hasRegisterHandlers.load(); }
    void setHasRegisterHandlers(bool value) { m_hasRegisterHandlers.store(value); }

    LuaEvent<LoginEventArgs> LuaOnLogin;
    LuaEvent<AdReadyEventArgs> LuaOnAdReady;
    LuaEvent<AdCloseEventArgs> LuaOnAdClose;
    LuaEvent<AdEarnedEventArgs> LuaOnAdEarned;
    LuaEvent<HelpMessageEventArgs> LuaOnMessageCountArrived;
    LuaEvent<PurchaseEventArgs> LuaOnPurchased;
    LuaEvent<PurchaseEventArgs> LuaOnRestored;
    LuaEvent<MessageEventArgs> LuaOnPurchaseUpdated;
    LuaEvent<InstallReferrerEvent> LuaOnInstallReferrerReceived;
    LuaEvent<AppsFlyerEventArgs> LuaOnDeepLinkReceived;

    // The per-frame delivery (Update calls it; tests may call it directly). Main thread.
    void DeliverQueuedEvents();

    // Test-only: empties every queue (the manager itself belongs to the engine).
    static void ClearQueuesForTests();

protected:
    void Update() override { DeliverQueuedEvents(); }
    void OnDestroy() override;

private:
    void Initialize();
    void DeliverDeepLinks();

    std::atomic<bool> m_hasRegisterHandlers{false};
};

}  // namespace Vantio
