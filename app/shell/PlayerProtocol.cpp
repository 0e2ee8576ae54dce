/*
 * Keeps the latest constructed player in one global pointer, which a destructor clears only while
 * it names the dying object, so deleting a replaced player leaves its successor registered.
 */
#include "app/shell/PlayerProtocol.h"

namespace stage2d::player {

namespace {

PlayerProtocol* g_instance = nullptr;

}  // namespace

PlayerProtocol::PlayerProtocol() { g_instance = this; }

PlayerProtocol::~PlayerProtocol() {
    if (g_instance == this) g_instance = nullptr;
}

PlayerProtocol* PlayerProtocol::getInstance() { return g_instance; }

void PlayerProtocol::purgeInstance() { delete g_instance; }

}  // namespace stage2d::player
