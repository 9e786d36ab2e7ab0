// A FUSE file system for tests that serves one image file as /disk.img, read-only, and answers
// every read touching a "bad" byte range with EIO, the way a disk with unreadable sectors does.
//
//   torvane_bad_sector_fuse IMAGE MOUNTPOINT LOG [delay:MS] [START:LENGTH ...]
// delay:MS makes every good read of 64 KiB or more take that many milliseconds longer, like a
// slow disk. Each read is
// appended to LOG as "OFFSET LENGTH ok|eio" (flushed at once), so that a test can count which bytes
// the program under test read. Runs in the foreground until unmounted.
#define FUSE_USE_VERSION 31

#include <fuse3/fuse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kFileName = "/disk.img";
constexpr uint64_t kSlowReadBytes = 65536;

struct Range {
    uint64_t start;
    uint64_t length;
};

struct Served {
    int imageFd = -1;
    uint64_t size = 0;
    FILE* log = nullptr;
    std::vector<Range> bad;
    unsigned delayMs = 0;
};

Served g_served;

bool TouchesBad(uint64_t offset, uint64_t length) {
    for (const Range& range : g_served.bad) {
        if (offset < range.start + range.length && range.start < offset + length)
            return true;
    }
    return false;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kFileName) != 0)
        return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(g_served.size);
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, kFileName + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    if (std::strcmp(path, kFileName) != 0)
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    // No page cache: every read the kernel is asked for reaches this server, and is counted.
    fi->direct_io = 1;
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    const auto start = static_cast<uint64_t>(offset);
    uint64_t length = size;
    if (start >= g_served.size)
        length = 0;
    else if (length > g_served.size - start)
        length = g_served.size - start;
    const bool bad = length != 0 && TouchesBad(start, length);
    // Transfer time of large reads; failing and single-sector reads answer at once.
    if (g_served.delayMs != 0 && !bad && length >= kSlowReadBytes)
        ::usleep(g_served.delayMs * 1000);
    std::fprintf(g_served.log, "%llu %llu %s\n", static_cast<unsigned long long>(start),
                 static_cast<unsigned long long>(length), bad ? "eio" : "ok");
    std::fflush(g_served.log);
    if (bad)
        return -EIO;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(g_served.imageFd, buffer + done, length - done,
                                  offset + static_cast<off_t>(done));
        if (n <= 0)
            return -EIO;
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s IMAGE MOUNTPOINT LOG [START:LENGTH ...]\n", argv[0]);
        return 2;
    }
    g_served.imageFd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (g_served.imageFd < 0 || ::fstat(g_served.imageFd, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    g_served.size = static_cast<uint64_t>(st.st_size);
    g_served.log = std::fopen(argv[3], "a");
    if (g_served.log == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        if (std::sscanf(argv[i], "delay:%u", &g_served.delayMs) == 1)
            continue;
        unsigned long long start = 0;
        unsigned long long length = 0;
        if (std::sscanf(argv[i], "%llu:%llu", &start, &length) != 2) {
            std::fprintf(stderr, "bad range '%s'\n", argv[i]);
            return 2;
        }
        g_served.bad.push_back({start, length});
    }
    fuse_operations operations{};
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    // Foreground, single-threaded (the log stays in order), readable by the loop driver.
    std::vector<char*> fuseArgs = {argv[0],
                                   argv[2],
                                   const_cast<char*>("-f"),
                                   const_cast<char*>("-s"),
                                   const_cast<char*>("-o"),
                                   const_cast<char*>("ro,allow_other")};
    return fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &operations, nullptr);
}
