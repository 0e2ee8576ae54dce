-- The game model: one position of the native engine, whose turn it is, the
-- player's selection and the outcome. The player has Red and moves first; the
-- computer's moves come in through playComputerMove. No drawing here: the view
-- reads the model and turns the events it returns into pictures.

local board = require("xiangqi.board")
local check = require("xiangqi.check")
local notation = require("xiangqi.notation")

local Game = {}
Game.__index = Game

-- makeMove status codes of the native engine, while the game goes on.
local STATUS_TEXT = { [1] = "走棋", [2] = "吃子", [3] = "将军" }
Game.YOUR_MOVE = "轮到你走"
Game.CHECKED = "将军！轮到你走"
Game.REFUSED = "不能这样走"
Game.RESULT = { [1] = "你赢了", [0] = "和棋", [-1] = "你输了" }

-- Why a game ended, from the player's side. A perpetual check is reported by
-- the engine from the mover's side (5: the side now to move gave every check,
-- 8: the mover did), so who gave it depends on who moved. A side left without
-- a move (4) is mated when in check, stalemated otherwise; it loses either way.
Game.REASON = {
    mate = "将死",
    stalemate = "困毙",
    theyCheckedForever = "对方长将",
    youCheckedForever = "你长将",
    repetition = "重复局面",
    moveLimit = "步数已满",
}

-- The outcome for the side that made the move (1 win, 0 draw, -1 loss) and
-- why, from the mover's side; nil while the game goes on.
local function outcomeForMover(status)
    if status == 4 then return 1, "noMove" end
    if status == 5 then return 1, "otherCheckedForever" end
    if status == 8 then return -1, "moverCheckedForever" end
    if status == 10 then return 0, "repetition" end
    if status == 11 then return 0, "moveLimit" end
    return nil
end

-- The ending from the player's side: the result, why, and the status text
-- saying both (the draws' reasons with the result read as the engine's own
-- texts, "重复局面，和棋").
function Game:endWith(result, reason)
    self.result = result
    self.reason = Game.REASON[reason]
    self.status = self.reason .. "，" .. Game.RESULT[result]
end

function Game.new(engine)
    local self = setmetatable({}, Game)
    self.engine = engine
    self.position = engine.new()
    self.turn = "red"
    self.human = "red"
    self.selected = nil
    self.moves = {}
    self.notations = {} -- the moves in Chinese notation, for the move list
    self.lastMove = nil
    -- The level each of the computer's replies was searched at, by move
    -- index: the game is rated at the lowest of them, so moving the level
    -- slider before the last move changes nothing.
    self.levels = {}
    self.result = nil -- from the player's side: 1, 0 or -1
    self.reason = nil -- why the game ended (Game.REASON), once it has
    self.status = Game.YOUR_MOVE
    return self
end

function Game:pieces() return self.position:getPieces() end
function Game:isOver() return self.result ~= nil end
function Game:isHumanTurn() return not self:isOver() and self.turn == self.human end

local function other(side) return side == "red" and "black" or "red" end

-- Plays a move for the side to move. Returns true and the status code, or
-- false when the engine refuses it (the model is unchanged).
function Game:play(move)
    local text = notation.of(self:pieces(), move)
    local ok, status = self.position:makeMove(move)
    if not ok then return false end
    local mover = self.turn
    self.moves[#self.moves + 1] = move
    self.notations[#self.moves] = text or board.moveText(move)
    self.lastMove = move
    self.turn = other(mover)
    local outcome, why = outcomeForMover(status)
    if outcome then
        local byHuman = mover == self.human
        if why == "otherCheckedForever" then
            why = byHuman and "theyCheckedForever" or "youCheckedForever"
        elseif why == "moverCheckedForever" then
            why = byHuman and "youCheckedForever" or "theyCheckedForever"
        elseif why == "noMove" then
            why = self:noMoveReason()
        end
        self:endWith(byHuman and outcome or -outcome, why)
    else
        self.status = STATUS_TEXT[status] or STATUS_TEXT[1]
        if self.turn == self.human then self.status = status == 3 and Game.CHECKED or Game.YOUR_MOVE end
    end
    return true, status
end

-- The player taps a square. Returns an event table:
--   { kind = "select", square = s }   a piece of the player's is now selected
--   { kind = "deselect", square = s } the selected piece was tapped again
--   { kind = "move", move = m, status = code }
--   { kind = "refused", move = m }    the engine refused the move; the selection stays and
--                                     the status says so until the next selection
--   { kind = "ignored" }              not the player's turn, game over, or nothing to do
function Game:tap(square)
    if square == nil or not self:isHumanTurn() then return { kind = "ignored" } end
    local code = self:pieces()[square]
    if board.sideOf(code) == self.human then
        if self.selected == square then
            self.selected = nil
            return { kind = "deselect", square = square }
        end
        self.selected = square
        if self.status == Game.REFUSED then self.status = Game.YOUR_MOVE end
        return { kind = "select", square = square }
    end
    if self.selected == nil then return { kind = "ignored" } end
    local move = board.move(self.selected, square)
    local ok, status = self:play(move)
    if not ok then
        self.status = Game.REFUSED
        return { kind = "refused", move = move }
    end
    self.selected = nil
    return { kind = "move", move = move, status = status }
end

-- A game whose moves are `moves` (Red's first), played again from the opening
-- position: the native engine has no take-back and starts only there. Returns
-- nil and the index of the first move the engine refuses.
function Game.replay(engine, moves)
    local game = Game.new(engine)
    for index, move in ipairs(moves) do
        if not game:play(move) then return nil, index end
    end
    return game
end

-- The game before the player's last move and the computer's reply to it (the
-- reply is missing when the player's move ended the game); nil before the
-- player has moved.
function Game:undone()
    local count = #self.moves
    if count == 0 then return nil end
    local keep = {}
    for index = 1, count - (count % 2 == 0 and 2 or 1) do keep[index] = self.moves[index] end
    local game = Game.replay(self.engine, keep)
    if game then
        for index in ipairs(keep) do game.levels[index] = self.levels[index] end
    end
    return game
end

-- The level the game counts as played at: the lowest the computer searched at
-- during it, or `current` when it never searched (a replayed position).
function Game:ratedLevel(current)
    local lowest
    for _, level in pairs(self.levels) do
        if lowest == nil or level < lowest then lowest = level end
    end
    return lowest or current
end

-- The side to move has no move left: mate when its king is attacked.
function Game:noMoveReason()
    return check.isInCheck(self:pieces(), self.turn) and "mate" or "stalemate"
end

-- The computer's reply (0 when its search found none: it has no move left,
-- and the player wins), searched at `level` (1 to 10; nil when unknown).
function Game:playComputerMove(move, level)
    if self:isOver() or self.turn == self.human then return false end
    if move == 0 then
        -- Counted under the index the reply would have had.
        self.levels[#self.moves + 1] = level
        self:endWith(1, self:noMoveReason())
        return true, 4
    end
    local ok, status = self:play(move)
    if ok then self.levels[#self.moves] = level end
    return ok, status
end

return Game
