// The client's terminal lines "tap X Y", "down X Y", "move X Y", "up X Y": parsed, turned into
// touches one frame at a time, and seen by the event system like a phone's touches.
#include <cstdio>
#include <string>

#include "event_fixture.h"
#include "pointer_lines.h"

namespace uitest {
namespace {

TEST(PointerLineParse, AcceptsTheFourKindsAndReportsMalformedOnes) {
    struct Case {
        const char* line;
        bool pointer;
        // Compared as a prefix only, so a row need not spell out the whole message.
        const char* error;  // non-empty: a malformed pointer line
    };
    // A row with false and an empty error is a line meant for somebody else, such as "r" or "tapx
    // 1 2"; a malformed pointer line also yields no value but must say why. 1e99 is refused
    // because it overflows a float.
    const Case cases[] = {
        {"tap 10 20", true, ""},       {"  down\t1.5  -2 ", true, ""}, {"move 0 0", true, ""}, {"up 3e2 4", true, ""},
        {"r", false, ""},              {"", false, ""},                {"tapx 1 2", false, ""},
        {"tap 1", false, "tap X Y"},   {"tap 1 2 3", false, "tap X Y"}, {"move a b", false, "move X Y"},
        {"up nan 1", false, "up X Y"}, {"down 1 inf", false, "down X Y"}, {"tap 1e99 0", false, "tap X Y"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto parsed = ParsePointerLine(c.line, &error);
        EXPECT_EQ(parsed.has_value(), c.pointer) << c.line;
        // rfind(x, 0) == 0 is a starts-with test, and an empty prefix matches any text. The second
        // half closes that gap: the error must be empty exactly when the row expects none.
        EXPECT_EQ(error.rfind(c.error, 0) == 0 && (error.empty() == (*c.error == 0)), true) << c.line << ": " << error;
    }
    const auto down = ParsePointerLine("  down\t1.5  -2 ");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->kind, PointerLine::Kind::Down);
    EXPECT_EQ(down->position, (engine::Vector2{1.5f, -2}));
}

class TerminalPointerTest : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        out = std::tmpfile();
        pointer = std::make_unique<TerminalPointer>(out);
        engine::SceneObject* button = Object("button");
        AddRecorders(button, kButtonLike | kDrag, &log);
        raycaster->Add(button, {0, 0, 100, 100}, 0);
    }
    void TearDown() override {
        // The pointer was handed this stream, so it goes before the stream is closed.
        pointer.reset();
        std::fclose(out);
        EventFixture::TearDown();
    }
    // Frames as the client runs them: the pointer's pump, then the behaviours.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Pumping first lets the behaviours see this step's touch in the same frame.
            pointer->Pump();
            engine->RunFrame(1.0f / 60);
        }
    }
    std::string Printed() {
        // C requires a reposition between writing a stream and reading it back; it also makes each
        // call return everything printed so far.
        std::rewind(out);
        std::string text;
        for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
        return text;
    }
    std::FILE* out = nullptr;
    std::unique_ptr<TerminalPointer> pointer;
};

TEST_F(TerminalPointerTest, ATapClicksWhatIsUnderIt) {
    EXPECT_TRUE(pointer->Accept("tap 50 50"));
    Frames(3);
    EXPECT_EQ(log, (Log{"button:Enter", "button:Down", "button:InitDrag", "button:Up", "button:Click", "button:Exit"}));
    EXPECT_EQ(Printed(), "pointer tap (50, 50): over button\n");
    EXPECT_FALSE(pointer->pressed());
    EXPECT_EQ(engine::Input::touchCount(), 0);
}

TEST_F(TerminalPointerTest, DownMoveUpDragsOneStepPerFrame) {
    // All four lines are accepted before a frame runs, so they must queue: frame one plays the
    // press, frame two the first move, and the last four frames drain the rest.
    for (const char* line : {"down 10 10", "move 40 10", "move 60 10", "up 60 10"}) EXPECT_TRUE(pointer->Accept(line));
    Frames(1);
    EXPECT_TRUE(pointer->pressed());
    Frames(1);
    EXPECT_EQ(engine::Input::GetTouch(0).phase, engine::TouchPhase::Moved);
    Frames(4);
    // Two moves give two Drags, the first alongside BeginDrag; the up repeats 60 10 and adds none.
    // The click still fires because press and release are both on the button.
    EXPECT_EQ(log, (Log{"button:Enter", "button:Down", "button:InitDrag", "button:BeginDrag", "button:Drag", "button:Drag", "button:Up",
                        "button:Click", "button:EndDrag", "button:Exit"}));
    EXPECT_EQ(engine::Input::touchCount(), 0);
}

TEST_F(TerminalPointerTest, StrayLinesChangeNothing) {
    // A true result means the line was a pointer line and is used up, even if it has no effect;
    // false leaves it to the caller.
    EXPECT_TRUE(pointer->Accept("up 5 5"));     // nothing pressed
    EXPECT_TRUE(pointer->Accept("move 5 5"));   // nothing pressed
    EXPECT_TRUE(pointer->Accept("tap one two"));  // malformed: reported, not queued
    EXPECT_FALSE(pointer->Accept("r"));         // the error window's
    Frames(4);
    EXPECT_TRUE(log.empty());
    EXPECT_NE(Printed().find("tap X Y: two finite numbers"), std::string::npos);
}

}  // namespace
}  // namespace uitest
