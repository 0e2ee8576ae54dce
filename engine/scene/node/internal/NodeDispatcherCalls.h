#pragma once

// The calls a node makes on its event dispatcher. The dispatcher and the scene
// graph are built side by side: a call the dispatcher does not offer yet does
// nothing here, and starts working, with no change to the node, once the
// dispatcher declares it.

namespace stage2d::node_dispatcher {

template <typename Dispatcher, typename N>
void setDirtyForNode(Dispatcher* dispatcher, N* node) {
    if constexpr (requires { dispatcher->setDirtyForNode(node); }) {
        if (dispatcher) dispatcher->setDirtyForNode(node);
    }
}

template <typename Dispatcher, typename N>
void pauseListeners(Dispatcher* dispatcher, N* node) {
    if constexpr (requires { dispatcher->pauseEventListenersForTarget(node, false); }) {
        if (dispatcher) dispatcher->pauseEventListenersForTarget(node, false);
    }
}

template <typename Dispatcher, typename N>
void resumeListeners(Dispatcher* dispatcher, N* node) {
    if constexpr (requires { dispatcher->resumeEventListenersForTarget(node, false); }) {
        if (dispatcher) dispatcher->resumeEventListenersForTarget(node, false);
    }
}

template <typename Dispatcher, typename N>
void removeListeners(Dispatcher* dispatcher, N* node) {
    if constexpr (requires { dispatcher->removeEventListenersForTarget(node, false); }) {
        if (dispatcher) dispatcher->removeEventListenersForTarget(node, false);
    }
}

}  // namespace stage2d::node_dispatcher
