package android.content;

/** Stand-in of the launching intent: only its data string. */
public class Intent {
    private volatile String data;

    public Intent(String data) {
        this.data = data;
    }

    public String getDataString() {
        return data;
    }

    public void setDataString(String data) {
        this.data = data;
    }
}
