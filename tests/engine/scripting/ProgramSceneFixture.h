#pragma once
// The scene fixture of the binding tests with every upward hook a game has,
// installed through the player's own installer (ProgramHooks, never hook by
// hook): what a script reaches through them runs as in the program. Fonts
// load through the director's texture cache and announce atlas purges through
// its dispatcher, the director's purge empties the glyph atlases, the renderer
// culls through the running scene's camera, the GL layer reads the director's
// matrices, the audio engine and request answers tick on the director's
// scheduler, actions run through the action manager. A fixture that needs
// more adds it on top, and calls ProgramSceneTest::prepareDirector() from its
// own.

#include "engine/scripting/bindings/SceneBindingFixture.h"
#include "support/ProgramHooks.h"

class ProgramSceneTest : public SceneBindingTest {
protected:
    // Each director the fixture makes (a test may close and open the engine).
    void prepareDirector() override { hooks.directorMade(); }

    // Made with the fixture, before any director: the director's
    // construction reads the action runner's factory.
    stage2d::test::ProgramHooks hooks;
};
