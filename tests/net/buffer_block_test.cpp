/*
 * Pins down how a byte buffer keeps a shared array apart from the count of bytes in use.
 * AppendData copies bytes in behind the used ones, while Hold, HeldSpace and Commit, in that
 * order, let a caller write straight into spare room and then count it. The tests follow capacity,
 * used length and array identity through growth, clamping, clearing and text conversion.
 */
#include "net/buffer_block.h"

#include <gtest/gtest.h>

#include <string>

namespace NetLib {
namespace {

ByteArray Bytes(std::initializer_list<int> values) {
    ByteArray out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(BufferBlockTest, ConstructorsSetArrayAndUsedLength) {
    BufferBlock empty;
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.Bytes(), 0);
    EXPECT_EQ(empty.Capacity(), 0);

    BufferBlock full(5);
    ASSERT_NE(full.Data(), nullptr);
    EXPECT_EQ(full.Bytes(), 5);
    EXPECT_EQ(*full.Data(), ByteArray(5, 0));

    // The used length of 3 is shorter than the 4-byte array, which shows that Bytes() is
    // independent of the array's size.
    auto shared = std::make_shared<ByteArray>(Bytes({1, 2, 3, 4}));
    BufferBlock refers(shared, 3);
    EXPECT_EQ(refers.Data(), shared) << "refers to the caller's array, no copy";
    EXPECT_EQ(refers.Bytes(), 3);
}

TEST(BufferBlockTest, GrowthDoublesFrom1024) {
    struct Case {
        int append;
        int capacity;
    };
    // Capacity starts at 1024 and doubles until the data fits: 1025 needs 2048, an exact 4096
    // stays put and 4097 moves on to 8192.
    for (const Case c : {Case{1, 1024}, Case{1024, 1024}, Case{1025, 2048}, Case{4096, 4096}, Case{4097, 8192}}) {
        BufferBlock b;
        ASSERT_TRUE(b.AppendData(ByteArray(static_cast<std::size_t>(c.append), 7)));
        EXPECT_EQ(b.Capacity(), c.capacity) << "append " << c.append;
        EXPECT_EQ(b.Bytes(), c.append);
    }
    EXPECT_EQ(BufferBlock::GrownCapacity(3000), 4096);
    // The literal is widened before the shift, because shifting a 32-bit int by 40 is undefined.
    EXPECT_EQ(BufferBlock::GrownCapacity(std::int64_t(1) << 40), 0) << "too big for one buffer";
}

TEST(BufferBlockTest, AppendAfterSizedConstructorFollowsTheZeroBytes) {
    // The three zero bytes count as used, so the append lands at offset 3 instead of overwriting
    // them.
    BufferBlock b(3);
    ASSERT_TRUE(b.AppendData(Bytes({9, 8})));
    EXPECT_EQ(b.Bytes(), 5);
    const auto view = b.View();
    EXPECT_EQ(ByteArray(view.begin(), view.end()), Bytes({0, 0, 0, 9, 8}));
    EXPECT_EQ(b.Capacity(), 1024) << "grown from the exact 3-byte array";
}

TEST(BufferBlockTest, GrowingKeepsUsedBytesAndLeavesTheCallersArrayAlone) {
    auto callers = std::make_shared<ByteArray>(Bytes({1, 2, 3}));
    BufferBlock b;
    // Without a length the whole array counts as used: 3 of 3 bytes, so one more byte forces
    // growth.
    b.SetData(callers);
    ASSERT_TRUE(b.AppendData(Bytes({4})));
    EXPECT_NE(b.Data(), callers) << "a full array is replaced by a grown copy";
    EXPECT_EQ(*callers, Bytes({1, 2, 3}));
    const auto view = b.View();
    EXPECT_EQ(ByteArray(view.begin(), view.end()), Bytes({1, 2, 3, 4}));
}

TEST(BufferBlockTest, HoldThenCommitWritesInPlace) {
    BufferBlock b;
    ASSERT_TRUE(b.Hold(10));
    EXPECT_EQ(b.Capacity(), 1024);
    EXPECT_EQ(b.Bytes(), 0);
    std::uint8_t* space = b.HeldSpace();
    ASSERT_NE(space, nullptr);
    // Bytes written here stay outside View() until Commit adds them to the used length.
    for (int i = 0; i < 10; ++i) space[i] = static_cast<std::uint8_t>(i);
    b.Commit(10);
    EXPECT_EQ(b.Bytes(), 10);
    EXPECT_EQ(b.View()[9], 9);
    // Growth can move the bytes to another array, so the space pointer must not be used past this
    // call.
    ASSERT_TRUE(b.Hold(2000));
    EXPECT_EQ(b.Capacity(), 2048) << "Bytes + bytes = 2010 fits in 2048";
    EXPECT_EQ(b.View()[9], 9) << "used bytes survive the growth";
}

TEST(BufferBlockTest, BadLengthsAreRefusedOrClamped) {
    BufferBlock b;
    EXPECT_FALSE(b.Hold(-1));
    EXPECT_FALSE(b.AppendData(nullptr, 4));
    EXPECT_FALSE(b.AppendData(Bytes({1, 2}), 3)) << "more bytes than the array holds";
    EXPECT_FALSE(b.AppendData(Bytes({1, 2}), -1));
    EXPECT_EQ(b.Bytes(), 0);
    ASSERT_TRUE(b.Hold(4));
    // Hold(4) gave a capacity of 1024, so the used length stops there. The negative commit below
    // moves it back, no further than 0.
    b.Commit(5000);
    EXPECT_EQ(b.Bytes(), b.Capacity()) << "commit past the capacity is clamped";
    b.Commit(-10000);
    EXPECT_EQ(b.Bytes(), 0);
    auto small = std::make_shared<ByteArray>(Bytes({1, 2}));
    b.SetData(small, 9);
    EXPECT_EQ(b.Bytes(), 2);
    BufferBlock negative(-3);
    EXPECT_EQ(negative.Bytes(), 0);
}

TEST(BufferBlockTest, AppendingItsOwnBytesIsSafe) {
    BufferBlock b;
    ASSERT_TRUE(b.AppendData(ByteArray(1024, 5)));  // full: the next append must grow
    // This extra reference keeps the full array alive during the append, even if b switches to a
    // grown one.
    const ByteArrayPtr own = b.Data();
    ASSERT_TRUE(b.AppendData(own->data(), 1024));
    EXPECT_EQ(b.Bytes(), 2048);
    EXPECT_EQ(b.View()[2047], 5);
}

TEST(BufferBlockTest, ClearKeepsTheArrayAndResetDropsLargeOnes) {
    BufferBlock b;
    ASSERT_TRUE(b.AppendData(ByteArray(100, 1)));
    const auto array = b.Data();
    b.Clear();
    EXPECT_EQ(b.Bytes(), 0);
    EXPECT_EQ(b.Data(), array);

    struct Case {
        int fill;
        int max;
        bool kept;
    };
    // Reset compares capacity, not fill: 2000 bytes sit in 2048, which equals the limit and stays,
    // while 3000 bytes sit in 4096 and are dropped.
    for (const Case c : {Case{2000, 2048, true}, Case{3000, 2048, false}, Case{100, 1024, true}}) {
        BufferBlock r;
        ASSERT_TRUE(r.AppendData(ByteArray(static_cast<std::size_t>(c.fill), 1)));
        r.Reset(c.max);
        EXPECT_EQ(r.Bytes(), 0);
        EXPECT_EQ(r.Data() != nullptr, c.kept) << "capacity " << BufferBlock::GrownCapacity(c.fill) << " max " << c.max;
    }
}

TEST(BufferBlockTest, TextRoundTripsThroughEncodings) {
    BufferBlock b;
    b.SetData(std::string("h\xC3\xA9llo"));  // "héllo"
    EXPECT_EQ(b.Bytes(), 6);
    EXPECT_EQ(b.GetString(), "h\xC3\xA9llo");
    ASSERT_TRUE(b.AppendData(std::string_view("!"), TextEncoding::ASCII));
    EXPECT_EQ(b.GetString(), "h\xC3\xA9llo!");

    BufferBlock wide;
    wide.SetData(std::string("A\xE2\x82\xAC"), TextEncoding::UTF16LE);  // "A€"
    // U+20AC is stored low byte first, as AC 20.
    EXPECT_EQ(ByteArray(wide.View().begin(), wide.View().end()), Bytes({0x41, 0x00, 0xAC, 0x20}));
    EXPECT_EQ(wide.GetString(TextEncoding::UTF16LE), "A\xE2\x82\xAC");
    // Read as Latin-1, 41 00 AC 20 becomes A, NUL, U+00AC and a space. U+00AC takes two bytes in
    // UTF-8, hence the explicit length of 5, which also keeps the NUL.
    EXPECT_EQ(wide.GetString(TextEncoding::Latin1), std::string("A\0\xC2\xAC ", 5)) << "bytes read as Latin-1";
}

}  // namespace
}  // namespace NetLib
