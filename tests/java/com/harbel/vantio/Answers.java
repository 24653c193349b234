package com.harbel.vantio;

/** Runs a stand-in's answer on a thread of its own, as the services answer, and waits for it. */
final class Answers {
    private Answers() {}

    static void onOtherThread(Runnable answer) {
        Thread thread = new Thread(answer, "standin-answer");
        thread.start();
        try {
            thread.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
