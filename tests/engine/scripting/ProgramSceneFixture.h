#pragma once
// The scene fixture of the binding tests with every upward hook a game has,
// installed through the player's own installer (never hook by hook): what a
// script reaches through them runs as in the program. Fonts load through the
// director's texture cache and announce atlas purges through its dispatcher,
// the director's purge empties the glyph atlases, the renderer culls through
// the running scene's camera, the audio engine and request answers tick on
// the director's scheduler, actions run through the action manager.

#include "app/connections/EngineConnections.h"
#include "engine/scripting/bindings/SceneBindingFixture.h"

class ProgramSceneTest : public SceneBindingTest {
protected:
    void SetUp() override {
        // Before the director is made: it reads the action runner's factory.
        stage2d::connectEngineBeforeDirector();
        SceneBindingTest::SetUp();
    }

    void TearDown() override {
        SceneBindingTest::TearDown();
        stage2d::disconnectEngine();
    }

    // Each director the fixture makes (a test may close and open the engine).
    void prepareDirector() override { stage2d::connectEngineToDirector(); }
};
