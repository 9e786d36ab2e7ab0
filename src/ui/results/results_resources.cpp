#include "ui/results/results_resources.h"

#include <QtGlobal>

// Outside any namespace: the resource's registration function lives at global scope.
static bool InitResultsResources() {
    Q_INIT_RESOURCE(results_page);
    return true;
}

namespace torvane::ui {

namespace {

// Registered before main, so that a window may load the layouts before it makes the pages.
const bool kRegistered = InitResultsResources();

}  // namespace

void EnsureResultsResources() {
    Q_UNUSED(kRegistered);
}

}  // namespace torvane::ui
