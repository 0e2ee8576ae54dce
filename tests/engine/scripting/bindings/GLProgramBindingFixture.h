#pragma once
// BindingTest on the process's real GL context for scripts that build shader
// programs and program states: the render state is set up first, and the
// program caches, the render state and the GL state cache go at the end, with
// the pool's objects.

#include <string>

#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/ProgramStateCache.h"
#include "renderer/gl/RenderState.h"
#include "support/GLContext.h"

class GLProgramBindingTest : public BindingTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(stage2d::test::ensureGLContext(&error)) << error;
        BindingTest::SetUp();
        stage2d::GL::invalidateStateCache();
        stage2d::RenderState::initialize();
    }
    void TearDown() override {
        lua_settop(L, 0);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        stage2d::ProgramStateCache::destroyInstance();
        stage2d::GLProgramCache::destroyInstance();
        stage2d::RenderState::finalize();
        stage2d::GL::invalidateStateCache();
    }

    // The engine object of the script global `name` when it is a `luaType`
    // (null otherwise).
    template <class T>
    T* global(const char* name, const char* luaType) {
        lua_getglobal(L, name);
        T* object = nullptr;
        const bool ok = luaval_to_object<T>(L, -1, luaType, &object);
        lua_pop(L, 1);
        return ok ? object : nullptr;
    }
};
