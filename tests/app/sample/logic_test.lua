-- The sample game's model, headless: board geometry, the tap state machine
-- against the real engine and against scripted outcomes, the search on a
-- luaproc worker, and the rating. Run by stage2d-luarun with the project
-- folder as argument 1.

local project = assert(arg[1], "usage: logic_test.lua PROJECT_FOLDER")
package.path = project .. "/src/?.lua;" .. package.path

local board = require("xiangqi.board")
local Game = require("xiangqi.game")
local Ai = require("xiangqi.ai")
local Rating = require("xiangqi.rating")
local Sound = require("xiangqi.sound")
local notation = require("xiangqi.notation")

local function check(label, actual, expected)
    if actual ~= expected then
        error(string.format("%s: expected %s, got %s", label, tostring(expected), tostring(actual)), 2)
    end
end

local function sq(file, rank) -- "h", 2 -> square as Red's notation names it
    return board.square(string.byte(file) - string.byte("a"), 9 - rank)
end

-- Board geometry -----------------------------------------------------------
do
    local seen = 0
    for row = 0, 9 do
        for column = 0, 8 do
            local square = board.square(column, row)
            local c, r = board.columnRow(square)
            check("round trip", c * 10 + r, column * 10 + row)
            seen = seen + 1
        end
    end
    check("squares", seen, 90)
    for _, bad in ipairs({ { -1, 0 }, { 9, 0 }, { 0, -1 }, { 0, 10 } }) do
        check("outside", board.square(bad[1], bad[2]), nil)
    end
    check("outside square", board.columnRow(0), nil)
    check("red king", board.square(4, 9), 16 * 12 + 7)
    local move = board.move(sq("h", 2), sq("e", 2))
    check("move text", board.moveText(move), "h2e2")
    check("move parts", board.moveFrom(move) .. "," .. board.moveTo(move), sq("h", 2) .. "," .. sq("e", 2))
    check("characters", board.character(8) .. board.character(14) .. board.character(16) .. board.character(22),
          "帅兵将卒")
    check("no piece", board.character(0), nil)

    local layout = board.layout(80, 68, 56)
    local x, y = layout.point(board.square(0, 9))
    check("origin", x .. "," .. y, "80,68")
    x, y = layout.point(board.square(8, 0))
    check("far corner", x .. "," .. y, (80 + 8 * 56) .. "," .. (68 + 9 * 56))
    for _, square in ipairs({ board.square(0, 0), board.square(4, 5), board.square(8, 9) }) do
        local px, py = layout.point(square)
        check("tap on point", layout.squareAt(px + 10, py - 10), square)
    end
    check("between points", layout.squareAt(80 + 28, 68 + 28), nil)
    check("off the board", layout.squareAt(80 - 56, 68), nil)
end

-- Taps against the real engine -------------------------------------------------
do
    local game = Game.new(Xiangqi)
    local cannon, target = sq("h", 2), sq("e", 2)
    local before = game:pieces()
    check("black piece", game:tap(sq("h", 7)).kind, "ignored")
    check("empty, nothing selected", game:tap(sq("e", 4)).kind, "ignored")
    check("select", game:tap(cannon).kind, "select")
    check("deselect", game:tap(cannon).kind, "deselect")
    check("select again", game:tap(cannon).kind, "select")
    check("reselect other", game:tap(sq("b", 2)).kind, "select")
    check("back to cannon", game:tap(cannon).kind, "select")

    -- A cannon does not move diagonally: refused, nothing changes, selection kept.
    local refused = game:tap(sq("g", 4))
    check("refused", refused.kind, "refused")
    check("selection kept", game.selected, cannon)
    check("turn kept", game.turn, "red")
    for square, code in pairs(before) do check("unchanged " .. square, game:pieces()[square], code) end

    local moved = game:tap(target)
    check("moved", moved.kind, "move")
    check("status", moved.status, 1)
    check("piece arrived", game:pieces()[target], before[cannon])
    check("piece left", game:pieces()[cannon], nil)
    check("computer's turn", game.turn, "black")
    check("no taps on its turn", game:tap(sq("b", 2)).kind, "ignored")

    -- The computer's move (searched here directly) goes through the model.
    local reply = game.position:getOneMove(1)
    check("reply found", reply ~= 0, true)
    check("reply is black's", board.isBlack(game:pieces()[board.moveFrom(reply)]), true)
    check("reply played", game:playComputerMove(reply), true)
    check("player's turn", game.turn, "red")
    check("two moves", #game.moves, 2)
    check("computer move not when it is the player's turn", game:playComputerMove(reply), false)
end

-- Outcomes, with a position that answers as scripted ------------------------
do
    -- A rook for each side on the a-file (the scripted moves), the kings on
    -- the d- and e-files; in CHECKED a chariot stands on each king's file.
    local QUIET = { [board.square(0, 9)] = 12, [board.square(0, 0)] = 20,
                    [board.square(3, 9)] = 8, [board.square(4, 0)] = 16 }
    local CHECKED = { [board.square(4, 5)] = 12, [board.square(3, 4)] = 20 }
    for square, code in pairs(QUIET) do CHECKED[square] = code end
    local function scripted(status, pieces)
        local position = {}
        function position:getPieces() return pieces or QUIET end
        function position:makeMove() return status ~= nil, status end
        return { new = function() return position end }
    end
    local cases = {
        -- status, by the player / by the computer, board: result, why, text
        -- (the status line; the result layer shows the result and why)
        { 1, "red", QUIET, nil, nil, "走棋" },
        { 3, "black", CHECKED, nil, nil, "将军！轮到你走" },
        -- 4: the side now to move has no move; in check it is mated, else stalemated.
        { 4, "red", CHECKED, 1, "将死", "将死，你赢了" },
        { 4, "black", CHECKED, -1, "将死", "将死，你输了" },
        { 4, "red", QUIET, 1, "困毙", "困毙，你赢了" },
        { 4, "black", QUIET, -1, "困毙", "困毙，你输了" },
        -- A perpetual check: 5 says the side now to move gave it, 8 the mover.
        { 5, "red", QUIET, 1, "对方长将", "对方长将，你赢了" },
        { 5, "black", QUIET, -1, "你长将", "你长将，你输了" },
        { 8, "red", QUIET, -1, "你长将", "你长将，你输了" },
        { 8, "black", QUIET, 1, "对方长将", "对方长将，你赢了" },
        { 10, "red", QUIET, 0, "重复局面", "重复局面，和棋" },
        { 11, "black", QUIET, 0, "步数已满", "步数已满，和棋" },
    }
    for _, case in ipairs(cases) do
        local status, mover, pieces, result, why, text = table.unpack(case)
        local label = status .. " " .. mover .. (pieces == CHECKED and " in check" or "")
        local game = Game.new(scripted(status, pieces))
        if mover == "black" then game.turn = "black" end
        if mover == "red" then
            game:tap(board.square(0, 9))
            check("scripted move", game:tap(board.square(0, 5)).kind, "move")
        else
            check("scripted reply", game:playComputerMove(board.move(board.square(0, 0), board.square(0, 1))), true)
        end
        check("result " .. label, game.result, result)
        check("why " .. label, game.reason, why)
        check("text " .. label, game.status, text)
        if result ~= nil then check("over " .. label, game:tap(board.square(0, 9)).kind, "ignored") end
    end
    local game = Game.new(scripted(nil))
    game:tap(board.square(0, 9))
    check("scripted refusal", game:tap(board.square(0, 5)).kind, "refused")
    check("refusal in the status", game.status, "不能这样走")
    check("reselect", game:tap(board.square(0, 9)).kind, "deselect")
    check("select after a refusal", game:tap(board.square(0, 9)).kind, "select")
    check("refusal status gone with the next selection", game.status, "轮到你走")
    -- A computer without a move has lost, mated or stalemated.
    for pieces, text in pairs({ [QUIET] = "困毙，你赢了", [CHECKED] = "将死，你赢了" }) do
        game = Game.new(scripted(1, pieces))
        game.turn = "black"
        check("no reply", game:playComputerMove(0), true)
        check("no reply result", game.result, 1)
        check("no reply text", game.status, text)
    end

    -- The real engine: both horses out and back three times repeat the
    -- opening position, and the draw says so.
    local shuffle = {}
    for round = 1, 3 do
        for index, text in ipairs({ "b0c2", "b9c7", "c2b0", "c7b9" }) do
            shuffle[(round - 1) * 4 + index] = board.moveOf(text)
        end
    end
    game = assert(Game.replay(Xiangqi, shuffle))
    check("repetition result", game.result, 0)
    check("repetition text", game.status, "重复局面，和棋")
end

-- Check, for telling mate from stalemate ------------------------------------------
do
    local isInCheck = require("xiangqi.check").isInCheck
    -- Black's king on e9 and Red's on d0 unless the case moves them ("k",
    -- "K"), with the pieces named: "R" Red's chariot, "c" Black's cannon, ...
    -- (the engine's letters; upper case Red).
    local CODES = { k = 0, a = 1, b = 2, n = 3, r = 4, c = 5, p = 6 }
    local function pieces(placed)
        local kings = { k = placed.k or "e9", K = placed.K or "d0" }
        local result = {}
        for _, named in ipairs({ kings, placed }) do
            for letter, where in pairs(named) do
                local code = CODES[letter:lower()] + (letter == letter:upper() and 8 or 16)
                result[sq(where:sub(1, 1), tonumber(where:sub(2)))] = code
            end
        end
        return result
    end
    local cases = {
        -- pieces, side, in check
        { {}, "black", false },
        { { R = "e4" }, "black", true }, -- a chariot down the open file
        { { R = "e4", b = "e7" }, "black", false }, -- blocked
        { { R = "a9" }, "black", true }, -- along the rank
        { { C = "e4" }, "black", false }, -- a cannon needs a screen
        { { C = "e4", p = "e6" }, "black", true }, -- any side's piece screens
        { { C = "e4", p = "e6", P = "e5" }, "black", false }, -- two screens
        { { N = "f7" }, "black", true }, -- a horse, its leg (f8) free
        { { N = "f7", a = "f8" }, "black", false }, -- its leg taken
        { { N = "c8" }, "black", true }, -- its leg (d8) beside it
        { { N = "c8", b = "d8" }, "black", false },
        { { n = "f7" }, "black", false }, -- one's own horse
        { { P = "e8" }, "black", true }, -- a soldier in front
        { { P = "d9" }, "black", true }, -- beside
        { { k = "e8", P = "e9" }, "black", false }, -- soldiers never go back
        { { p = "d1" }, "red", true }, -- Black's soldiers come down
        { { p = "c0" }, "red", true },
        { { K = "d1", p = "d0" }, "red", false },
        { { r = "d5" }, "red", true },
        { { K = "e0" }, "black", true }, -- kings facing on an open file
        { { K = "e0", A = "e1" }, "black", false },
    }
    for index, case in ipairs(cases) do
        local placed, side, expected = table.unpack(case)
        check("check case " .. index, isInCheck(pieces(placed), side), expected)
    end
    check("no king", isInCheck({ [sq("a", 0)] = 12 }, "black"), false)

    -- Against the engine: in games of moves drawn in a fixed pseudo-random
    -- order, the side to move is in check exactly when the engine says the
    -- move gave check (3; a capture that checks says 3 too).
    local seed = 12345
    local function nextRandom(limit)
        seed = (seed * 1103515245 + 12345) % 2147483648
        return seed % limit + 1
    end
    local checks, plies = 0, 0
    for _ = 1, 6 do
        local position = Xiangqi.new()
        local side = "red"
        for _ = 1, 200 do
            local candidates = {}
            for from, code in pairs(position:getPieces()) do
                if board.sideOf(code) == side then
                    for row = 0, 9 do
                        for column = 0, 8 do
                            local move = board.move(from, board.square(column, row))
                            if position:isLegalMove(move) then candidates[#candidates + 1] = move end
                        end
                    end
                end
            end
            table.sort(candidates)
            local status
            while #candidates > 0 and status == nil do
                local move = table.remove(candidates, nextRandom(#candidates))
                local ok, code = position:makeMove(move)
                if ok then status = code end
            end
            if status == nil or status >= 4 then break end
            side = side == "red" and "black" or "red"
            plies = plies + 1
            local inCheck = isInCheck(position:getPieces(), side)
            check("in check after ply " .. plies, inCheck, status == 3)
            if inCheck then checks = checks + 1 end
        end
    end
    check("the games gave check", checks >= 10, true)
end

-- The level a game is rated at ---------------------------------------------------
-- The lowest level the computer searched at during the game, whatever the
-- slider shows when it ends: a win at level 1 with the slider moved to 10
-- before the mate counts as a win at level 1.
do
    local game = Game.new(Xiangqi)
    check("never searched: the level shown", game:ratedLevel(7), 7)
    local function playerMove(from, to)
        game:tap(from)
        check("player's move " .. board.moveText(board.move(from, to)), game:tap(to).kind, "move")
    end
    local function reply(level)
        check("reply at level " .. level, game:playComputerMove(game.position:getOneMove(1), level), true)
    end
    playerMove(sq("h", 2), sq("e", 2))
    reply(1)
    playerMove(sq("b", 0), sq("c", 2))
    reply(10)
    check("lowest of 1 and 10", game:ratedLevel(10), 1)
    -- A reply the engine refuses counts for nothing.
    check("refused reply", game:playComputerMove(board.move(sq("a", 0), sq("a", 9)), 10), false)
    check("not its turn", game:playComputerMove(game.position:getOneMove(1), 3), false)
    check("refused replies leave the level", game:ratedLevel(10), 1)

    -- Undo keeps the levels of the moves it keeps, and only those.
    local undone = game:undone()
    check("undo keeps the level-1 reply", undone:ratedLevel(10), 1)
    check("undo past the level-1 reply", undone:undone():ratedLevel(6), 6)

    -- A computer with no move left (searched at level 2) loses at level 2.
    local stuck = Game.new(Xiangqi)
    stuck.turn = "black"
    check("no reply", stuck:playComputerMove(0, 2), true)
    check("no reply rated", stuck:ratedLevel(10), 2)

    -- What the rating makes of it: the same as a win at level 1.
    local function store()
        local stored = {}
        return { getIntegerForKey = function(_, key, default) return stored[key] or default end,
                 setIntegerForKey = function(_, key, value) stored[key] = value end, flush = function() end }
    end
    local atOne = Rating.new(store(), EloRate):record(1, 1)
    check("rated as level 1", Rating.new(store(), EloRate):record(1, game:ratedLevel(10)), atOne)
    check("level 10 would give more", Rating.new(store(), EloRate):record(1, 10) > atOne, true)
end

-- The search on a worker -------------------------------------------------------
do
    local function waitFor(ai)
        local deadline = os.time() + 30 -- only a failing run gets there
        while os.time() < deadline do
            local move, level = ai:poll()
            if move then return move, level end
        end
        error("no answer from the worker")
    end
    local ai = Ai.new(luaproc)
    check("idle poll", ai:poll(), nil)
    local game = Game.new(Xiangqi)
    game:tap(sq("h", 2))
    game:tap(sq("e", 2))
    ai:request(game.position, 1)
    check("thinking", ai:isThinking(), true)
    local move, level = waitFor(ai)
    check("answer's level", level, 1)
    check("worker move legal", game.position:isLegalMove(move), true)
    check("worker move black", board.isBlack(game:pieces()[board.moveFrom(move)]), true)
    check("done", ai:isThinking(), false)

    -- Only the latest request's answer counts.
    ai:request(game.position, 1)
    local latest = ai:request(game.position, 2)
    check("latest serial", latest, ai.serial)
    move, level = waitFor(ai)
    check("latest answer's level", level, 2)
    check("latest answer legal", game.position:isLegalMove(move), true)
    check("no second answer", ai:poll(), nil)
    ai:cancel()
end

-- Rating ----------------------------------------------------------------------
do
    local stored, flushes = {}, 0
    local store = {
        getIntegerForKey = function(_, key, default) return stored[key] or default end,
        setIntegerForKey = function(_, key, value) stored[key] = value end,
        flush = function() flushes = flushes + 1 end,
    }
    local rating = Rating.new(store, EloRate)
    check("default", rating.value, Rating.DEFAULT)
    check("level", rating:level(), EloRate.getLevelRank(Rating.DEFAULT))
    local won = rating:record(1)
    check("win raises", won > Rating.DEFAULT, true)
    check("stored", stored[Rating.KEY], won)
    check("flushed", flushes, 1)
    check("read back", Rating.new(store, EloRate).value, won)
    local lost = rating:record(-1)
    check("loss lowers", lost < won, true)
    -- A result taken back: the rating before it, stored.
    rating:restore(won)
    check("restored", rating.value, won)
    check("restored stored", stored[Rating.KEY], won)
    check("restored flushed", flushes, 3)
end

-- The opening book the project ships -------------------------------------------
do
    cc.FileUtils:getInstance():addSearchPath(project .. "/res")
    Xiangqi.loadBook()
    -- Each position's book moves (the book also answers the mirrored positions).
    local cases = {
        { {}, { h2e2 = true, g0e2 = true, c3c4 = true, b0c2 = true } },
        { { "h2e2" }, { h9g7 = true, h7e7 = true, b7e7 = true } },
        { { "h2e2", "h9g7" }, { h0g2 = true } },
        { { "b2e2" }, { b9c7 = true, b7e7 = true, h7e7 = true } }, -- the mirror of h2e2
    }
    for _, case in ipairs(cases) do
        local moves = {}
        for index, text in ipairs(case[1]) do moves[index] = board.moveOf(text) end
        local game = assert(Game.replay(Xiangqi, moves))
        local seen, distinct = {}, 0
        for _ = 1, 40 do
            local text = board.moveText(game.position:getOneMove(1))
            check("book move after " .. table.concat(case[1], " ") .. ": " .. text, case[2][text], true)
            if not seen[text] then distinct = distinct + 1 end
            seen[text] = true
        end
        local choices = 0
        for _ in pairs(case[2]) do choices = choices + 1 end
        if choices > 1 then check("the book's weighted choice after " .. table.concat(case[1], " "), distinct > 1, true) end
    end
end

-- Move lists: replayed from the opening, undone by replaying fewer ----------------
do
    for _, text in ipairs({ "h2e2", "a0a1", "i9i8", "e6e5" }) do
        check("move of text " .. text, board.moveText(board.moveOf(text)), text)
    end
    for _, bad in ipairs({ "", "h2e", "j2e2", "h2e2x", "H2E2", 42 }) do
        check("not a move " .. tostring(bad), board.moveOf(bad), nil)
    end

    -- Red mates with e3f1 after these.
    local texts = { "b0c2", "b9a7", "a0a1", "h9i7", "a1f1", "b7b3", "h2h6", "g6g5", "f1f7", "h7h9", "f7b7", "i7g8",
                    "h6h1", "h9h0", "i0h0", "b3e3", "c2e3", "i9h9", "b2e2", "h9h3", "e2e6", "a9a8", "h1e1", "h3h0" }
    local moves = {}
    for index, text in ipairs(texts) do moves[index] = board.moveOf(text) end
    local game = assert(Game.replay(Xiangqi, moves))
    check("replayed moves", #game.moves, 24)
    check("replayed turn", game:isHumanTurn(), true)
    check("replayed last move", board.moveText(game.lastMove), "h3h0")
    check("select the horse", game:tap(sq("e", 3)).kind, "select")
    local event = game:tap(sq("f", 1))
    check("mate status", event.status, 4)
    check("mate result", game.result, 1)

    -- Undo after the mate takes it back alone; after a reply, the reply too.
    local undone = assert(game:undone())
    check("mate undone", #undone.moves, 24)
    check("mate undone, not over", undone:isOver(), false)
    check("mate undone, same pieces", board.moveText(undone.lastMove), "h3h0")
    local twice = assert(undone:undone())
    check("reply and move undone", #twice.moves, 22)
    check("reply and move undone, last", board.moveText(twice.lastMove), "a9a8")
    check("nothing to undo", Game.new(Xiangqi):undone(), nil)

    local none, refused = Game.replay(Xiangqi, { board.moveOf("h2e2"), board.moveOf("h2e2") })
    check("refused replay", none, nil)
    check("refused index", refused, 2)
end

-- Chinese notation ------------------------------------------------------------
do
    -- Played from the opening position, each after the ones before.
    local game = Game.new(Xiangqi)
    local cases = {
        { "h2e2", "炮二平五" }, { "h7e7", "炮８平５" }, -- sideways, each side's own file numbers
        { "b0c2", "马八进七" }, { "b9c7", "马２进３" }, -- diagonal movers name the file reached
        { "a0a1", "车九进一" }, { "i9i8", "车９进１" }, -- straight movers count ranks
        { "c0a2", "相七进九" }, { "f9e8", "士６进５" },
        { "e3e4", "兵五进一" }, { "c6c5", "卒３进１" },
        { "a1a0", "车九退一" }, { "i8i9", "车９退１" }, -- backwards
    }
    for index, case in ipairs(cases) do
        local ok = game:play(board.moveOf(case[1]))
        check("played " .. case[1], ok, true)
        check("notation " .. case[1], game.notations[index], case[2])
    end
    check("one text a move", #game.notations, #game.moves)
    check("undo keeps the texts", table.concat(assert(game:undone()).notations, " ", 1, 2), "炮二平五 炮８平５")

    -- Pieces of one kind on one file are told apart by their order from the front.
    local function sq2(column, row) return board.square(column, row) end
    local function text(pieces, from, to) return notation.of(pieces, board.move(from, to)) end
    local chariots = { [sq2(4, 5)] = 12, [sq2(4, 7)] = 12 }
    check("front chariot", text(chariots, sq2(4, 5), sq2(0, 5)), "前车平九")
    check("rear chariot", text(chariots, sq2(4, 7), sq2(4, 6)), "后车进一")
    local horses = { [sq2(1, 2)] = 19, [sq2(1, 4)] = 19 } -- Black's front is further down
    check("black rear horse", text(horses, sq2(1, 2), sq2(0, 0)), "后马退１")
    check("black front horse", text(horses, sq2(1, 4), sq2(2, 6)), "前马进３")
    local soldiers = { [sq2(2, 3)] = 14, [sq2(2, 4)] = 14, [sq2(2, 5)] = 14 }
    check("middle soldier", text(soldiers, sq2(2, 4), sq2(3, 4)), "中兵平六")
    soldiers[sq2(2, 6)] = 14
    check("fourth soldier", text(soldiers, sq2(2, 6), sq2(1, 6)), "四兵平八")
    check("no piece", text(soldiers, sq2(5, 5), sq2(5, 4)), nil)
end

-- The level slider: each level has its notch, and every percent a level ---------
do
    local Panel = require("xiangqi.panel")
    for level = 1, Panel.LEVELS do
        check("notch of level " .. level, Panel.levelOf(Panel.percentOf(level)), level)
    end
    check("left end", Panel.levelOf(0), 1)
    check("right end", Panel.levelOf(100), Panel.LEVELS)
    local previous = 1
    for percent = 0, 100 do
        local level = Panel.levelOf(percent)
        check("levels rise with the percent at " .. percent, level == previous or level == previous + 1, true)
        previous = level
    end
end

-- Update servers: scripts come over https, or plain http from this machine -------
do
    package.preload.cjson = package.preload.cjson or function() return {} end -- the runner has no JSON module
    local Update = require("xiangqi.update")
    local cases = {
        { "https://updates.example.com/xiangqi/project.manifest", true },
        { "http://127.0.0.1:8080/files/project.manifest", true },
        { "http://localhost/project.manifest", true },
        { "http://[::1]:8080/project.manifest", true },
        { "http://updates.example.com/project.manifest", false },
        { "http://127.0.0.1.example.com/project.manifest", false },
        { "http://localhost@example.com/project.manifest", false },
        { "http://[::1]@example.com/project.manifest", false },
        { "http://[::1]x.example.com/project.manifest", false },
        { "http://127.0.0.1:80:81/project.manifest", false },
        { "file:///tmp/project.manifest", false },
        { "ftp://127.0.0.1/project.manifest", false },
        { "https:///project.manifest", false },
        { "", false },
    }
    for _, case in ipairs(cases) do check("acceptable " .. case[1], Update.acceptable(case[1]), case[2]) end
end

-- Sounds, against an audio engine that records what it is asked ----------------
do
    local calls, states, logged, finishers = {}, {}, {}, {}
    local engine = {
        play2d = function(_, file, loop, volume)
            calls[#calls + 1] = string.format("play %s %s %.1f", file, tostring(loop), volume)
            return #calls
        end,
        stopAll = function() calls[#calls + 1] = "stopAll" end,
        getState = function(_, id) return states[id] or 0 end,
        getPlayingAudioCount = function() return 0 end,
        setFinishCallback = function(_, id, callback) finishers[id] = callback end,
    }
    local sound = Sound.new(engine, function(format, ...) logged[#logged + 1] = string.format(format, ...) end)
    for status, kind in pairs({ [1] = "move", [2] = "capture", [3] = "check", [10] = "move" }) do
        check("kind of status " .. status, Sound.kindOf(status), kind)
    end
    -- No move left: the mate sounds as a check, the stalemate as a move.
    check("kind of a mate", Sound.kindOf(4, true), "check")
    check("kind of a stalemate", Sound.kindOf(4, false), "move")
    local capture = sound:play("capture", "h2h9")
    check("capture file", calls[capture], "play capture.wav false 1.0")
    sound:poll()
    check("not yet playing", #logged, 0)
    states[capture] = 1
    sound:poll()
    sound:poll()
    check("playing, once", table.concat(logged, "|"), "sound capture h2h9 playing")

    -- A tone that started and ended between two polls: the engine forgot it
    -- (state -1) but called its finish callback, so it played.
    local quick = sound:play("move", "b0c2")
    states[quick] = -1
    finishers[quick]()
    sound:poll()
    check("played between polls", logged[#logged], "sound move b0c2 playing")
    local lost = sound:play("move", "c3c4")
    states[lost] = -1
    sound:poll()
    check("never played", logged[#logged], "sound move c3c4 ended before playing")

    sound:setEnabled(false)
    check("off stops all", calls[#calls], "stopAll")
    local before = #calls
    check("off plays nothing", sound:play("move", "a0a1"), nil)
    check("off asks nothing", #calls, before)
    check("off logs the mute", logged[#logged], "sound move a0a1 muted playing 0")
    sound:setEnabled(true)
    check("on again", calls[sound:play("check", "e3f1")], "play check.wav false 1.0")
end

print("sample logic: ok")
