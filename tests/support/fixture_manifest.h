// Access to the disk images built by tests/fixtures/make_images.sh and to the
// manifests that say what was planted in them.
//
// Manifest format (OUTDIR/<image>.manifest.tsv, UTF-8, "\n" line ends):
//   path<TAB>size<TAB>sha256<TAB>deleted<TAB>reused       <- header, exactly this
//   /Pictures<TAB>-<TAB>-<TAB>0<TAB>0                     <- a folder
//   /Pictures/a.jpg<TAB>60000<TAB><64 hex><TAB>1<TAB>0    <- a file
// path is absolute inside the volume, "/"-separated, starting with "/".
// Folders are listed too, with size and sha256 both "-". deleted is 0 or 1;
// reused is 1 only for a deleted file whose clusters were later given to
// another file on purpose (its content can no longer be recovered intact).
// Live entries (deleted=0) are listed as well; the manifest names every file
// and folder that the builder put on the volume.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::testing {

struct PlantedFile {
    std::string path;    // e.g. "/Pictures/Fotoğraf_ümlaut_日本/a.jpg"
    uint64_t size = 0;   // bytes; 0 for folders
    std::string sha256;  // 64 lowercase hex digits; empty for folders
    bool deleted = false;
    bool reused = false;
    bool isFolder = false;
};

// Parses a manifest. Throws std::runtime_error naming the file and line on a
// missing file, a wrong header or any malformed line.
std::vector<PlantedFile> ReadManifest(const std::filesystem::path& manifestPath);

// Incremental SHA-256 (FIPS 180-4), for hashing data that arrives in pieces.
class Sha256 {
  public:
    Sha256();
    void Update(std::span<const uint8_t> data);
    // Returns the digest as 64 lowercase hex digits. The object is spent
    // afterwards; further calls to Update or FinishHex are not allowed.
    std::string FinishHex();

  private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t totalBytes_ = 0;
    bool finished_ = false;
};

std::string Sha256Hex(std::span<const uint8_t> data);
std::string Sha256Hex(std::string_view data);
// Throws std::runtime_error if the file cannot be opened or read.
std::string Sha256OfFile(const std::filesystem::path& file);

// The folder holding the images: the value of TORVANE_FIXTURE_DIR. Throws
// std::runtime_error with a hint on how to build the images if it is unset
// or not a folder.
std::filesystem::path FixtureDir();

// Names of the images make_images.sh builds, without ".img".
inline constexpr std::array<std::string_view, 6> kFixtureImages = {"fat12",   "fat16",  "fat32",
                                                                   "ntfs512", "ntfs4k", "ntfs64k"};

// FixtureDir()/<name>.img and FixtureDir()/<name>.manifest.tsv.
std::filesystem::path FixtureImagePath(std::string_view name);
std::filesystem::path FixtureManifestPath(std::string_view name);

}  // namespace torvane::testing
