/*
 * Turns reports that may arrive on service threads into Lua events raised on the main thread.
 * Initialize connects free handler functions to the clients' events; each handler puts its record
 * into a process-wide queue, and DeliverQueuedEvents empties the queues through DrainQueue and
 * Deliver. Deep links take a route of their own, because they are held back until the scripts
 * declare themselves ready. Records queued while no manager exists stay where they are until the
 * next one delivers them.
 */
#include "sdk/managers/sdk_manager.h"

#include <exception>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "sdk/managers/facebook_manager.h"
#include "sdk/managers/login_client.h"
#include "sdk/managers/purchase_client.h"

namespace Vantio {
namespace {

// The queues live for the whole process, apart from the manager: a service may report before the
// manager exists or while it is being replaced.
struct Queues {
    // Both carry PurchaseEventArgs, but they stay separate because each feeds its own Lua event.
    SdkEventQueue<PurchaseEventArgs> purchase, restore;
    SdkEventQueue<MessageEventArgs> purchaseUpdate;
    SdkEventQueue<LoginEventArgs> login;
    SdkEventQueue<AdReadyEventArgs> adReady;
    SdkEventQueue<AdCloseEventArgs> adClose;
    SdkEventQueue<AdEarnedEventArgs> adEarned;
    SdkEventQueue<HelpMessageEventArgs> helpMessage;
    SdkEventQueue<InstallReferrerEvent> installReferrer;
    SdkEventQueue<AppsFlyerEventArgs> deepLink;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe, so a service thread may be the first caller.
Queues& TheQueues() {
    static Queues queues;
    return queues;
}

engine::Ref<SDKManager>& TheInstance() {
    static engine::Ref<SDKManager> instance;
    return instance;
}

// Hands one record to a Lua event; a Lua error is logged and the drain goes on. Returns how many
// live listeners took it.
template <class T>
int Deliver(SDKManager* self, const LuaEvent<T>& event, const std::shared_ptr<T>& e) {
    try {
        return event.Invoke(self, e);
    } catch (const std::exception& ex) {
        engine::Log::Error(std::string("LuaException: ") + ex.what());
    } catch (...) {
        engine::Log::Error("LuaException: unknown exception");
    }
    // The 1 keeps WarnUnheard quiet: a purchase whose listener threw is already in the log as a
    // LuaException and must not also be reported as unheard.
    return 1;  // a listener was there (it failed)
}

template <class T, class Before, class After>
void DrainQueue(SDKManager* self, SdkEventQueue<T>& queue, const LuaEvent<T>& event, Before before, After after) {
    // One batch buffer per kind, kept between frames (main thread only).
    static std::vector<std::shared_ptr<T>> batch;
    // The queue's lock is released when TakeAll returns, so a listener may enqueue the same kind
    // without deadlock. With three records taken and a fourth added during the second, the loop
    // still runs three times. The batch is static, so a listener must not start another drain of
    // its own kind.
    queue.TakeAll(batch);
    for (const std::shared_ptr<T>& e : batch) {
        before(*e);
        const int taken = Deliver(self, event, e);
        after(*e, taken);
    }
    batch.clear();  // the records go now; the capacity stays
}

// For kinds that need no logging around delivery: both hooks are empty.
template <class T>
void DrainQueue(SDKManager* self, SdkEventQueue<T>& queue, const LuaEvent<T>& event) {
    DrainQueue(self, queue, event, [](const T&) {}, [](const T&, int) {});
}

// Runs after delivery, when the record has already left the queue. If two listeners are still on
// the list but both belong to a closed Lua state, both decline, taken is 0 and the warning is
// written.
void WarnUnheard(const char* what, const PurchaseEventArgs& e, int taken) {
    if (taken == 0)
        engine::Log::Warning(std::string("SDKManager ") + what + " reached no live listener (scripts restarting?): productId=" +
                             e.ProductId + " status=" + std::to_string(e.PurchaseStatus) +
                             "; the store keeps it until finished, a Restore finds it again");
}

// The manager's handlers on the clients' events: free functions, so subscribing again (a manager
// made anew after its object was destroyed) replaces the earlier subscription instead of doubling it.
void PurchasedReport(const void*, const std::shared_ptr<PurchaseEventArgs>& e) { SDKManager::EnqueuePurchase(e); }
void RestoredReport(const void*, const std::shared_ptr<PurchaseEventArgs>& e) { SDKManager::EnqueueRestore(e); }
// Logs on the reporting thread; DeliverQueuedEvents logs the same message again with another
// prefix, so the gap between the two entries shows how long the update waited.
void UpdatedReport(const void*, const std::shared_ptr<MessageEventArgs>& e) {
    engine::Log::Info("SDKManager OnUpdated:" + e->Message);
    SDKManager::EnqueuePurchaseUpdate(e);
}
// Serves both Facebook and Google sign-in, so their results reach LuaOnLogin in the order they
// were queued.
void LoginReport(const void*, const std::shared_ptr<LoginEventArgs>& e) { SDKManager::EnqueueLogin(e); }

// The first time, Remove finds nothing and Add brings the handler to one entry; for a later
// manager Remove takes that entry off before Add puts it back, so each report is still queued
// once.
template <class T>
void SubscribeOnce(ServiceEvent<T>& event, void (*handler)(const void*, const std::shared_ptr<T>&)) {
    const auto listener = ServiceEvent<T>::Listener::Function(handler);
    event.Remove(listener);
    event.Add(listener);
}

}  // namespace

SDKManager* SDKManager::Instance() {
    if (SDKManager* m = TheInstance().Get()) return m;
    // Without an engine no object can be made; records already queued simply stay there.
    if (!engine::Engine::Current()) return nullptr;
    engine::ExecutionOrder::Set<SDKManager>(EXECUTION_ORDER);
    engine::SceneObject* object = engine::SceneObject::Create(OBJECT_NAME);
    engine::SceneManager::DontDestroyOnLoad(object);
    SDKManager* created = object->AddComponent<SDKManager>();
    // Stored before Initialize runs, so that anything in there asking for Instance() gets this
    // manager instead of creating a second one.
    TheInstance() = created;
    created->Initialize();
    return created;
}

bool SDKManager::exists() { return TheInstance().Get() != nullptr; }

void SDKManager::OnDestroy() {
    // The comparison matters when a replacement already exists: the late OnDestroy of the old
    // manager must not clear the reference to the new one.
    if (TheInstance().Get() == this) TheInstance().Reset();
}

void SDKManager::Initialize() {
    // 1. Purchases.
    PurchaseClient& purchases = PurchaseClient::Instance();
    // A plain pointer is enough, since the client lives until the process ends and so outlasts any
    // manager.
    purchaseClient = &purchases;
    SubscribeOnce(purchases.OnPurchased, &PurchasedReport);
    SubscribeOnce(purchases.OnRestored, &RestoredReport);
    SubscribeOnce(purchases.OnUpdated, &UpdatedReport);
    // 2. Facebook.
    FacebookManager& facebook = FacebookManager::Instance();
    facebook.Init();
    SubscribeOnce(facebook.OnLogined, &LoginReport);
    // 3. Google sign-in, into the same login queue.
    SubscribeOnce(LoginClient::Instance().OnLogin, &LoginReport);
    // 4.-6. Ads, customer support and the install referrer report through EnqueueAdReady,
    // EnqueueAdClose, EnqueueAdEarned, EnqueueHelpMessage and EnqueueInstallReferrer.
}

// The link is queued before the manager is asked for, so it is kept even when Instance() returns
// null or creation is posted to a later moment.
void SDKManager::OnDeepLinkReceived(const std::string& deeplinkData) {
    auto e = std::make_shared<AppsFlyerEventArgs>();
    e->deepLinkData = deeplinkData;
    EnqueueDeepLink(std::move(e));
    if (engine::MainThread::IsCurrent()) Instance();
    else engine::MainThread::Post([] { Instance(); });
}

// The Enqueue functions need no manager, and a null record is dropped inside the queue.
void SDKManager::EnqueueLogin(std::shared_ptr<LoginEventArgs> e) { TheQueues().login.Enqueue(std::move(e)); }
void SDKManager::EnqueuePurchase(std::shared_ptr<PurchaseEventArgs> e) { TheQueues().purchase.Enqueue(std::move(e)); }
void SDKManager::EnqueueRestore(std::shared_ptr<PurchaseEventArgs> e) { TheQueues().restore.Enqueue(std::move(e)); }
void SDKManager::EnqueuePurchaseUpdate(std::shared_ptr<MessageEventArgs> e) {
    TheQueues().purchaseUpdate.Enqueue(std::move(e));
}
void SDKManager::EnqueueAdReady(std::shared_ptr<AdReadyEventArgs> e) { TheQueues().adReady.Enqueue(std::move(e)); }
void SDKManager::EnqueueAdClose(std::shared_ptr<AdCloseEventArgs> e) { TheQueues().adClose.Enqueue(std::move(e)); }
void SDKManager::EnqueueAdEarned(std::shared_ptr<AdEarnedEventArgs> e) { TheQueues().adEarned.Enqueue(std::move(e)); }
void SDKManager::EnqueueHelpMessage(std::shared_ptr<HelpMessageEventArgs> e) {
    TheQueues().helpMessage.Enqueue(std::move(e));
}
void SDKManager::EnqueueInstallReferrer(std::shared_ptr<InstallReferrerEvent> e) {
    TheQueues().installReferrer.Enqueue(std::move(e));
}
void SDKManager::EnqueueDeepLink(std::shared_ptr<AppsFlyerEventArgs> e) { TheQueues().deepLink.Enqueue(std::move(e)); }

// Each queue is locked and cleared in turn, not all at once, so a thread still reporting can leave
// a new record behind.
void SDKManager::ClearQueuesForTests() {
    Queues& q = TheQueues();
    q.purchase.Clear();
    q.restore.Clear();
    q.purchaseUpdate.Clear();
    q.login.Clear();
    q.adReady.Clear();
    q.adClose.Clear();
    q.adEarned.Clear();
    q.helpMessage.Clear();
    q.installReferrer.Clear();
    q.deepLink.Clear();
}

// The order also decides what can arrive within the same frame: a login record queued by a
// purchase listener is delivered in this pass, because login drains later, while a purchase record
// queued by a login listener waits for the next one.
void SDKManager::DeliverQueuedEvents() {
    Queues& q = TheQueues();
    DrainQueue(this, q.purchase, LuaOnPurchased, [](const PurchaseEventArgs&) {},
               [](const PurchaseEventArgs& e, int taken) { WarnUnheard("purchase", e, taken); });
    DrainQueue(this, q.restore, LuaOnRestored, [](const PurchaseEventArgs&) {},
               [](const PurchaseEventArgs& e, int taken) { WarnUnheard("restore", e, taken); });
    DrainQueue(this, q.purchaseUpdate, LuaOnPurchaseUpdated,
               [](const MessageEventArgs& e) { engine::Log::Info("SDKManager UpdatePurchaseClient:" + e.Message); },
               [](const MessageEventArgs&, int) {});
    DrainQueue(this, q.login, LuaOnLogin);
    DrainQueue(this, q.adReady, LuaOnAdReady);
    DrainQueue(this, q.adClose, LuaOnAdClose, [](const AdCloseEventArgs&) { engine::Log::Info("SDKManager LuaOnAdClose"); },
               [](const AdCloseEventArgs&, int) {});
    DrainQueue(this, q.adEarned, LuaOnAdEarned,
               [](const AdEarnedEventArgs&) { engine::Log::Info("SDKManager LuaOnAdEarned"); },
               [](const AdEarnedEventArgs&, int) {});
    DrainQueue(this, q.helpMessage, LuaOnMessageCountArrived);
    DrainQueue(this, q.installReferrer, LuaOnInstallReferrerReceived, [](const InstallReferrerEvent&) {},
               [](const InstallReferrerEvent&, int) { engine::Log::Info("InstallReferrer Queue Invoke."); });
    DeliverDeepLinks();
}

// Takes links one at a time instead of as a batch, so the flag is checked again before each: if
// three wait and the first listener call clears it, one is delivered and two stay queued. The flag
// alone opens the gate, so scripts must add their listener before setting it; a link delivered to
// an empty list is gone. With nothing queued the loop is not entered and nothing is logged.
void SDKManager::DeliverDeepLinks() {
    SdkEventQueue<AppsFlyerEventArgs>& queue = TheQueues().deepLink;
    // Only what was queued when the turn began; the rest waits for the next frame.
    for (std::size_t n = queue.Count(); n > 0; --n) {
        if (!hasRegisterHandlers()) {
            if (LuaOnDeepLinkReceived.Count() == 0) engine::Log::Info("AppsFlyer LuaOnDeepLinkReceived == null");
            engine::Log::Info("AppsFlyer UpdateDeepLinkReferrer break");
            return;
        }
        std::shared_ptr<AppsFlyerEventArgs> e = queue.TryDequeue();
        // Count and TryDequeue lock separately, so the queue may have been cleared between them.
        if (!e) return;
        Deliver(this, LuaOnDeepLinkReceived, e);
        engine::Log::Info("AppsFlyer DeepLink:" + e->deepLinkData);
    }
}

}  // namespace Vantio
