package com.harbel.vantio;

import android.app.Activity;
import com.harbel.standin.Script;

/** Stand-in of the sign-in entry point: login answers with the scripted player. */
public final class GoogleLoginClient {
    private final IOrvoGoogleSignIn listener;

    public GoogleLoginClient(Activity activity, IOrvoGoogleSignIn listener) {
        this.listener = listener;
    }

    public void login() {
        Script.record("login");
        boolean ok = Script.bool("login", true);
        Answers.onOtherThread(() -> listener.OnSignInCallback(ok, ok ? "g-1001" : "", ok ? "Test Player" : "",
                ok ? "player@example.com" : "", ok ? "" : "sign-in cancelled"));
    }

    public void logout() {
        Script.record("logout");
    }
}
