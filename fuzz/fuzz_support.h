// What the fuzz targets share: a private work folder, and a walk that uses an engine's found
// items the way a front end does.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/recovery_engine.h"
#include "platform/error.h"
#include "platform/path.h"

namespace torvane::fuzz {

// Set-up that must work for a run to mean anything (a log folder in the work folder): a failure
// ends the process.
inline void Require(ErrorCode code) {
    if (code != err::kSuccess)
        std::abort();
}

// On hostile input any call may fail, and failing is then its right answer: the targets look for
// crashes, hangs and reads or writes outside their bounds, not at the results they pass here.
inline void AnyResult(ErrorCode /*code*/) {}

// Work folders are named <temporary folder>/torvane-fuzz-XXXXXX. Each process holds a lock on
// its own folder for as long as it lives; a process that crashed, timed out or was killed (as
// libFuzzer's fork mode ends many) runs no exit handler, but the system drops its lock.
inline constexpr std::string_view kWorkFolderPrefix = "torvane-fuzz-";

// Removes the work folders of processes that are gone: those whose lock can be taken. A folder
// made a moment ago may not be locked yet by its process, so only older ones are looked at.
inline void RemoveAbandonedWorkFolders(const std::filesystem::path& temp) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto recent = fs::file_time_type::clock::now() - std::chrono::seconds(10);
    for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kWorkFolderPrefix) || !entry.is_directory(error) ||
            entry.is_symlink(error) || fs::last_write_time(entry.path(), error) > recent)
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            fs::remove_all(entry.path(), error);
        ::close(fd);
    }
}

// A folder of the process's own below the temporary folder, made at first use and removed at
// exit, so that every write of a run can be checked to stay inside it. Folders left by earlier
// processes that did not get to exit are removed first. The path is never destroyed: the exit
// handler is registered before the static that holds it is complete, and so would run after
// that static's destructor.
inline const std::filesystem::path& WorkFolder() {
    static const std::filesystem::path& folder = *new std::filesystem::path([] {
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        RemoveAbandonedWorkFolders(temp);
        std::string pattern = (temp / (std::string(kWorkFolderPrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        // Kept open (and locked) until the process ends; not handed to programs it starts.
        const int lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(WorkFolder(), ignored);
        });
        return pattern;
    }());
    return folder;
}

// Lists and counts up to 64 folders of the engine's tree from the root, asks for each item's
// folder path, copies up to 64 items into `out` and previews the files. With a `copyLimit`
// (hostile records may claim any size), larger files are only listed and folders are not copied
// whole, since that copies every file below them. A preview that claims more bytes than its
// buffer holds aborts.
inline void ExerciseFoundTree(IFileRecoveryParse& engine, const std::filesystem::path& out,
                              uint64_t copyLimit = std::numeric_limits<uint64_t>::max()) {
    struct Pending {
        FoundFile folder;
        int depth;
        bool root;
    };
    std::deque<Pending> queue{{FoundFile{}, 0, true}};
    std::vector<uint8_t> previewBuffer(4096);
    int copies = 0;
    for (int folders = 0; !queue.empty() && folders < 64; ++folders) {
        const Pending current = queue.front();
        queue.pop_front();
        std::vector<FoundFile> children;
        if (engine.ListChildren(current.root ? nullptr : &current.folder, current.depth,
                                &children) != 0)
            continue;
        int count = 0;
        AnyResult(
            engine.CountFiles(current.root ? nullptr : &current.folder, current.depth, &count));
        for (const FoundFile& child : children) {
            std::string path;
            AnyResult(engine.GetFolderPath(&child, &path));
            const bool limited = copyLimit != std::numeric_limits<uint64_t>::max();
            if (child.isFolder ? !limited : child.size <= copyLimit) {
                if (++copies > 64)
                    return;
                AnyResult(engine.Recover(&child, out / SafeComponentName(child.Name()),
                                         CountSeparators(out.string())));
            }
            if (child.isFolder) {
                queue.push_back({child, current.depth + 1, false});
                continue;
            }
            if (child.size > copyLimit)
                continue;
            std::string previewPath;
            size_t bytes = previewBuffer.size();
            AnyResult(engine.ExtractForPreview(&child, &previewPath, previewBuffer, &bytes, nullptr,
                                               nullptr));
            if (bytes > previewBuffer.size())
                std::abort();
        }
    }
}

}  // namespace torvane::fuzz
