// Reading image files: a file decodes as its bytes do from memory; folders, FIFOs and devices are
// refused by what they are, without blocking; a huge sparse file holding a small image is read
// only as far as the image needs (a reader that read it whole would take 2 GB, or refuse it as
// too large); and a PCX file is read as its header, its data and its palette at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/tga/image_test_support.h"
#include "tga/image_decode.h"
#include "tga/pcx_decode.h"
#include "tga/tga_decode.h"

namespace {

using Reader = int (*)(const char*, TgaImage*, const char**);

struct Read {
    TgaImage image{};
    int ok = 0;
    const char* reason = nullptr;
    Read(Reader reader, const std::string& path) { ok = reader(path.c_str(), &image, &reason); }
    Read(const Read&) = delete;
    ~Read() { FreeTgaImage(&image); }
};

void ExpectSamePixels(const TgaImage& a, const TgaImage& b, const std::string& what) {
    ASSERT_EQ(a.width, b.width) << what;
    ASSERT_EQ(a.height, b.height) << what;
    EXPECT_EQ(memcmp(a.pixels, b.pixels, size_t(a.width) * a.height * 4), 0) << what;
}

TEST(ReadImageFile, DecodesEachSkinAsFromMemory) {
    for (const char* name : {"map8_rle.pcx", "rgb24.pcx", "plasma24_rle.pcx", "colour.png",
                             "rgb24.bmp", "opaque.jpg"}) {
        const Bytes bytes = ReadBytes(SkinPath(name));
        TgaImage fromMemory{};
        const char* reason = "";
        ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &fromMemory, &reason), 1) << reason;
        Read fromFile(ReadImageFile, SkinPath(name));
        ASSERT_EQ(fromFile.ok, 1) << name << ": " << fromFile.reason;
        ExpectSamePixels(fromFile.image, fromMemory, name);
        FreeTgaImage(&fromMemory);
    }
}

// The file entries refuse what is not a regular file by what it is, both of them.
TEST(ReadImageFile, RefusesWhatIsNotARegularFile) {
    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {
        {::testing::TempDir(), "is a folder"},
        {SkinPath("no_such_file.png"), "the file cannot be opened"},
        {"", "the file cannot be opened"},
    };
#if !defined(_WIN32)
    // A FIFO without a writer would block a plain open() for ever.
    const std::string fifo = ::testing::TempDir() + "image_file_test.fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "is not a regular file"});
    cases.push_back({"/dev/null", "is not a regular file"});
    cases.push_back({"/dev/zero", "is not a regular file"});
#endif
    for (const Case& c : cases) {
        for (Reader reader : {ReadImageFile, ReadTgaFile}) {
            Read r(reader, c.path);
            EXPECT_EQ(r.ok, 0) << c.path;
            EXPECT_EQ(r.image.pixels, nullptr) << c.path;
            ASSERT_NE(r.reason, nullptr) << c.path;
            EXPECT_STREQ(r.reason, c.reason) << c.path;
        }
    }
#if !defined(_WIN32)
    unlink(fifo.c_str());
#endif
}

#if !defined(_WIN32)
// Writes `front` at the start of a sparse file of `size` bytes and `back` at its end.
std::string SparseFile(const std::string& name, const Bytes& front, const Bytes& back,
                       off_t size) {
    const std::string path = WriteTempFile(name, front);
    EXPECT_EQ(truncate(path.c_str(), size - off_t(back.size())), 0);
    FILE* file = fopen(path.c_str(), "ab");
    EXPECT_NE(file, nullptr);
    if (file) {
        if (!back.empty()) {
            EXPECT_EQ(fwrite(back.data(), 1, back.size(), file), back.size());
        }
        fclose(file);
    }
    return path;
}

// A 2 GB file holding a small image is decoded from the bytes the image needs; as 2 GB of
// memory it would be refused as too large, or take that much memory under the sanitizers.
TEST(ReadImageFile, ReadsOnlyWhatTheImageNeedsOfAHugeFile) {
    const off_t kTwoGigabytes = off_t(2) << 30;
    const Bytes tga = ReadBytes(std::string(TGA_FIXTURE_DIR) + "/rgb24_rle_tl.tga");
    const std::string tgaPath = SparseFile("sparse.tga", tga, Bytes(), kTwoGigabytes);
    for (Reader reader : {ReadImageFile, ReadTgaFile}) {
        Read r(reader, tgaPath);
        ASSERT_EQ(r.ok, 1) << r.reason;
        EXPECT_EQ(r.image.width, 7);
    }

    // A 256-colour PCX: its header and data at the start, its palette the file's last bytes.
    const Bytes pcx = ReadBytes(SkinPath("map8_rle.pcx"));
    const Bytes front(pcx.begin(), pcx.end() - kPcxPaletteSize);
    const Bytes palette(pcx.end() - kPcxPaletteSize, pcx.end());
    const std::string pcxPath = SparseFile("sparse.pcx", front, palette, kTwoGigabytes);
    Read sparse(ReadImageFile, pcxPath);
    ASSERT_EQ(sparse.ok, 1) << sparse.reason;
    TgaImage whole{};
    const char* reason = "";
    ASSERT_EQ(DecodeImage(pcx.data(), pcx.size(), &whole, &reason), 1) << reason;
    ExpectSamePixels(sparse.image, whole, "sparse PCX");
    FreeTgaImage(&whole);

    // A PNG of 2 GB is larger than any image of 8192 x 8192 needs.
    const std::string pngPath =
        SparseFile("sparse.png", ReadBytes(SkinPath("colour.png")), Bytes(), kTwoGigabytes);
    Read png(ReadImageFile, pngPath);
    EXPECT_EQ(png.ok, 0);
    ASSERT_NE(png.reason, nullptr);
    EXPECT_NE(std::strstr(png.reason, "larger than any image"), nullptr) << png.reason;
    for (const std::string& path : {tgaPath, pcxPath, pngPath}) unlink(path.c_str());
}
#endif

// A PNG whose sides are refused is refused from the first bytes read: a file that would be
// cut short later on gives the sides' reason, not the data's.
TEST(ReadImageFile, RefusesASkinBySidesFromItsStart) {
    Bytes png = ReadBytes(SkinPath("colour.png"));
    ASSERT_GT(png.size(), 24u);
    png[16] = png[17] = 0;
    png[18] = 0x20;
    png[19] = 0x01;  // 8193 wide
    png.resize(200 * 1024, 0);
    Read r(ReadImageFile, WriteTempFile("wide.png", png));
    EXPECT_EQ(r.ok, 0);
    ASSERT_NE(r.reason, nullptr);
    EXPECT_STREQ(r.reason, "the image is larger than 8192 pixels on a side");
}

// TGA files read as TGA alone: a PNG is refused by ReadTgaFile, taken by ReadImageFile.
TEST(ReadTgaFile, TakesTgaAlone) {
    const std::string png = SkinPath("colour.png");
    Read asTga(ReadTgaFile, png);
    EXPECT_EQ(asTga.ok, 0);
    Read asSkin(ReadImageFile, png);
    EXPECT_EQ(asSkin.ok, 1) << asSkin.reason;
}

}  // namespace
