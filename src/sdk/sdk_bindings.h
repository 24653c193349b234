// The platform SDK layer's base classes as the Lua scripts see them. RegisterSdkBindings() adds a
// binder (named "sdk") that every Lua environment made afterwards runs:
//
//   Vantio.PlatformInterface  Instance (the installed platform's object: its answers are the
//                             platform's); every device, identity, clipboard, disk, notification,
//                             vibration, link and review operation; RequestATTPermission(fn(status))
//   Harbel.Channels           the distribution-channel codes (enumeration)
//   Vantio.FirebaseManager    Instance; SetUserId, SetUserProperty, LogLevelUpEvent,
//                             LogAdEarnedEvent, LogEvent, CrashlyticsLog, CrashlyticsSetKeyValue,
//                             RecordException
//
// Main thread.
#pragma once

void RegisterSdkBindings();
