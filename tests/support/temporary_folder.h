#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vr52::test {

// A fresh folder of its own below the system's temporary folder, named STEM-XXXXXX, removed
// with everything in it when the object goes (also when a test took the folder's own
// permissions away). Throws std::runtime_error when none can be made.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(std::string_view stem = "vr52");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` in the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace vr52::test
