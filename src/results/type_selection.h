// Grouping search results by extension, and the user's choice of file types.
//
// `BuildTypeMap` files each search result under its lower-case extension (with a few aliases, so
// "jpeg" and "jpg" share one node of the type tree). `SelectedTypes` remembers which check box of
// the file-type panel selected each extension; `BuildTypeFilter` turns the selection into the
// filter text of a type search.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/found_file.h"

namespace torvane {

// Extension -> the search results with that extension. The pointers refer to records in the
// caller's result list, which must outlive the map.
using TypeMap = std::map<std::string, std::vector<const FoundFile*>>;

// Extension text of a result without one.
inline constexpr std::string_view kUnknownExtension = "unknow";
// Extension key of the "other files" category.
inline constexpr std::string_view kOtherTypesKey = "other";

// The key under which a name is filed: its lower-case extension after aliasing, or "unknow".
std::string TypeMapKey(std::string_view name);

// Clears `map` and files every record of `results` under its key, in result order.
void BuildTypeMap(std::span<const FoundFile> results, TypeMap* map);

// Opaque handle of the check box that selected an extension; the front end gives it meaning.
using TypeCheckBox = const void*;
// Extension as written in the file-type panel ("jpg", "other") -> its check box.
using SelectedTypeMap = std::map<std::string, TypeCheckBox>;

// The process-wide selection, used only from the user-interface thread.
SelectedTypeMap& SelectedTypes();

// Maps every "|"-separated piece of `extensions` to `checkBox`, replacing an earlier mapping.
// Empty pieces are skipped.
void AddSelectedTypes(SelectedTypeMap& selection, std::string_view extensions,
                      TypeCheckBox checkBox);
// Removes every "|"-separated piece of `extensions` that is present.
void RemoveSelectedTypes(SelectedTypeMap& selection, std::string_view extensions);

// "*.a|*.b|..." for the selected keys in ascending order, or all five category lists when
// nothing is selected.
std::string BuildTypeFilter(const SelectedTypeMap& selection);

}  // namespace torvane
