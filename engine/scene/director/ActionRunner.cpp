/*
 * Holds one process-wide factory in a function-local static, empty until set, which Director::init
 * reads to make its runner.
 */
#include "scene/director/ActionRunner.h"

#include <utility>

namespace stage2d {

namespace {
ActionRunnerFactory& installedFactory() {
    static ActionRunnerFactory factory;
    return factory;
}
}  // namespace

void setActionRunnerFactory(ActionRunnerFactory factory) { installedFactory() = std::move(factory); }

const ActionRunnerFactory& getActionRunnerFactory() { return installedFactory(); }

}  // namespace stage2d
