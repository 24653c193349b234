package com.harbel.vantio;

import android.app.Activity;
import com.harbel.standin.Script;

/** Stand-in of the install-referrer entry point: start answers with the scripted referrer. */
public final class HBInstallReferrerClient {
    private final IOrvoInstallReferrer listener;

    public HBInstallReferrerClient(Activity activity, IOrvoInstallReferrer listener) {
        this.listener = listener;
    }

    public void start() {
        Script.record("start");
        Answers.onOtherThread(() -> listener.onReceive(Script.integer("start", 0),
                Script.string("referrer", "utm_source=google-play&utm_medium=organic")));
    }
}
