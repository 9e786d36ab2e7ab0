#include "cli/file_system_choice.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "workflow/source_engine.h"

namespace torvane::cli {

Outcome CheckFileSystemChoice(const CommandLine& line) {
    SourceDevice device;
    if (!workflow::ResolveSessionSource(line.source, &device).ok())
        return Outcome::kDone;
    const VolumeKind volume = workflow::SourceVolumeKind(line.source, device);
    if (line.fileSystem.empty()) {
        const std::string found = volume.name();
        if (!line.deep && found.starts_with("ext")) {
            // The ext engine finds nothing: an empty result would read as "nothing deleted".
            std::fflush(stdout);
            std::fprintf(stderr,
                         "torvane-cli: note: %s holds %s; the fast scan reads FAT and NTFS only, "
                         "--deep sweeps it for files known by their content\n",
                         line.source.c_str(), found.c_str());
        }
        if (!volume.ambiguous())
            return Outcome::kDone;
        std::string names;
        for (const std::string& name : volume.matches)
            names += (names.empty() ? "" : ", ") + name;
        PrintError(line.source + ": the signatures of two file systems match (" + names +
                   "); name the one to read with --fs ntfs or --fs fat");
        return Outcome::kFailed;
    }
    const bool wantNtfs = line.fileSystem == "ntfs";
    const bool held =
        std::any_of(volume.matches.begin(), volume.matches.end(), [&](const std::string& name) {
            return wantNtfs ? name == "NTFS" : name.starts_with("FAT");
        });
    if (held)
        return Outcome::kDone;
    PrintError(line.source + " holds no " + (wantNtfs ? "NTFS" : "FAT") +
               " file system at its start (found: " + volume.Text() + ")");
    return Outcome::kFailed;
}

}  // namespace torvane::cli
