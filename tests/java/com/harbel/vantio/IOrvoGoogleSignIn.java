package com.harbel.vantio;

public interface IOrvoGoogleSignIn {
    void OnSignInCallback(boolean success, String uniqueId, String fullName, String email, String message);
}
