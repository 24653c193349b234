/*
 * Plays a file of scripted SDK reports into the SDK managers at chosen frames. StartSdkScript
 * reads the file, has ParseSdkScript turn it into events sorted by frame, and hands them to a
 * SdkScriptFeeder on an object kept across scene loads. The feeder counts frames: calls that the
 * scripts would make run directly on the main thread, while reports from services go through
 * FeedOne on a thread of its own. A separate Lua environment listens to the manager and prints the
 * events it receives. A bad line refuses the whole file before the object is created.
 */
#include "sdk_script.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "boot/startup/script_surface.h"
#include "platform/engine/component.h"
#include "platform/engine/json_parse.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/lua_env.h"
#include "platform/services/service_thread.h"
#include "sdk/managers/facebook_manager.h"
#include "sdk/managers/login_client.h"
#include "sdk/managers/purchase_client.h"
#include "sdk/managers/sdk_manager.h"

namespace {

// The names the parser lets through. Each one needs a branch in FeedOne or in the feeder's Update;
// a name added only here would be accepted and then do nothing.
const std::set<std::string>& KnownEvents() {
    static const std::set<std::string> known = {"products", "purchase", "restore", "login", "deeplink",
                                                 "handlersReady", "facebookLogin", "googleLogin"};
    return known;
}

// Writes a nested value back as JSON text without spaces, so a script line can give "data" as a
// plain object instead of an escaped string.
std::string Compact(const rapidjson::Value& v) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The built-in watcher: every SDK event printed as the scripts receive it.
constexpr const char* kWatcher = R"lua(
local m = Vantio.SDKManager.Instance
local function show(name, fields, after)
    return function(sender, e)
        local parts = {}
        for _, f in ipairs(fields) do parts[#parts + 1] = f .. "=" .. tostring(e[f]) end
        print("[SdkScript] Lua " .. name .. " " .. table.concat(parts, " "))
        if after then after(sender, e) end
    end
end
local purchase = {"PurchaseStatus", "ProductId", "OrderId", "Message", "Data", "Signature"}
m:AddLuaOnPurchased(show("LuaOnPurchased", purchase, function(sender, e)
    if e.PurchaseStatus == 0 then
        print("[SdkScript] Lua Finish(" .. e.ProductId .. ")")
        sender.purchaseClient:Finish(e.ProductId)
    end
end))
m:AddLuaOnRestored(show("LuaOnRestored", purchase))
m:AddLuaOnPurchaseUpdated(show("LuaOnPurchaseUpdated", {"Message"}))
m:AddLuaOnLogin(show("LuaOnLogin", {"Result", "UserId", "Name", "Email", "Picture", "Log"}))
m:AddLuaOnAdReady(show("LuaOnAdReady", {"Ready"}))
m:AddLuaOnAdClose(show("LuaOnAdClose", {"Reward", "Message"}))
m:AddLuaOnAdEarned(show("LuaOnAdEarned", {"currency", "revenue", "network"}))
m:AddLuaOnMessageCountArrived(show("LuaOnMessageCountArrived", {"Count"}))
m:AddLuaOnInstallReferrerReceived(show("LuaOnInstallReferrerReceived", {"Code", "Data"}))
m:AddLuaOnDeepLinkReceived(show("LuaOnDeepLinkReceived", {"deepLinkData"}))
)lua";

// Fields that are absent become empty texts, and an absent status becomes 0. The status is looked
// up among the whole numbers only, so "status":"1" in quotes is stored as a text and also gives 0.
// Status 0 is the value on which the watcher calls Finish.
std::shared_ptr<Vantio::PurchaseEventArgs> PurchaseOf(const SdkScriptEvent& e) {
    auto p = std::make_shared<Vantio::PurchaseEventArgs>();
    p->PurchaseStatus = static_cast<std::int32_t>(e.number.count("status") ? e.number.at("status") : 0);
    auto text = [&](const char* k) { return e.text.count(k) ? e.text.at(k) : std::string(); };
    p->ProductId = text("productId");
    p->Message = text("message");
    p->Data = text("data");
    p->Signature = text("signature");
    return p;
}

// Raises one report as its service would (on the feeder's thread).
void FeedOne(const SdkScriptEvent& e) {
    using namespace Vantio;
    // Looks up with count and at because the event is const, and gives an empty text for a field
    // the line did not set.
    auto text = [&](const char* k) { return e.text.count(k) ? e.text.at(k) : std::string(); };
    if (e.event == "products") {
        auto m = std::make_shared<MessageEventArgs>();
        m->Message = text("message");
        // The bridge is passed as the sender of its own event, as in the branches below.
        IPurchaseClientBridge& store = PurchaseClient::Instance().bridge();
        store.OnUpdated(&store, m);
    } else if (e.event == "purchase" || e.event == "restore") {
        IPurchaseClientBridge& store = PurchaseClient::Instance().bridge();
        (e.event == "purchase" ? store.OnPurchased : store.OnRestored)(&store, PurchaseOf(e));
    } else if (e.event == "login") {
        auto l = std::make_shared<LoginEventArgs>();
        // A login succeeds unless the line says "result":false.
        l->Result = e.flag.count("result") ? e.flag.at("result") : true;
        l->UserId = text("userId");
        l->AccessToken = text("accessToken");
        l->Name = text("name");
        l->Email = text("email");
        l->Picture = text("picture");
        l->Log = text("log");
        // Only the exact text "facebook" goes to FacebookManager. Any other provider, or none, is
        // raised through the login client's bridge.
        if (text("provider") == "facebook") {
            FacebookManager::Instance().OnLogined(&FacebookManager::Instance(), l);
        } else {
            ILoginClientBridge& google = LoginClient::Instance().bridge();
            google.OnLogin(&google, l);
        }
    } else if (e.event == "deeplink") {
        SDKManager::OnDeepLinkReceived(text("data"));
    }
}

// Counts frames and hands the due reports to the feeder thread.
class SdkScriptFeeder : public engine::Behaviour {
public:
    // Expects the events sorted by frame, because Update walks them with a single index and stops
    // at the first one that is not due.
    void Configure(std::vector<SdkScriptEvent> events) { m_events = std::move(events); }

protected:
    void Start() override {
        // The manager and its clients are made here, on the main thread, before any report.
        Vantio::SDKManager::Instance();
        // A watcher that fails is logged and the feeder carries on, so the reports are still
        // raised without the printed lines.
        try {
            // Held in a member because the registered handlers are functions of this environment
            // and are called long after Start returns.
            m_watcher = std::make_unique<lua::LuaEnv>();
            // The watcher does more than print: for a purchase with status 0 it also calls Finish
            // on the purchase client with the product's id.
            m_watcher->DoString(kWatcher, "=sdk-script watcher");
        } catch (const std::exception& ex) {
            engine::Log::Error(std::string("[SdkScript] the Lua watcher did not start: ") + ex.what());
        }
    }
    // The first call is frame 0, as the count goes up at the end. With events at frames 0, 5 and
    // 5, the first call takes one, the next four take none, and the sixth takes both others in
    // file order.
    void Update() override {
        std::vector<SdkScriptEvent> due;
        while (m_next < m_events.size() && m_events[m_next].frame <= m_frame) {
            const SdkScriptEvent& e = m_events[m_next++];
            engine::Log::Info("[SdkScript] frame " + std::to_string(m_frame) + ": " + e.event + " (line " +
                              std::to_string(e.line) + ")");
            // What the scripts do themselves runs here, on the main thread.
            if (e.event == "handlersReady") {
                // Instance returns a pointer, and without a manager the event passes with no
                // effect.
                if (Vantio::SDKManager* m = Vantio::SDKManager::Instance()) m->setHasRegisterHandlers(true);
            } else if (e.event == "facebookLogin") {
                // The request flag counts as true when the line leaves it out.
                Vantio::FacebookManager::Instance().Login(e.flag.count("request") ? e.flag.at("request") : true);
            } else if (e.event == "googleLogin") {
                Vantio::LoginClient::Instance().Login("");
            } else {
                // Service reports wait until the loop is done, while the branches above act at
                // once. Within one frame a "handlersReady" therefore runs before a "login" even if
                // the file lists it after.
                due.push_back(e);
            }
        }
        if (!due.empty()) {
            // The frame's reports are raised on the feeder's thread, and the frame waits for them, so
            // reports of one frame reach the same drain whatever the threads' timing.
            m_thread.Post([due = std::move(due)] {
                for (const SdkScriptEvent& e : due) FeedOne(e);
            });
            // Blocks the main thread until FeedOne has returned for each of them, so a handler on
            // that thread must not wait for the main thread.
            m_thread.WaitIdle();
        }
        ++m_frame;
    }

private:
    std::vector<SdkScriptEvent> m_events;
    // Index of the first event not yet raised; it only moves forward, so an event is raised once.
    std::size_t m_next = 0;
    std::int64_t m_frame = 0;
    std::unique_ptr<lua::LuaEnv> m_watcher;
    // Declared last and so destroyed first, while the watcher and the events still exist.
    services::ServiceThread m_thread{"SdkScript"};
};

}  // namespace

// Reads one JSON object from each line and stops at the first bad one. The events before it have
// then been added already, unsorted, so the caller must drop the list on false. The list is not
// cleared at the start: new events join those it holds, and all are sorted together.
bool ParseSdkScript(std::string_view text, std::vector<SdkScriptEvent>& events, std::string& error) {
    std::istringstream in{std::string(text)};
    std::string line;
    // The count goes up for skipped lines too, so the number in an error matches the line in the
    // file.
    for (int number = 1; std::getline(in, line); ++number) {
        const auto first = line.find_first_not_of(" \t\r");
        // Blank lines, also those that hold just a carriage return, and lines starting with # are
        // skipped.
        if (first == std::string::npos || line[first] == '#') continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        rapidjson::Document doc;
        std::string why;
        if (!engine::ParseJson(doc, line, &why)) return fail(why);
        if (!doc.IsObject()) return fail("not a JSON object");
        SdkScriptEvent e;
        e.line = number;
        // Fields other than "frame" and "event" are sorted by the type of their value, not checked
        // by name. A misspelled field is therefore accepted, and its reader falls back to the
        // default.
        for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            const rapidjson::Value& v = it->value;
            if (name == "frame") {
                // Refuses -1, and also 3.0, which the parser holds as a floating-point number.
                if (!v.IsInt64() || v.GetInt64() < 0) return fail("\"frame\" must be a whole number >= 0");
                e.frame = v.GetInt64();
            } else if (name == "event") {
                if (!v.IsString()) return fail("\"event\" must be a text");
                e.event = v.GetString();
            } else if (v.IsString()) {
                // The length is passed along so that a text with a null character inside is kept
                // whole.
                e.text[name] = std::string(v.GetString(), v.GetStringLength());
            } else if (v.IsBool()) {
                e.flag[name] = v.GetBool();
            } else if (v.IsInt64()) {
                e.number[name] = v.GetInt64();
            } else if (v.IsObject() || v.IsArray()) {
                e.text[name] = Compact(v);
            } else {
                // Reached by null, by fractions such as 1.5 and by whole numbers too large for 64
                // signed bits.
                return fail("\"" + name + "\" has a value of an unusable kind");
            }
        }
        // Asked of the document, because 0 is a valid frame and e.frame alone cannot show whether
        // the line gave one.
        if (!doc.HasMember("frame")) return fail("no \"frame\"");
        if (e.event.empty()) return fail("no \"event\"");
        if (!KnownEvents().count(e.event)) return fail("unknown event \"" + e.event + "\"");
        events.push_back(std::move(e));
    }
    // Reports of one frame keep their file order; frames may come in any order.
    std::stable_sort(events.begin(), events.end(),
                     [](const SdkScriptEvent& a, const SdkScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

// On false a message has gone to stderr and nothing was created or registered. A file with only
// blank lines and comments is accepted: the feeder is still added, with no events to raise.
bool StartSdkScript(const std::filesystem::path& file) {
    // Binary mode leaves line ends as they are; a carriage return before the newline is white
    // space to the parser.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "harbel-client: --sdk-script: cannot read %s\n", file.c_str());
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::vector<SdkScriptEvent> events;
    std::string error;
    if (!ParseSdkScript(content.str(), events, error)) {
        std::fprintf(stderr, "harbel-client: --sdk-script %s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    startup::RegisterScriptBindings();  // the watcher's environment sees what the game's sees
    engine::SceneObject* object = engine::SceneObject::Create("[SdkScript]");
    engine::SceneManager::DontDestroyOnLoad(object);
    // The events are moved into the feeder, which owns them from here on.
    object->AddComponent<SdkScriptFeeder>()->Configure(std::move(events));
    return true;
}
