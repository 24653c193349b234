// The SDK manager, its clients and their event records as the Lua scripts see them.
// RegisterSdkManagerBindings() adds a binder (named "sdk_managers") that every Lua environment made
// afterwards runs:
//
//   Vantio.SDKManager        Instance; purchaseClient; hasRegisterHandlers (get/set);
//                            AddLuaOnX(fn) / RemoveLuaOnX(fn) for the ten events LuaOnLogin,
//                            LuaOnAdReady, LuaOnAdClose, LuaOnAdEarned, LuaOnMessageCountArrived,
//                            LuaOnPurchased, LuaOnRestored, LuaOnPurchaseUpdated,
//                            LuaOnInstallReferrerReceived, LuaOnDeepLinkReceived: fn(sender, args);
//                            OnDeepLinkReceived(text) (static)
//   Vantio.PurchaseClient    Instance; Init, Purchase, Finish, Restore
//   Vantio.LoginClient       Instance; Login(param), Logout
//   Vantio.FacebookManager   Instance; Init, Login(request), isLogined, Logout
//   Vantio.EventArgs and the records LoginEventArgs, PurchaseEventArgs (OrderId nil),
//   MessageEventArgs, PurchaseInitEventArgs, AdReadyEventArgs, AdCloseEventArgs, AdEarnedEventArgs,
//   HelpMessageEventArgs, InstallReferrerEvent, AppsFlyerEventArgs: their fields, readable and
//   writable, and a constructor without arguments
//
// A listener is removed with the function it was added with; a listener of a closed Lua state is
// never called. Main thread.
#pragma once

void RegisterSdkManagerBindings();
