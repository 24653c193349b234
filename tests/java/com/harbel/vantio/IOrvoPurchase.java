package com.harbel.vantio;

public interface IOrvoPurchase {
    void updateProducts(String productsData);

    void purchaseComplete(int status, String productId, String message, String data, String signature);

    void restoreComplete(int status, String productId, String message, String data, String signature);
}
