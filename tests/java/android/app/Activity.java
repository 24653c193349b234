package android.app;

import android.content.Intent;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/** Stand-in of the player activity: its launching intent and its application's meta-data. */
public class Activity {
    private final Map<String, String> metaData = new ConcurrentHashMap<>();
    private volatile Intent intent = new Intent(null);

    public Intent getIntent() {
        return intent;
    }

    /** Null: the activity was started without an intent. */
    public void setIntent(Intent intent) {
        this.intent = intent;
    }

    /** The application meta-data value of `key` as text; null when the key is missing. */
    public String getMetaData(String key) {
        return metaData.get(key);
    }

    /** Null removes the key. */
    public void setMetaData(String key, String value) {
        if (value == null) metaData.remove(key);
        else metaData.put(key, value);
    }
}
