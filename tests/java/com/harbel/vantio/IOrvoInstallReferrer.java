package com.harbel.vantio;

public interface IOrvoInstallReferrer {
    void onReceive(int code, String data);
}
