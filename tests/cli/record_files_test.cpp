// The textfile's folder is held from the opening on: whatever is renamed on its way
// afterwards, the replacements land in the folder that was checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "record_files.h"
#include "support/temporary_folder.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Another user who may write above the textfile renames a folder on its way and puts a link
// to a folder of their choosing in its place, between two replacements.
TEST(ReplacedFileTest, AFolderSwappedForALinkAfterTheOpeningDoesNotRedirectIt) {
    const struct {
        const char* name;
        fs::path swapped;  // below the test's folder, on the way to the textfile
    } cases[] = {
        {"the textfile's own folder", "collector/textfile"},
        {"a folder above it", "collector"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TemporaryFolder folder("vr52-held");
        const fs::path top = folder.Path();
        fs::create_directories(top / "collector" / "textfile");
        fs::create_directories(top / "elsewhere" / "textfile");
        const fs::path held = top / "collector" / "textfile" / "vr52.prom";
        ReplacedFile file(held.string());
        const OutputProblem problem = file.Open();
        ASSERT_TRUE(problem.None()) << problem.refused << problem.error;
        EXPECT_EQ(file.Replace("first\n"), "");

        const fs::path moved = top / row.swapped.parent_path() / "moved";
        fs::rename(top / row.swapped, moved);
        fs::create_directory_symlink(top / "elsewhere" / row.swapped.filename(), top / row.swapped);
        ASSERT_TRUE(fs::is_symlink(top / row.swapped));

        EXPECT_EQ(file.Replace("second\n"), "");
        const fs::path landed = row.swapped.filename() == "textfile"
                                    ? moved / "vr52.prom"
                                    : moved / "textfile" / "vr52.prom";
        EXPECT_EQ(Contents(landed), "second\n");
        EXPECT_TRUE(fs::is_empty(top / "elsewhere" / "textfile"));
        EXPECT_FALSE(fs::exists(top / "elsewhere" / "vr52.prom"));
    }
}

}  // namespace
}  // namespace vr52::test
