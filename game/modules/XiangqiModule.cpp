#include "game/modules/XiangqiModule.h"

#include <mutex>
#include <new>

#include <lua.hpp>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "game/modules/PositionHandles.h"
#include "game/modules/ScriptPosition.h"
#include "game/xiangqi/EngineLock.h"
#include "game/xiangqi/MoveGeneration.h"
#include "game/xiangqi/OpeningBook.h"
#include "game/xiangqi/Search.h"
#include "scripting/lua/GlobalModule.h"

// The script functions raise errors by long-jumping (Lua is C here): they check
// their arguments first and leave all work with C++ objects (locks, positions) to
// helpers that have returned before anything can be raised.

namespace stage2d {
namespace {

constexpr const char* kMetatable = "XiangqiMetatable";
// Registry key of the value whose finaliser abandons a running search.
constexpr const char* kCloseWatchKey = "Xiangqi.closeWatch";

// The full userdata behind a script position.
struct PositionObject {
    ScriptPosition position;
    int64_t handle = 0;  // 0 until getLight hands one out
    // Set by __gc. Another object's finaliser may still hold the position, and
    // Lua frees it later without finalising it again: it must hand out nothing.
    bool finalised = false;
};

// Status codes of makeMove.
enum MoveStatus : int {
    kRefused = 0,
    kOrdinary = 1,
    kCapture = 2,
    kCheck = 3,
    kMate = 4,
    kMoverWinsPerpetual = 5,   // the side now to move gave every check: it loses
    kMoverLosesPerpetual = 8,  // the mover gave every check
    kRepetitionDraw = 10,
    kMoveLimitDraw = 11,
};

bool isMoveValue(lua_Integer move) { return move >= 0 && move <= 65535; }

// --- helpers (never raise)

void setUpStart(PositionObject* object) {
    new (object) PositionObject();
    xiangqi::XiangqiPosition start;
    start.setStartPosition();
    object->position.storeFrom(start);
}

// Moves arrive from scripts as ints, already checked to lie within 0..65535.

bool isLegal(const PositionObject* object, int move) {
    xiangqi::XiangqiPosition position;
    object->position.copyTo(position);
    return xiangqi::isPseudoLegal(position, xiangqi::Move(move));
}

// Plays `move` for the side to move and returns its status code, or kRefused
// (object unchanged) for an empty from-square, a move the piece cannot make, or
// one that leaves the mover's king attacked.
int play(PositionObject* object, int scriptMove) {
    const xiangqi::Move move = xiangqi::Move(scriptMove);
    xiangqi::XiangqiPosition position;
    object->position.copyTo(position);
    if (position.board[xiangqi::moveFrom(move)] == 0) return kRefused;
    // Movement rules first: without this a script could move the opponent's pieces.
    if (!xiangqi::isPseudoLegal(position, move)) return kRefused;
    // A game without captures may outgrow the history; the engine's search makes
    // the same room, so the moves it suggests are always playable.
    position.keepRecentHistory(1);
    if (!position.playMove(move)) return kRefused;

    const xiangqi::MoveRecord last = position.history[position.moveCount - 1];
    int status;
    if (xiangqi::hasNoEscape(position)) {
        status = kMate;
    } else if (const int repetition = position.repetitionStatus(3)) {
        position.distance = 1;
        const int score = xiangqi::repetitionScore(position, repetition);
        position.distance = 0;
        status = score < -xiangqi::winValue  ? kMoverWinsPerpetual
                 : score > xiangqi::winValue ? kMoverLosesPerpetual
                                             : kRepetitionDraw;
    } else if (position.moveCount > 100) {
        status = kMoveLimitDraw;
    } else if (last.givesCheck != 0) {
        status = kCheck;
    } else if (last.captured != 0) {
        status = kCapture;
    } else {
        status = kOrdinary;
    }
    // A capture is irreversible: the move count and the repetition look-back start
    // again, whether or not the capture also gives check.
    if (last.captured != 0) position.resetHistory();

    if (object->handle != 0) {
        const auto guard = PositionHandles::lockForWriting();
        object->position.storeFrom(position);
    } else {
        object->position.storeFrom(position);
    }
    return status;
}

int computerMove(const PositionObject* object, int level) {
    xiangqi::XiangqiPosition position;
    object->position.copyTo(position);
    return xiangqi::findComputerMove(position, level);
}

int computerMoveByHandle(int64_t handle, int level) {
    const xiangqi::SearchTicket ticket = xiangqi::askForSearch();  // before waiting for the lock
    std::lock_guard<std::recursive_mutex> guard(xiangqi::engineLock());
    xiangqi::XiangqiPosition position;
    if (!PositionHandles::copy(handle, position)) return 0;
    return xiangqi::findComputerMove(position, level, ticket);
}

// --- script functions

PositionObject* checkPosition(lua_State* L) {
    auto* object = static_cast<PositionObject*>(luaL_checkudata(L, 1, kMetatable));
    if (object->finalised) luaL_error(L, "Xiangqi position used after it was collected");
    return object;
}

// @script Xiangqi.new
//   Xiangqi.new() -> position
//   A new position at the start of a game, Red to move.
int xiangqiNew(lua_State* L) {
    const int given = lua_gettop(L);
    if (given != 0) return luaL_error(L, "Illegal param num for Xiangqi.new, required 0, provided %d", given);
    auto* object = static_cast<PositionObject*>(lua_newuserdata(L, sizeof(PositionObject)));
    setUpStart(object);
    luaL_setmetatable(L, kMetatable);
    return 1;
}

// @script Xiangqi.loadBook
//   Xiangqi.loadBook()
//   Reads the opening book xiangqi.dat through the search paths; call it before Xiangqi.new. Without
//   it the computer searches from the first move.
int xiangqiLoadBook(lua_State* L) {
    const int given = lua_gettop(L);
    if (given != 0) return luaL_error(L, "Illegal param num for Xiangqi.loadBook, required 0, provided %d", given);
    xiangqi::loadBook();  // takes the engine lock for the whole load
    return 0;
}

// @script XiangqiMetatable:getLight
//   position:getLight() -> integer
//   A handle to the position for exeOneMove(handle, level) on a luaproc worker; the same for the
//   position's life.
int xiangqiGetLight(lua_State* L) {
    const int given = lua_gettop(L);
    if (given != 1) return luaL_error(L, "Illegal param num for Xiangqi.getLight, required 1, provided %d", given);
    PositionObject* object = checkPosition(L);
    if (object->handle == 0) object->handle = PositionHandles::add(&object->position);
    lua_pushinteger(L, static_cast<lua_Integer>(object->handle));
    return 1;
}

// @script XiangqiMetatable:getPieces
//   position:getPieces() -> {[square] = piece code}
//   The occupied squares only.
int xiangqiGetPieces(lua_State* L) {
    const int given = lua_gettop(L);
    if (given != 1) return luaL_error(L, "Illegal param num for Xiangqi.getPieces, required 1, provided %d", given);
    const PositionObject* object = checkPosition(L);
    lua_createtable(L, 0, 32);
    for (int square = 0; square < xiangqi::kBoardSize; ++square) {
        const int code = object->position.board[square];
        if (code == 0) continue;
        lua_pushinteger(L, code);
        lua_rawseti(L, -2, square);
    }
    return 1;
}

// @script XiangqiMetatable:isLegalMove
//   position:isLegalMove(move: integer) -> boolean
//   Whether the piece on the move's from-square may go to its to-square (by its movement rules).
int xiangqiIsLegalMove(lua_State* L) {
    const int given = lua_gettop(L);
    if (given != 2) return luaL_error(L, "Illegal param num for Xiangqi.isLegalMove, required 2, provided %d", given);
    const PositionObject* object = checkPosition(L);
    const lua_Integer move = luaL_checkinteger(L, 2);
    lua_pushboolean(L, isMoveValue(move) && isLegal(object, static_cast<int>(move)));
    return 1;
}

// @script XiangqiMetatable:makeMove
//   position:makeMove(move: integer) -> false | true, status
//   Status: 1 a move, 2 a capture, 3 check, 4 mate, 5 the side now to move gave every check (it
//   loses), 8 the mover gave every check (it loses), 10 a draw by repetition, 11 a draw by the move
//   limit. False, the position unchanged, for a move the rules refuse.
int xiangqiMakeMove(lua_State* L) {
    const int given = lua_gettop(L);
    if (given != 2) return luaL_error(L, "Illegal param num for Xiangqi.makeMove, required 2, provided %d", given);
    PositionObject* object = checkPosition(L);
    const lua_Integer move = luaL_checkinteger(L, 2);
    const int status = isMoveValue(move) ? play(object, static_cast<int>(move)) : kRefused;
    if (status == kRefused) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, 1);
    lua_pushinteger(L, status);
    return 2;
}

// @script XiangqiMetatable:getOneMove
//   position:getOneMove(level: integer) -> move
//   The computer's move for the side to move, searched at level 1 to 10 (0 when it has none).
//   Blocks until the search ends: run it on a luaproc worker (exeOneMove) in a game.
int xiangqiGetOneMove(lua_State* L) {
    const int given = lua_gettop(L);
    if (given != 2) return luaL_error(L, "Illegal param num for Xiangqi.getOneMove, required 2, provided %d", given);
    const PositionObject* object = checkPosition(L);
    const lua_Integer level = luaL_checkinteger(L, 2);
    lua_pushinteger(L, computerMove(object, saturateTo<int>(level)));  // the lock lives in the helper
    return 1;
}

int xiangqiCollect(lua_State* L) {
    auto* object = static_cast<PositionObject*>(luaL_checkudata(L, 1, kMetatable));
    if (object->handle != 0) {
        PositionHandles::remove(object->handle);
        object->handle = 0;
    }
    object->finalised = true;
    return 0;
}

// When the state closes, luaproc waits for its processes to end; one in the
// middle of a deep search would keep the program up for seconds for an answer
// nobody reads. Made after luaproc's own finaliser, this one runs before it.
int abandonSearchOnClose(lua_State*) {
    if (xiangqi::abandonSearch()) log("Xiangqi: the running search was abandoned: its script state closed");
    return 0;
}

void watchClose(lua_State* L) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, kCloseWatchKey) != LUA_TNIL) {
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    lua_newuserdata(L, 0);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, abandonSearchOnClose);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kCloseWatchKey);
}

}  // namespace

// A luaproc worker's global exeOneMove(handle, level) -> move: getOneMove for the
// position of a getLight handle (0 when the position has gone).
int xiangqiExeOneMove(lua_State* L) {
    const int given = lua_gettop(L);
    if (given != 2) return luaL_error(L, "Illegal param num for Xiangqi.exeOneMove, required 2, provided %d", given);
    const lua_Integer handle = luaL_checkinteger(L, 1);
    const lua_Integer level = luaL_checkinteger(L, 2);
    lua_pushinteger(L, computerMoveByHandle(static_cast<int64_t>(handle), saturateTo<int>(level)));
    return 1;
}

int luaopen_Xiangqi(lua_State* L) {
    static const luaL_Reg methods[] = {
        {"getLight", xiangqiGetLight}, {"getPieces", xiangqiGetPieces},   {"isLegalMove", xiangqiIsLegalMove},
        {"makeMove", xiangqiMakeMove}, {"getOneMove", xiangqiGetOneMove}, {nullptr, nullptr},
    };
    static const luaL_Reg functions[] = {
        {"new", xiangqiNew},
        {"loadBook", xiangqiLoadBook},
        {nullptr, nullptr},
    };

    luaL_newmetatable(L, kMetatable);  // or the existing one
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    luaL_setfuncs(L, methods, 0);
    // Collected positions give up their handles, so workers cannot reach freed memory.
    lua_pushcfunction(L, xiangqiCollect);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    watchClose(L);

    openGlobalModule(L, "Xiangqi", functions);
    return 1;
}

}  // namespace stage2d
