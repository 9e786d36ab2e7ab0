// Checks the disk images built by tests/fixtures/make_images.sh and the
// manifests beside them. Every other image-based test trusts the manifest as
// the truth about what is on a volume, so here it is compared with what the
// file systems' own tools (mtools, ntfs-3g's ntfscat and ntfsls) read back.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture_manifest.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// SHA-256 and the manifest reader
// ---------------------------------------------------------------------------

constexpr std::string_view kMillionASha =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

TEST(Sha256Test, MatchesPublishedVectors) {
    struct Vector {
        std::string message;
        std::string_view digest;
    };
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits in the first block's padding.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrs"
         "mnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'), kMillionASha},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(Sha256Hex(v.message), v.digest) << "message of " << v.message.size() << " bytes";
    }
}

// The sizes sit on both sides of the 64-byte block SHA-256 works in, so bytes left over from one
// Update must be carried into the next. With 64 the input ends on a block edge (15,625 pieces);
// with 65537 it takes 15 full pieces and a last one of 16,945 bytes.
TEST(Sha256Test, InputSplitAnywhereGivesTheSameDigest) {
    const std::string million(1'000'000, 'a');
    const auto* bytes = reinterpret_cast<const uint8_t*>(million.data());
    for (const size_t piece : {1, 3, 55, 63, 64, 65, 4095, 65537}) {
        Sha256 hasher;
        for (size_t pos = 0; pos < million.size(); pos += piece) {
            // std::min shortens the last piece: with pieces of 3, pos ends at 999,999 and one byte
            // remains. Without it the span would reach past the end of the string.
            hasher.Update(
                std::span<const uint8_t>(bytes + pos, std::min(piece, million.size() - pos)));
        }
        EXPECT_EQ(hasher.FinishHex(), kMillionASha) << "pieces of " << piece << " bytes";
    }
}

// Gives each test a fresh folder for its scratch files.
class TempDirTest : public ::testing::Test {
  protected:
    // The unnamed stream is destroyed at the end of its statement, so the content is flushed and
    // the file closed before the path is returned. An existing file of that name is truncated,
    // which lets a test reuse one name for several inputs.
    fs::path WriteFile(const std::string& name, std::string_view content) const {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    TempDir dir_;
};

using Sha256FileTest = TempDirTest;

TEST_F(Sha256FileTest, HashesFilesLargerThanOneReadAndRejectsMissingOnes) {
    EXPECT_EQ(Sha256OfFile(WriteFile("million", std::string(1'000'000, 'a'))), kMillionASha);
    EXPECT_EQ(Sha256OfFile(WriteFile("empty", "")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_THROW(Sha256OfFile(dir_ / "missing"), std::runtime_error);
}

using ManifestReaderTest = TempDirTest;

const std::string kHeader = "path\tsize\tsha256\tdeleted\treused\n";
// Has the shape of a digest, 64 lowercase hex digits, but belongs to no content here. The reader
// tests need only the shape, since their manifests describe files that do not exist.
const std::string kSha(64, 'a');

// Covers what a valid row may hold: "-" for both size and hash of a folder, a space and non-ASCII
// letters inside a path, and a size of 0 that still makes a file. The entries must come back in
// the order of the rows.
TEST_F(ManifestReaderTest, ReadsFoldersFilesAndFlags) {
    const fs::path p = WriteFile("m.tsv", kHeader +
                                              "/Fotoğraf_日本\t-\t-\t1\t0\n"
                                              "/Fotoğraf_日本/a b.jpg\t4096\t" +
                                              kSha +
                                              "\t1\t1\n"
                                              "/empty\t0\t" +
                                              kSha + "\t0\t0\n");
    const std::vector<PlantedFile> m = ReadManifest(p);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].path, "/Fotoğraf_日本");
    EXPECT_TRUE(m[0].isFolder);
    EXPECT_TRUE(m[0].deleted);
    EXPECT_FALSE(m[0].reused);
    EXPECT_EQ(m[1].path, "/Fotoğraf_日本/a b.jpg");
    EXPECT_FALSE(m[1].isFolder);
    EXPECT_EQ(m[1].size, 4096u);
    EXPECT_EQ(m[1].sha256, kSha);
    EXPECT_TRUE(m[1].deleted);
    EXPECT_TRUE(m[1].reused);
    EXPECT_EQ(m[2].size, 0u);
    EXPECT_FALSE(m[2].deleted);
}

TEST_F(ManifestReaderTest, RejectsMalformedInputNamingTheLine) {
    struct Case {
        const char* what;
        std::string content;
        const char* expected;  // must appear in the error message
    };
    const Case cases[] = {
        {"empty file", "", "line 1"},
        {"wrong header", "path\tsize\tsha256\n", "line 1"},
        {"four fields", kHeader + "/a\t1\t" + kSha + "\t0\n", "line 2: expected 5"},
        {"six fields", kHeader + "/a\t1\t" + kSha + "\t0\t0\t0\n", "line 2: expected 5"},
        {"relative path", kHeader + "a.txt\t1\t" + kSha + "\t0\t0\n", "line 2: path"},
        {"trailing slash", kHeader + "/dir/\t-\t-\t0\t0\n", "line 2: path"},
        {"size with letters", kHeader + "/a\t12x\t" + kSha + "\t0\t0\n", "line 2: size"},
        {"negative size", kHeader + "/a\t-5\t" + kSha + "\t0\t0\n", "line 2: size"},
        {"short sha256", kHeader + "/a\t1\tabc\t0\t0\n", "line 2: sha256"},
        {"uppercase sha256", kHeader + "/a\t1\t" + std::string(64, 'A') + "\t0\t0\n",
         "line 2: sha256"},
        {"half a folder", kHeader + "/d\t-\t" + kSha + "\t0\t0\n", "line 2: a folder"},
        {"deleted flag 2", kHeader + "/a\t1\t" + kSha + "\t2\t0\n", "line 2: deleted"},
        {"CRLF line end", kHeader + "/a\t1\t" + kSha + "\t0\t0\r\n", "line 2: reused"},
        {"reused but live", kHeader + "/ok\t1\t" + kSha + "\t0\t0\n/a\t1\t" + kSha + "\t0\t1\n",
         "line 3: only a deleted file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = WriteFile("bad.tsv", c.content);
        try {
            ReadManifest(p);
            // A non-fatal failure, so the remaining cases still run. It is not an exception and
            // therefore does not land in the catch block below.
            ADD_FAILURE() << "accepted a malformed manifest";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string_view(e.what()).find(c.expected), std::string_view::npos)
                << "message was: " << e.what();
        }
    }
    EXPECT_THROW(ReadManifest(dir_ / "missing.tsv"), std::runtime_error);
}

// ---------------------------------------------------------------------------
// The images
// ---------------------------------------------------------------------------

enum class Tool { kMtools, kNtfs3g };

struct ImageCase {
    std::string_view name;
    Tool tool;
    size_t labelOffset;  // where the boot sector names the file system
    std::string_view label;
    unsigned bytesPerSector;
    bool hasReusedFile;  // a deleted file whose clusters were deliberately overwritten
};

// The labels are padded with spaces to the eight bytes they fill on disk, and the comparison
// includes the padding. FAT32 has a longer parameter block than FAT12 and FAT16, which moves its
// label from offset 54 to 82; NTFS has its name at offset 3, right after the jump instruction.
const ImageCase kImageCases[] = {
    {"fat12", Tool::kMtools, 54, "FAT12   ", 512, true},
    {"fat16", Tool::kMtools, 54, "FAT16   ", 512, true},
    {"fat32", Tool::kMtools, 82, "FAT32   ", 512, true},
    {"ntfs512", Tool::kNtfs3g, 3, "NTFS    ", 512, false},
    {"ntfs4k", Tool::kNtfs3g, 3, "NTFS    ", 4096, false},
    {"ntfs64k", Tool::kNtfs3g, 3, "NTFS    ", 512, false},
};

// GoogleTest finds this overload through the namespace of ImageCase and uses it to print the
// parameter. Without it, a failure would show the raw bytes of the struct.
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

// Compares counts, not names: a seventh entry in kFixtureImages stops the build until a row is
// added above, but a row with a wrong name is noticed only when its test runs.
static_assert(std::size(kImageCases) == kFixtureImages.size(), "every built image is checked here");

std::string ShellQuote(std::string_view s) {
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and the quoting opened again: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// mtools needs a UTF-8 locale to match the long names; ntfs-3g's tools use it
// to convert names to UTF-16.
constexpr std::string_view kToolEnv = "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null ";

struct ToolRun {
    int exitCode = -1;
    std::string errors;
};

// Runs a shell command with stdout sent to `out`; returns its exit code and stderr.
ToolRun RunTool(const std::string& command, const fs::path& out) {
    // concat changes the path it is called on, hence the copy. It adds no separator, so "file3"
    // gives "file3.stderr" next to the output file.
    const fs::path err = fs::path(out).concat(".stderr");
    // The variable assignments in front and the redirections behind apply to one simple command,
    // so `command` must not be a pipeline or a list. With /dev/null as its input, a tool that asks
    // a question gets end of file instead of blocking the test.
    const std::string full = std::string(kToolEnv) + command + " </dev/null >" +
                             ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
    const int status = std::system(full.c_str());
    ToolRun run;
    // system() returns a wait status, not an exit code. If the shell could not be started or did
    // not exit normally, the result is -1, which no real exit code (0 to 255) can equal.
    run.exitCode = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    std::ifstream e(err);
    run.errors.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    return run;
}

// Both commands write the file's content to stdout, which RunTool sends to a file. In mtools "::"
// stands for the image given with -i, so "/a/b" becomes "::/a/b", and the final "-" names stdout
// as the target.
std::string ReadCommand(const ImageCase& image, const fs::path& img, const std::string& path) {
    if (image.tool == Tool::kMtools) {
        // mtools would expand * ? [ in the name; no planted name contains them.
        return "mcopy -n -i " + ShellQuote(img.string()) + " " + ShellQuote("::" + path) + " -";
    }
    return "ntfscat " + ShellQuote(img.string()) + " " + ShellQuote(path);
}

// Live entries as the file system's own tool lists them: path -> is a folder.
std::map<std::string, bool> ListWithTool(const ImageCase& image, const fs::path& img,
                                         const fs::path& out) {
    // Both listings are recursive and mark a folder with a trailing slash, for ntfsls because of
    // -F. The parser below relies on that slash to tell folders from files.
    const std::string command = image.tool == Tool::kMtools
                                    ? "mdir -/ -b -i " + ShellQuote(img.string()) + " ::"
                                    : "ntfsls -R -a -F " + ShellQuote(img.string());
    const ToolRun run = RunTool(command, out);
    // A failed listing must not pass for a short or empty one, so it throws with the tool's own
    // message and fails the calling test.
    if (run.exitCode != 0) {
        throw std::runtime_error("listing " + img.string() + " failed: " + run.errors);
    }
    std::ifstream in(out);
    std::map<std::string, bool> entries;
    std::string line;
    std::string dir = "/";  // ntfsls prints "<folder>/:" before each folder's entries
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        if (image.tool == Tool::kMtools) {  // "::/dir/" or "::/dir/file"
            if (line.rfind("::/", 0) != 0) {
                throw std::runtime_error("unexpected mdir line: " + line);
            }
            const bool folder = line.back() == '/';
            // Drops the "::" but keeps the slash after it, so the keys look like manifest paths.
            // "::/dir/" has 7 characters, and 7 - 2 - 1 leaves the 4 of "/dir".
            entries[line.substr(2, line.size() - 2 - (folder ? 1 : 0))] = folder;
        } else if (line.back() == ':') {
            // Entries after this line belong to this folder until the next such line. "/dir/:"
            // becomes "/dir/", and the check below adds the slash where it is missing, so that dir
            // and an entry can simply be joined.
            dir = line.substr(0, line.size() - 1);
            if (dir.back() != '/') {
                dir += '/';
            }
        } else if (line != "./" && line != "../") {
            // The condition above has left out "./" and "../", which name the folder itself and
            // its parent and would count as extra entries. After "/dir/:", the line "sub/" is
            // stored as "/dir/sub", a folder.
            const bool folder = line.back() == '/';
            entries[dir + line.substr(0, line.size() - (folder ? 1 : 0))] = folder;
        }
    }
    return entries;
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // For "/a" the only slash is at 0, and cutting there would give an empty string instead of the
    // root. "/dir/a" gives "/dir". The path must contain a slash, which ReadManifest ensures by
    // rejecting relative paths.
    return slash == 0 ? "/" : path.substr(0, slash);
}

class FixtureImageTest : public TempDirTest, public ::testing::WithParamInterface<ImageCase> {
  protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on an existing
    // image and a manifest that was read completely.
    void SetUp() override {
        image_ = FixtureImagePath(GetParam().name);
        ASSERT_TRUE(fs::is_regular_file(image_)) << image_ << " is missing; run make_images.sh";
        ASSERT_NO_THROW(manifest_ = ReadManifest(FixtureManifestPath(GetParam().name)));
    }

    // The first 4096 bytes: the boot sector of either sector size.
    std::string BootBytes() const {
        std::ifstream in(image_, std::ios::binary);
        std::string boot(4096, '\0');
        in.read(boot.data(), static_cast<std::streamsize>(boot.size()));
        // Cuts the buffer to what was really read. A short or unreadable image gives a short
        // string, not one padded with zeros, so callers must check the size before they index into
        // it.
        boot.resize(static_cast<size_t>(in.gcount()));
        return boot;
    }

    fs::path image_;
    std::vector<PlantedFile> manifest_;
};

unsigned LittleEndian16(const std::string& b, size_t at) {
    // Where char is signed, 0xAA would be extended to a negative number and spoil the result; the
    // casts prevent that. The bytes 55 AA give 0xAA55, and 00 10 give 4096.
    return static_cast<unsigned char>(b[at]) |
           (static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8);
}

TEST_P(FixtureImageTest, BootSectorShowsTheIntendedFileSystem) {
    const ImageCase& c = GetParam();
    const std::string boot = BootBytes();
    // Must come before the reads below: the signature uses bytes 510 and 511, and substr throws if
    // its offset lies past the end.
    ASSERT_GE(boot.size(), 512u);
    EXPECT_EQ(boot.substr(c.labelOffset, c.label.size()), c.label);
    EXPECT_EQ(LittleEndian16(boot, 11), c.bytesPerSector);
    EXPECT_EQ(LittleEndian16(boot, 510), 0xAA55u);
    if (c.tool == Tool::kMtools) {
        // The other FAT labels must not appear where a reader might look for them.
        for (const size_t offset : {size_t{54}, size_t{82}}) {
            if (offset != c.labelOffset) {
                EXPECT_NE(boot.substr(offset, 3), "FAT") << "offset " << offset;
            }
        }
    }
}

TEST_P(FixtureImageTest, ManifestCoversTheCasesRecoveryTestsNeed) {
    const std::string boot = BootBytes();
    ASSERT_GE(boot.size(), 512u);
    // Bytes per sector times sectors per cluster, for example 512 * 8 = 4096. The cast keeps a
    // count of 128 from turning negative where char is signed.
    const uint64_t clusterBytes =
        uint64_t{LittleEndian16(boot, 11)} * static_cast<unsigned char>(boot[13]);

    std::map<std::string, const PlantedFile*> live;
    std::map<std::string, const PlantedFile*> folders;
    for (const PlantedFile& f : manifest_) {
        if (f.isFolder) {
            folders[f.path] = &f;
        }
        if (!f.deleted) {
            // A path may be listed again as deleted, since a new file can take the name of a
            // deleted one, but two live entries of one path cannot exist on a volume.
            EXPECT_TRUE(live.emplace(f.path, &f).second) << f.path << " is listed live twice";
        }
    }
    auto count = [&](auto&& pred) {
        return std::count_if(manifest_.begin(), manifest_.end(), pred);
    };
    // Counts slashes, so a file in the root has depth 1 and "/a/b/c/f" has 4, which is three
    // folders deep.
    auto depth = [](const PlantedFile& f) { return std::count(f.path.begin(), f.path.end(), '/'); };
    const auto liveFile = [](const PlantedFile& f) { return !f.isFolder && !f.deleted; };
    const auto deletedFile = [](const PlantedFile& f) { return !f.isFolder && f.deleted; };

    EXPECT_GT(count(liveFile), 0);
    EXPECT_GT(count(deletedFile), 0);
    EXPECT_GT(count([](const PlantedFile& f) { return f.isFolder && f.deleted; }), 0)
        << "no deleted folder";
    EXPECT_GT(count([](const PlantedFile& f) {
                  // In UTF-8 the bytes of a non-ASCII character have their top bit set, and ASCII
                  // bytes do not.
                  return std::any_of(f.path.begin(), f.path.end(),
                                     [](char ch) { return (ch & 0x80) != 0; });
              }),
              0)
        << "no non-ASCII name";
    EXPECT_GT(count([&](const PlantedFile& f) { return liveFile(f) && depth(f) >= 4; }), 0)
        << "no live file three folders deep";
    EXPECT_GT(count([](const PlantedFile& f) { return !f.isFolder && f.size == 0; }), 0)
        << "no empty file";
    EXPECT_GT(count([&](const PlantedFile& f) { return !f.isFolder && f.size == clusterBytes; }), 0)
        << "no file of exactly one cluster (" << clusterBytes << " bytes)";
    EXPECT_GT(
        count([&](const PlantedFile& f) { return liveFile(f) && f.size > 20 * clusterBytes; }), 0)
        << "no live file of many clusters";
    EXPECT_GT(
        count([&](const PlantedFile& f) { return deletedFile(f) && f.size > 5 * clusterBytes; }), 0)
        << "no deleted file of many clusters";
    // Checks both directions: an image marked hasReusedFile needs at least one such file, and the
    // others must have none.
    EXPECT_EQ(count([](const PlantedFile& f) { return f.reused; }) > 0, GetParam().hasReusedFile);

    // Every entry hangs off a listed folder; a deleted folder holds only deleted
    // entries; at least one live folder keeps a deleted file.
    bool deletedFileInLiveFolder = false;
    for (const PlantedFile& f : manifest_) {
        const std::string parent = ParentOf(f.path);
        // The root has no row in the manifest, so its direct children have no parent to look up.
        if (parent == "/") {
            continue;
        }
        const auto it = folders.find(parent);
        if (it == folders.end()) {
            ADD_FAILURE() << f.path << ": parent folder is not in the manifest";
            continue;
        }
        // Looking at the direct parent is enough: a folder inside a deleted folder must be deleted
        // too, and its own entries are then held to the same rule.
        if (it->second->deleted) {
            EXPECT_TRUE(f.deleted) << f.path << " is live inside a deleted folder";
        } else if (deletedFile(f)) {
            deletedFileInLiveFolder = true;
        }
    }
    EXPECT_TRUE(deletedFileInLiveFolder);
}

TEST_P(FixtureImageTest, ToolListsExactlyTheLiveManifestEntries) {
    std::map<std::string, bool> expected;
    for (const PlantedFile& f : manifest_) {
        if (!f.deleted) {
            expected[f.path] = f.isFolder;
        }
    }
    // Comparing whole maps catches a live entry the tool does not show, an entry the manifest
    // lacks, and a file listed as a folder or the reverse.
    EXPECT_EQ(ListWithTool(GetParam(), image_, dir_ / "listing"), expected);
}

TEST_P(FixtureImageTest, ToolReadsLiveFilesAsHashedAndFindsNoDeletedOnes) {
    std::set<std::string> livePaths;
    for (const PlantedFile& f : manifest_) {
        if (!f.deleted) {
            livePaths.insert(f.path);
        }
    }
    size_t checked = 0;
    for (const PlantedFile& f : manifest_) {
        // If a live entry has taken over a deleted file's path, the tool would read the live one,
        // and the check that deleted files cannot be read would fail wrongly.
        if (f.isFolder || (f.deleted && livePaths.count(f.path) > 0)) {
            continue;
        }
        SCOPED_TRACE(f.path);
        // The counter gives each output its own name, so no file is compared with what an earlier
        // run left behind, and planted names need not be valid in the scratch folder.
        const fs::path out = dir_ / ("file" + std::to_string(checked++));
        const ToolRun run = RunTool(ReadCommand(GetParam(), image_, f.path), out);
        if (f.deleted) {
            EXPECT_NE(run.exitCode, 0)
                << "a deleted file can still be read through the file system";
            continue;
        }
        // Fatal, unlike the checks after it: when the tool fails, the output says nothing about
        // size or hash, and its stderr is the useful message.
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(fs::file_size(out), f.size);
        EXPECT_EQ(Sha256OfFile(out), f.sha256);
    }
    // Without this, a manifest that leads to no check at all would pass.
    EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, FixtureImageTest, ::testing::ValuesIn(kImageCases),
                         [](const ::testing::TestParamInfo<ImageCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must be unique. They replace the default index, as in
                             // Images/FixtureImageTest.<test>/fat12.
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace torvane::testing
