/*
 * Checks the image decoder with small images encoded in memory and with a few damaged fixture
 * files. The helpers turn one repeatable pixel pattern into PNG, JPEG or BMP bytes; a test then
 * decodes those bytes and compares the result, or alters them first and expects a refusal with a
 * given reason. The refusals sit in one table that a single loop runs through. The last test sends
 * the same kinds of input through Texture2D::Decode, to hold it to the same rules.
 */
#include "platform/content/image_decoder.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "platform/content/assets.h"
#include "support/fixture_file.h"

namespace {

using content::DecodedImage;
using content::DecodeImage;

// Callback for stb's writers, which may deliver one image in several pieces, so each piece is
// added to the end. The context must point to a vector of bytes.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// Byte i holds i * 7 modulo 256, so byte 37 holds 259 - 256 = 3. Alpha varies as well, which lets
// a comparison notice a lost or swapped channel.
std::vector<std::uint8_t> Pixels(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
    return rgba;
}

std::vector<std::uint8_t> Png(int w, int h) {
    std::vector<std::uint8_t> out;
    const auto rgba = Pixels(w, h);
    stbi_write_png_to_func(Append, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

// JPEG is lossy and has no alpha, so callers can compare only the size of the decoded image, not
// its pixels.
std::vector<std::uint8_t> Jpeg(int w, int h) {
    std::vector<std::uint8_t> out;
    const auto rgba = Pixels(w, h);
    stbi_write_jpg_to_func(Append, &out, w, h, 4, rgba.data(), 90);
    return out;
}

std::vector<std::uint8_t> Bmp(int w, int h) {
    std::vector<std::uint8_t> out;
    const auto rgba = Pixels(w, h);
    stbi_write_bmp_to_func(Append, &out, w, h, 4, rgba.data());
    return out;
}

// Stores the high byte first, as PNG does: 4000 becomes 00 00 0f a0. The caller must make sure
// that at + 4 lies within the vector.
void SetBigEndian32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// In a PNG the width starts at byte 16, after the 8-byte signature and the length and type of the
// IHDR chunk, and the height at byte 20. The data still holds 4 x 4 pixels and the chunk's
// checksum is not renewed.
std::vector<std::uint8_t> PngDeclaring(int w, int h) {
    auto png = Png(4, 4);
    SetBigEndian32(png, 16, static_cast<std::uint32_t>(w));
    SetBigEndian32(png, 20, static_cast<std::uint32_t>(h));
    return png;
}

TEST(ImageDecoder, DecodesPngAndJpegAtTheirSize) {
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(Png(3, 5), image, &error)) << error;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 5);
    EXPECT_EQ(image.rgba, Pixels(3, 5));
    ASSERT_TRUE(DecodeImage(Jpeg(16, 8), image, &error)) << error;
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 8);
    EXPECT_EQ(image.rgba.size(), 16u * 8 * 4);
}

struct Refused {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
};

TEST(ImageDecoder, RefusesWhatContentDoesNotShipOrWhatLiesAboutItsSize) {
    const auto png = Png(8, 8);
    const auto jpeg = Jpeg(64, 64);
    auto jpegHuge = jpeg;  // SOF0 height and width, patched to 4000 x 4000
    // After the ff c0 marker come two length bytes and one precision byte, so the height is at i +
    // 5 and the width at i + 7. 0x0fa0 is 4000, and the loop bound keeps i + 8 inside the data.
    for (std::size_t i = 2; i + 8 < jpegHuge.size(); ++i) {
        if (jpegHuge[i] == 0xff && jpegHuge[i + 1] == 0xc0) {
            jpegHuge[i + 5] = 0x0f, jpegHuge[i + 6] = 0xa0, jpegHuge[i + 7] = 0x0f, jpegHuge[i + 8] = 0xa0;
            break;
        }
    }
    // The cuts are chosen by layout: 20 bytes end before the PNG height, while 40 bytes hold the
    // whole 33-byte start and only 7 bytes of the next chunk. Of the patched sizes, 8192 x 8192
    // passes the side limit but not the pixel cap, and 4000 x 4000 passes both and fails against
    // its data.
    const std::vector<Refused> cases = {
        {"the 19-byte truncated PNM", testsupport::ReadFixture("platform/content/data/truncated_19_bytes.pnm"), "not a PNG or JPEG"},
        {"a BMP", Bmp(4, 4), "not a PNG or JPEG"},
        {"a GIF signature", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "not a PNG or JPEG"},
        {"empty", {}, "not a PNG or JPEG"},
        {"a PNG cut inside its header", {png.begin(), png.begin() + 20}, "damaged PNG header"},
        {"a PNG cut after its header", {png.begin(), png.begin() + 40}, "a chunk runs past the end"},
        {"a PNG chunk declaring 2 GiB (found by fuzzing)", testsupport::ReadFixture("platform/content/data/png_chunk_of_2_gib.png"),
         "a chunk runs past the end"},
        {"a PNG over the side limit", PngDeclaring(20000, 2), "damaged PNG header"},
        {"a PNG over the pixel cap", PngDeclaring(8192, 8192), "too large"},
        {"a PNG of more pixels than its data holds", PngDeclaring(4000, 4000), "cannot fit in"},
        {"a JPEG of more pixels than its data holds", jpegHuge, "cannot fit in"},
        {"a JPEG cut inside its header", {jpeg.begin(), jpeg.begin() + 30}, "damaged JPEG"},
        {"a JPEG Huffman table of more than 256 codes (found by fuzzing)",
         testsupport::ReadFixture("platform/content/data/jpeg_huffman_table_overflow.jpg"), "damaged JPEG"},
        {"the same before the frame header (read while only the size is asked)",
         testsupport::ReadFixture("platform/content/data/jpeg_huffman_table_in_header.jpg"), "damaged JPEG"},
        {"a JPEG whose Huffman codes point outside the tables (found by fuzzing)",
         testsupport::ReadFixture("platform/content/data/jpeg_huffman_code_out_of_table.jpg"), "JPEG"},
    };
    for (const auto& c : cases) {
        DecodedImage image;
        std::string error;
        EXPECT_FALSE(DecodeImage(c.bytes, image, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(image.rgba.empty()) << c.name;
    }
}

TEST(ImageDecoder, TextureDecodeTakesTheSameRules) {
    std::string error;
    EXPECT_EQ(content::Texture2D::Decode(testsupport::ReadFixture("platform/content/data/truncated_19_bytes.pnm"), &error), nullptr);
    EXPECT_NE(error.find("not a PNG or JPEG"), std::string::npos) << error;
    auto texture = content::Texture2D::Decode(Png(2, 3), &error);
    ASSERT_NE(texture, nullptr) << error;
    EXPECT_EQ(texture->width(), 2);
    EXPECT_EQ(texture->height(), 3);
}

}  // namespace
