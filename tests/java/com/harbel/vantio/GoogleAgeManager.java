package com.harbel.vantio;

import com.harbel.standin.Script;

/** Stand-in of the age-check entry point. */
public final class GoogleAgeManager {
    private static final GoogleAgeManager INSTANCE = new GoogleAgeManager();

    private GoogleAgeManager() {}

    public static GoogleAgeManager getInstance() {
        return INSTANCE;
    }

    public void getAgeData(IOrvoAgeData listener, int testIndex) {
        Script.record("getAgeData", testIndex);
        Answers.onOtherThread(() -> listener.onAgeData(0, 18, "{\"testIndex\":" + testIndex + "}"));
    }
}
