// The found files grouped into the type nodes of the type tree: one node per type key, under the
// category of the catalogue option that selected the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "results/type_selection.h"
#include "workflow/found_file_list.h"

namespace torvane::ui {

struct FileTypeOption;

struct TypeNode {
    int category = 0;                        // index into kFileTypeGroups
    const FileTypeOption* option = nullptr;  // what labels the node and gives its icon
    std::string key;                         // "jpg", "unknow"
    std::vector<uint32_t> files;             // indices into the results, in result order
};

// The nodes of `results`: for each type key in ascending order, the option `selection` maps it
// to, or the other files' option for a key no option names. Nodes are grouped by category in
// the tree's order, ascending keys within each, and the node of names without an extension
// comes last among the other files.
std::vector<TypeNode> GroupIntoTypeNodes(const workflow::FoundFileList& results,
                                         const SelectedTypeMap& selection);

// "JPG/JPEG (3)" for a node of a catalogue type, "UNKNOW Files (1)" and "DAT Files (2)" for the
// other files.
std::string TypeNodeLabel(const TypeNode& node);

}  // namespace torvane::ui
