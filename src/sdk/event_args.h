// The records the service clients hand to the scripts, one per kind of report. Every record is
// created by the client that reports it and reaches the Lua listeners as that same object (shared),
// so a record crosses from the service's thread to the main thread without a copy.
//
// Plain data: written once by the thread that creates it, read afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "sdk/shared_listener_list.h"

namespace Vantio {

// The empty base of every event record.
struct EventArgs {
    virtual ~EventArgs() = default;
};

// A sign-in result, Google and Facebook alike.
struct LoginEventArgs : EventArgs {
    bool Result = false;
    std::string UserId;
    std::string AccessToken;
    std::string Name;
    std::string Email;
    std::string AuthCode;
    std::string Picture;
    std::string RawResult;
    std::string Log;
};

// A purchase finished, or found by a restore query.
struct PurchaseEventArgs : EventArgs {
    std::int32_t PurchaseStatus = 0;
    std::string ProductId;
    std::optional<std::string> OrderId;  // never filled by the store bridges: nil for the scripts
    std::string Message;
    std::string Data;       // the store's purchase record text
    std::string Signature;  // the store's signature of Data
};

// One text; for purchases the product information.
struct MessageEventArgs : EventArgs {
    std::string Message;
};

struct PurchaseInitEventArgs : EventArgs {
    std::string Platform;
    std::int32_t Result = 0;
};

// A rewarded ad loaded (or failed to load).
struct AdReadyEventArgs : EventArgs {
    bool Ready = false;
};

// A rewarded ad closed or failed to show; Reward is the show's progress.
struct AdCloseEventArgs : EventArgs {
    std::int32_t Reward = 0;
    std::string Message;
};

// An ad revenue report.
struct AdEarnedEventArgs : EventArgs {
    std::string currency;
    double revenue = 0;
    std::string network;
    std::string country;
    double ltv = 0;
    std::string data;
};

// Unread customer-support messages.
struct HelpMessageEventArgs : EventArgs {
    std::int32_t Count = 0;
};

// The install referrer's answer.
struct InstallReferrerEvent : EventArgs {
    std::int32_t Code = 0;
    std::string Data;
};

// An attribution deep link (a JSON text).
struct AppsFlyerEventArgs : EventArgs {
    std::string deepLinkData;
};

// How a client reports a record: (sender, record), on whatever thread the report arrives.
template <class T>
using ServiceEvent = SharedListenerList<void(const void* sender, const std::shared_ptr<T>& e)>;

}  // namespace Vantio
