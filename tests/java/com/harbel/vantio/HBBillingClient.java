package com.harbel.vantio;

import android.app.Activity;
import com.harbel.standin.Script;

/** Stand-in of the billing entry point: purchases complete at once with status 0. */
public final class HBBillingClient {
    private static HBBillingClient instance;
    private IOrvoPurchase listener;

    private HBBillingClient() {}

    public static synchronized HBBillingClient getInstance(Activity activity) {
        if (instance == null) instance = new HBBillingClient();
        return instance;
    }

    public void init(String key, IOrvoPurchase listener) {
        Script.record("init", key);
        this.listener = listener;
        Answers.onOtherThread(() -> listener.updateProducts(Script.string("updateProducts", "[]")));
    }

    public void purchase(String productId, String userId) {
        Script.record("purchase", productId, userId);
        IOrvoPurchase l = listener;
        if (l != null) {
            Answers.onOtherThread(() -> l.purchaseComplete(Script.integer("purchase", 0), productId, "",
                    "{\"productId\":\"" + productId + "\"}", "sig"));
        }
    }

    public void finish(String productId) {
        Script.record("finish", productId);
    }

    public void queryPurchases(boolean restore) {
        Script.record("queryPurchases", restore);
        IOrvoPurchase l = listener;
        if (l != null) Answers.onOtherThread(() -> l.restoreComplete(0, "", "", "[]", ""));
    }
}
