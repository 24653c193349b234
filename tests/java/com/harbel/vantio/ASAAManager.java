package com.harbel.vantio;

import android.app.Activity;
import com.harbel.standin.Script;

/** Stand-in of the attribution link opener. */
public final class ASAAManager {
    private static ASAAManager instance;

    private ASAAManager() {}

    public static synchronized ASAAManager getInstance(Activity activity) {
        if (instance == null) instance = new ASAAManager();
        return instance;
    }

    public void openUrl(String url) {
        Script.record("openUrl", url);
    }
}
