package com.harbel.vantio;

public interface IOrvoAgeData {
    void onAgeData(int status, int lowerAge, String rawData);
}
