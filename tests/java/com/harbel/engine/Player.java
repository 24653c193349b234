package com.harbel.engine;

import android.app.Activity;

/** Stand-in of the engine's player class: it publishes the activity the game runs in. */
public final class Player {
    public static Activity currentActivity = new Activity();

    private Player() {}
}
