// The window program's version record and icon, read back from the resources that the resource
// compiler built and this test program was linked with.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vr52::test {
namespace {

std::vector<char> OwnVersionRecord() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return {};
    std::vector<char> record(size);
    if (!GetFileVersionInfoA(path, 0, size, record.data())) return {};
    return record;
}

TEST(VersionRecord, NumbersLanguageAndTexts) {
    std::vector<char> record = OwnVersionRecord();
    ASSERT_FALSE(record.empty()) << "no version record: " << GetLastError();

    void* block = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueA(record.data(), "\\", &block, &size));
    ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // 1.0.0.3 for both numbers.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000003u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000003u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    ASSERT_TRUE(VerQueryValueA(record.data(), "\\VarFileInfo\\Translation", &block, &size));
    ASSERT_EQ(size, 4u) << "exactly one language";
    const auto* translation = static_cast<const WORD*>(block);
    EXPECT_EQ(translation[0], 0x0419) << "Russian";
    EXPECT_EQ(translation[1], 1251) << "code page";

    const struct {
        const char* name;
        const char* text;
    } texts[] = {
        {"FileVersion", "1.0.0.3"}, {"ProductVersion", "1.0.0.0"}, {"CompanyName", ""},
        {"FileDescription", ""},    {"InternalName", ""},          {"LegalCopyright", ""},
        {"LegalTrademarks", ""},    {"OriginalFilename", ""},      {"ProductName", ""},
        {"Comments", ""},
    };
    for (const auto& row : texts) {
        SCOPED_TRACE(row.name);
        const std::string key = std::string("\\StringFileInfo\\041904E3\\") + row.name;
        char* value = nullptr;
        UINT chars = 0;
        // Every field is there; the empty ones hold no text.
        ASSERT_TRUE(
            VerQueryValueA(record.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars));
        EXPECT_EQ(std::string(value != nullptr ? value : ""), row.text);
    }
}

#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
struct IconGroup {
    WORD reserved;
    WORD type;
    WORD count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

const void* Resource(LPCSTR name, LPCSTR type, DWORD* size) {
    HRSRC found = FindResourceA(nullptr, name, type);
    if (found == nullptr) return nullptr;
    *size = SizeofResource(nullptr, found);
    return LockResource(LoadResource(nullptr, found));
}

TEST(VersionRecord, MainIconIsOne32By32ImageIn16ColoursWithItsTransparency) {
    DWORD size = 0;
    const auto* group = static_cast<const IconGroup*>(Resource("MAINICON", RT_GROUP_ICON, &size));
    ASSERT_NE(group, nullptr) << "no icon MAINICON";
    ASSERT_EQ(group->type, 1);
    ASSERT_EQ(group->count, 1) << "one image";
    const IconGroupEntry& entry = group->entries[0];
    EXPECT_EQ(entry.width, 32);
    EXPECT_EQ(entry.height, 32);
    EXPECT_EQ(entry.colorCount, 16);
    EXPECT_EQ(entry.bitCount, 4);

    const auto* image = static_cast<const BYTE*>(
        Resource(MAKEINTRESOURCEA(entry.id), MAKEINTRESOURCEA(3) /* RT_ICON */, &size));
    ASSERT_NE(image, nullptr);
    BITMAPINFOHEADER header;
    ASSERT_GE(size, sizeof header);
    std::memcpy(&header, image, sizeof header);
    EXPECT_EQ(header.biWidth, 32);
    EXPECT_EQ(header.biHeight, 64) << "colour bitmap and mask";
    EXPECT_EQ(header.biBitCount, 4);
    // Header, 16 palette entries, 32 rows of 16 bytes of colour, 32 rows of 4 bytes of mask.
    const std::size_t maskOffset = sizeof header + 16 * 4 + 32 * 16;
    ASSERT_EQ(size, maskOffset + 32 * 4);
    // Rows from the bottom up, leftmost pixel in the highest bit; 1 lets the background show.
    auto transparent = [&](int x, int yFromTop) {
        const BYTE* row = image + maskOffset + (31 - yFromTop) * 4;
        return (row[x / 8] >> (7 - x % 8) & 1) != 0;
    };
    EXPECT_TRUE(transparent(0, 0)) << "corner around the meter";
    EXPECT_TRUE(transparent(31, 31));
    EXPECT_TRUE(transparent(3, 2)) << "beside the case's rounded top";
    EXPECT_FALSE(transparent(4, 2)) << "the case's outline";
    EXPECT_FALSE(transparent(16, 16)) << "the meter itself";
    EXPECT_FALSE(transparent(15, 31)) << "the cable";
    EXPECT_TRUE(transparent(14, 31)) << "beside the cable";
}

}  // namespace
}  // namespace vr52::test
