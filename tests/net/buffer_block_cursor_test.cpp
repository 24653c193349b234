/*
 * Exercises two pairs of cursors: a reader and writer bound to a BufferBlock with Init, and
 * IntPtrReader and IntPtrWriter, which walk raw memory given to Set. Each keeps its own position,
 * which moves on by the bytes transferred. The tests fix how refusals are reported, by an empty
 * optional, false, -1 or an exception, and that a refused read consumes nothing.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "net/buffer_block.h"
#include "net/buffer_block_reader.h"
#include "net/buffer_block_writer.h"
#include "net/int_ptr_cursor.h"

namespace NetLib {
namespace {

TEST(BufferBlockCursorTest, MessageIdIsLittleEndianAndRoundTrips) {
    BufferBlock buf;
    BufferBlockWriter writer;
    writer.Init(&buf);
    ASSERT_TRUE(writer.writeMessageId(0x0102030405060708ull));
    ASSERT_TRUE(writer.write(ByteArray{0xAA, 0xBB}));
    // Eight bytes of message id plus two of payload.
    EXPECT_EQ(writer.GetTotalWrite(), 10);
    ASSERT_EQ(buf.Bytes(), 10);
    EXPECT_EQ(buf.View()[0], 0x08) << "least significant byte first";
    EXPECT_EQ(buf.View()[7], 0x01);

    BufferBlockReader reader;
    reader.Init(&buf);
    EXPECT_EQ(reader.readMessageId(), 0x0102030405060708ull);
    EXPECT_EQ(reader.GetTotalRead(), 8);
    EXPECT_EQ(reader.GetLeftLength(), 2);
    EXPECT_EQ(reader.read(2), (ByteArray{0xAA, 0xBB}));
    EXPECT_TRUE(reader.End());
}

TEST(BufferBlockCursorTest, ReadRefusesBadLengthsWithoutConsuming) {
    BufferBlock buf;
    buf.SetData(std::make_shared<ByteArray>(ByteArray{1, 2, 3}));
    BufferBlockReader reader;
    reader.Init(&buf);
    // A zero-length read succeeds with an empty array, so callers can tell it from a refusal,
    // which has no value.
    const auto empty = reader.read(0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(reader.read(-1).has_value());
    EXPECT_FALSE(reader.read(4).has_value());
    EXPECT_EQ(reader.GetTotalRead(), 0);
    // All three bytes are still available, which confirms that the refused reads did not move the
    // position.
    EXPECT_EQ(reader.read(3), (ByteArray{1, 2, 3}));
}

TEST(BufferBlockCursorTest, ShortMessageIdThrowsRangeErrorAndKeepsPosition) {
    // Seven bytes, one short of a message id.
    BufferBlock buf(7);
    BufferBlockReader reader;
    reader.Init(&buf);
    EXPECT_THROW(reader.readMessageId(), std::out_of_range);
    EXPECT_EQ(reader.GetTotalRead(), 0);
    // Clear unbinds the reader, so the calls below run with no buffer and must still report
    // nothing left.
    reader.Clear();
    EXPECT_EQ(reader.GetLeftLength(), 0);
    EXPECT_THROW(reader.readMessageId(), std::out_of_range) << "an unbound reader has nothing left";
    EXPECT_FALSE(reader.read(1).has_value());
}

TEST(BufferBlockCursorTest, ReaderSurvivesItsBufferBeingCleared) {
    BufferBlock buf(16);
    BufferBlockReader reader;
    reader.Init(&buf);
    ASSERT_TRUE(reader.read(10).has_value());
    // The reader has already taken ten bytes when the buffer is emptied beneath it. What is left
    // must come out as 0, not as a negative difference.
    buf.Clear();
    EXPECT_EQ(reader.GetLeftLength(), 0);
    EXPECT_TRUE(reader.End());
    EXPECT_FALSE(reader.read(1).has_value());
}

TEST(BufferBlockCursorTest, UnboundWriterRefuses) {
    BufferBlockWriter writer;
    EXPECT_FALSE(writer.write(ByteArray{1}));
    EXPECT_FALSE(writer.writeMessageId(1));
    BufferBlock buf;
    writer.Init(&buf);
    // Once bound, writing nothing counts as success; false is kept for refusals.
    EXPECT_TRUE(writer.write(ByteArray{}));
    writer.Clear();
    EXPECT_EQ(writer.Buf(), nullptr);
    EXPECT_EQ(writer.GetTotalWrite(), 0);
}

TEST(IntPtrCursorTest, ReaderCopiesAndAdvancesWithinItsLength) {
    const std::uint8_t memory[] = {10, 11, 12, 13, 14};
    IntPtrReader reader;
    reader.Set(memory, sizeof memory);
    ByteArray buf(6, 0);
    // The arguments are destination, offset in it and byte count, so three bytes land in buf[1] to
    // buf[3] and two of the five remain.
    EXPECT_TRUE(reader.Read(buf, 1, 3));
    EXPECT_EQ(buf, (ByteArray{0, 10, 11, 12, 0, 0}));
    EXPECT_EQ(reader.Left(), 2u);
    EXPECT_FALSE(reader.Read(buf, 0, 3)) << "more than the library's memory holds";
    // Two bytes are left to read, but offset 5 plus 2 is 7, beyond the six bytes of buf.
    EXPECT_FALSE(reader.Read(buf, 5, 2)) << "past the end of buf";
    EXPECT_FALSE(reader.Read(buf, -1, 1));
    // Takes exactly the last two bytes, 13 and 14, which works only because the three refused
    // reads did not advance.
    EXPECT_TRUE(reader.Read(buf, 4, 2));
    EXPECT_EQ(buf, (ByteArray{0, 10, 11, 12, 13, 14}));
}

TEST(IntPtrCursorTest, WriterTakesAnEndPositionAndStopsAtItsLength) {
    std::uint8_t memory[4] = {};
    IntPtrWriter writer;
    writer.Set(memory, sizeof memory);
    const ByteArray buf = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(writer.Write(buf, 1, 3), 2) << "bytes 1 and 2: the third argument is an end";
    // Unlike the reader, which refuses a request that is too large, the writer copies what fits
    // and returns that count: six bytes offered, two written.
    EXPECT_EQ(writer.Write(buf, 0, 6), 2) << "only two bytes of room left";
    // Full memory gives 0, not an error.
    EXPECT_EQ(writer.Write(buf, 0, 6), 0);
    EXPECT_EQ(memory[0], 2);
    EXPECT_EQ(memory[1], 3);
    EXPECT_EQ(memory[2], 1);
    EXPECT_EQ(memory[3], 2);
    // An end before the offset, or beyond the six bytes of buf, is an invalid range and gives -1
    // even though the memory is already full.
    EXPECT_EQ(writer.Write(buf, 4, 3), -1);
    EXPECT_EQ(writer.Write(buf, 0, 7), -1);
}

}  // namespace
}  // namespace NetLib
