/*
 * Wraps deleting, freeing, retaining and releasing in macros that can be used as ordinary
 * statements. Each do/while (0) body forms one statement, so the macro and its semicolon fit
 * between an if and its else. Most of these macros evaluate the argument more than once, so pass a
 * plain variable, not an expression with side effects.
 */
#pragma once

#include <cstdlib>
#include <new>

// Small helpers every subsystem uses for owned pointers and Ref counts.

#define STAGE2D_SAFE_DELETE(p) \
    do {                       \
        delete (p);            \
        (p) = nullptr;         \
    } while (0)

// For memory from new[] only; a null pointer is fine, since delete[] ignores it.
#define STAGE2D_SAFE_DELETE_ARRAY(p) \
    do {                             \
        delete[](p);                 \
        (p) = nullptr;               \
    } while (0)

#define STAGE2D_SAFE_FREE(p) \
    do {                     \
        if (p) {             \
            std::free(p);    \
            (p) = nullptr;   \
        }                    \
    } while (0)

// The pointer keeps its value afterwards, so it must not be used again unless another reference
// still holds the object.
#define STAGE2D_SAFE_RELEASE(p) \
    do {                        \
        if (p) {                \
            (p)->release();     \
        }                       \
    } while (0)

#define STAGE2D_SAFE_RELEASE_NULL(p) \
    do {                             \
        if (p) {                     \
            (p)->release();          \
            (p) = nullptr;           \
        }                            \
    } while (0)

#define STAGE2D_SAFE_RETAIN(p) \
    do {                       \
        if (p) {               \
            (p)->retain();     \
        }                      \
    } while (0)

// Declares `static T* create()`: a new object, initialised with init(),
// handed back autoreleased; null (and nothing leaked) when init fails.
#define STAGE2D_CREATE_FUNC(Type)               \
    static Type* create() {                     \
        Type* pRet = new (std::nothrow) Type(); \
        if (pRet && pRet->init()) {             \
            pRet->autorelease();                \
            return pRet;                        \
        }                                       \
        delete pRet;                            \
        return nullptr;                         \
    }

// Left without the do/while wrapper, inside which break would leave only the wrapper, not the
// caller's loop or switch.
#define STAGE2D_BREAK_IF(cond) \
    if (cond) break

#define STAGE2D_UNUSED_PARAM(unusedparam) (void)unusedparam
