// The whole result tree of an engine, listed folder by folder from the root as a front end does.
#pragma once

#include <map>
#include <string>

#include "engine/recovery_engine.h"

namespace torvane::testing {

// A listed item with the depth its folder was listed at.
struct ListedItem {
    FoundFile record;
    int depth = 0;
};

// Items by path ("/A/b.txt", folders too).
using ListedTree = std::map<std::string, ListedItem>;

// Lists every folder at its depth, breadth first. Bounded, so that a broken relation fails a test
// instead of hanging it.
ListedTree ListTree(IFileRecoveryParse& engine);

}  // namespace torvane::testing
