// Data, configuration and program folders follow the XDG variables and fall back to $HOME.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "platform/used_marker.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
  public:
    // The old value is saved before the variable is changed. A null value means that the variable
    // is removed for the scope, which is different from setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The text is copied into old_ because the pointer from getenv may become invalid at the
        // next setenv.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty optional means that the variable did not exist, so it is removed again.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the same variable a second time, so copying is ruled out.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Folders, XdgVariablesWinWhenAbsoluteElseHomeIsUsed) {
    ScopedEnv home("HOME", "/home/alice");
    {
        ScopedEnv data("XDG_DATA_HOME", "/data/x");
        ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(ScanLogRoot(), "/data/x/QuillonTorvane/ScanLog");
        EXPECT_EQ(ConfigFolder(), "/cfg/QuillonTorvane");
    }
    {
        // A relative path counts as not set, and the result falls back to HOME just as it does for
        // the missing variable below.
        ScopedEnv data("XDG_DATA_HOME", "relative/path");
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(ScanLogRoot(), "/home/alice/.local/share/QuillonTorvane/ScanLog");
        EXPECT_EQ(ConfigFolder(), "/home/alice/.config/QuillonTorvane");
    }
}

TEST(Folders, ScanLogRootIsCreatedPrivate) {
    testing::TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
    std::filesystem::path root;
    ASSERT_EQ(EnsureScanLogRoot(&root), 0);
    EXPECT_EQ(root, dir / "QuillonTorvane/ScanLog");
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    // The mask removes the file type bits, leaving the permissions: full access for the owner and
    // none for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(EnsureScanLogRoot(nullptr), 0);  // again: already there

    // A file in the way is reported, not replaced.
    testing::TempDir other;
    std::filesystem::create_directories(other / "QuillonTorvane");
    {
        FILE* blocker = std::fopen((other / "QuillonTorvane/ScanLog").c_str(), "w");
        std::fclose(blocker);
    }
    // This nests inside the earlier ScopedEnv for the same variable. Destruction runs in reverse
    // order, so the first folder comes back before the original value does.
    ScopedEnv data2("XDG_DATA_HOME", other.path().c_str());
    EXPECT_NE(EnsureScanLogRoot(&root), 0);
}

TEST(Folders, ProgramFolderIsTheExecutablesFolderWithATrailingSlash) {
    const std::string appDir = GetAppDirectory();
    ASSERT_FALSE(appDir.empty());
    EXPECT_EQ(appDir.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(appDir) / "torvane_tests"));
    const auto candidates = ShippedFileCandidates("Languages/English.ini");
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], std::filesystem::path(appDir) / "Languages/English.ini");
    EXPECT_EQ(candidates[1],
              (std::filesystem::path(appDir) / "../share/torvane").lexically_normal() /
                  "Languages/English.ini");
    EXPECT_EQ(candidates[2].filename(), "English.ini");
    EXPECT_EQ(FindShippedFile("torvane_tests"), std::filesystem::path(appDir) / "torvane_tests");
    EXPECT_TRUE(FindShippedFile("no-such-file.ini").empty());
}

TEST(Folders, UsedMarkerIsCreatedOnceAndNeverReplaced) {
    testing::TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir / "not/yet").c_str());
    const std::filesystem::path marker = dir / "not/yet/QuillonTorvane/Used";
    EXPECT_FALSE(HasUsedMarker());
    CreateUsedMarker();  // the data folder and its parents are made on the way
    EXPECT_TRUE(HasUsedMarker());
    EXPECT_EQ(std::filesystem::file_size(marker), 0u);

    // Whatever is there already stays as it is.
    {
        FILE* file = std::fopen(marker.c_str(), "w");
        std::fputs("kept", file);
        std::fclose(file);
    }
    CreateUsedMarker();
    EXPECT_EQ(std::filesystem::file_size(marker), 4u);
}

}  // namespace
}  // namespace torvane
