// harbel-client --sdk-script FILE: platform-service reports fed to the SDK manager at chosen
// frames, so the SDK events can be watched reaching Lua listeners without a phone or a store.
//
// The file is JSON Lines: one object a line; blank lines and lines starting with '#' are skipped.
// Every object has "frame" (the client frame, from 0, at which the report arrives) and "event";
// the other members depend on the event (all optional, defaults in brackets):
//
//   {"frame":10,"event":"products","message":"[{\"id\":\"gems_100\"}]"}        store product text
//   {"frame":20,"event":"purchase","productId":"gems_100","status":0,"message":"","data":"...","signature":"..."}
//   {"frame":20,"event":"restore", ...the same members as purchase...}
//   {"frame":30,"event":"login","provider":"google"|"facebook","result":true,"userId":"...","accessToken":"...",
//    "name":"...","email":"...","picture":"...","log":"..."}
//   {"frame":40,"event":"deeplink","data":{...} or "text"}                     attribution deep link
//   {"frame":50,"event":"handlersReady"}                  what the scripts do when their listeners are in
//                                                         place (hasRegisterHandlers = true): held deep links go
//   {"frame":60,"event":"facebookLogin","request":true}   the scripts' FacebookManager.Login(request): with
//                                                         --loopback-servers it asks harbel-devserver's social
//                                                         login stand-in, else the unavailable service answers
//   {"frame":70,"event":"googleLogin"}                    the scripts' LoginClient.Login (desktop: "Not Support.")
//
// Reports arrive the way the services deliver them: raised on a thread of their own through the
// store's, the sign-in's and Facebook's client events (deep links through
// SDKManager.OnDeepLinkReceived), then drained into the Lua events. The frame that feeds them
// waits until its reports are in, so the reports of one frame always reach the same drain. Beside the
// game's own scripts, a small built-in Lua listener prints every delivered event as
// "[SdkScript] Lua <event> <fields>" (and finishes each successful purchase), so the path can be
// seen even on the built-in scene.
//
// New kinds (ads, attribution, notifications) add a case to the parser and to FeedOne.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct SdkScriptEvent {
    std::int64_t frame = 0;
    std::string event;
    int line = 0;                               // where it stands in the file
    std::map<std::string, std::string> text;    // string members (objects written back as JSON)
    std::map<std::string, std::int64_t> number; // integer members
    std::map<std::string, bool> flag;           // boolean members
};

// False with `error` ("line N: ...") for a line that is no object, lacks "frame" or "event",
// names an unknown event, or has a member of the wrong kind. Events come back in file order.
bool ParseSdkScript(std::string_view text, std::vector<SdkScriptEvent>& events, std::string& error);

// Reads and parses the file and starts feeding it (main thread, engine running). False with a
// message on stderr when the file cannot be used.
bool StartSdkScript(const std::filesystem::path& file);
