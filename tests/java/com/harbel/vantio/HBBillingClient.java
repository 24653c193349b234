package com.harbel.vantio;

import android.app.Activity;
import com.harbel.standin.Script;
import java.io.ByteArrayOutputStream;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;

/**
 * Stand-in of the billing entry point: purchases complete at once with status 0. When the test
 * answers "storeUrl" with a store stand-in's address, a purchase is bought there and completes
 * with the store's signed purchase record instead.
 */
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
        if (l == null) return;
        String store = Script.string("storeUrl", null);
        if (store != null) {
            Answers.onOtherThread(() -> buyAt(store, productId, userId, l));
            return;
        }
        Answers.onOtherThread(() -> l.purchaseComplete(Script.integer("purchase", 0), productId, "",
                "{\"productId\":\"" + productId + "\"}", "sig"));
    }

    private static void buyAt(String store, String productId, String userId, IOrvoPurchase l) {
        try {
            HttpURLConnection c = (HttpURLConnection) new URL(store + "/store/purchase").openConnection();
            c.setRequestMethod("POST");
            c.setDoOutput(true);
            c.setRequestProperty("Content-Type", "application/json");
            String body = "{\"productId\":\"" + productId + "\",\"userId\":\"" + userId + "\"}";
            try (OutputStream out = c.getOutputStream()) {
                out.write(body.getBytes(StandardCharsets.UTF_8));
            }
            if (c.getResponseCode() != 200) {
                l.purchaseComplete(6, productId, "store answered " + c.getResponseCode(), "", "");
                return;
            }
            ByteArrayOutputStream data = new ByteArrayOutputStream();
            try (InputStream in = c.getInputStream()) {
                in.transferTo(data);
            }
            int status = Integer.parseInt(c.getHeaderField("X-Store-Status"));
            l.purchaseComplete(status, productId, "", data.toString(StandardCharsets.UTF_8),
                    c.getHeaderField("X-Store-Signature"));
        } catch (Exception e) {
            l.purchaseComplete(6, productId, "store unreachable: " + e, "", "");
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
