-- Whether a side's king stands attacked, read from the engine's piece table.
-- The engine reports a side left without a move with one status, in check or
-- not; the game tells mate from stalemate with this.

local board = require("xiangqi.board")

local check = {}

local KING, KNIGHT, ROOK, CANNON, PAWN = 0, 3, 4, 5, 6

local function kindAt(pieces, column, row, enemy)
    local code = pieces[board.square(column, row)]
    if code == nil or board.sideOf(code) ~= enemy then return nil end
    return code % 8
end

local function isEmpty(pieces, column, row) return pieces[board.square(column, row)] == nil end

-- Along a line from the king: the first piece met checks if it is a chariot
-- (or the other king, facing on an open file), the second if it is a cannon.
local function lineChecks(pieces, column, row, enemy)
    for _, step in ipairs({ { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } }) do
        local met = 0
        local c, r = column + step[1], row + step[2]
        while board.square(c, r) do
            if not isEmpty(pieces, c, r) then
                met = met + 1
                local kind = kindAt(pieces, c, r, enemy)
                if met == 1 and (kind == ROOK or kind == KING) then return true end
                if met == 2 then
                    if kind == CANNON then return true end
                    break
                end
            end
            c, r = c + step[1], r + step[2]
        end
    end
    return false
end

-- A horse checks unless the point next to it on its way (its leg) is taken.
local function horseChecks(pieces, column, row, enemy)
    for _, offset in ipairs({ { 1, 2 }, { 2, 1 }, { -1, 2 }, { -2, 1 }, { 1, -2 }, { 2, -1 }, { -1, -2 }, { -2, -1 } }) do
        local c, r = column + offset[1], row + offset[2]
        if board.square(c, r) and kindAt(pieces, c, r, enemy) == KNIGHT then
            -- The horse goes from (c, r) by (-dc, -dr): one straight step along
            -- the longer side first.
            local legC = math.abs(offset[1]) == 2 and c - offset[1] // 2 or c
            local legR = math.abs(offset[2]) == 2 and r - offset[2] // 2 or r
            if isEmpty(pieces, legC, legR) then return true end
        end
    end
    return false
end

-- A soldier attacks forwards and sideways (a king's palace lies beyond the
-- river, where soldiers move sideways too). Red's go up the rows towards row 0.
local function soldierChecks(pieces, column, row, enemy)
    local behind = enemy == "red" and row + 1 or row - 1
    for _, point in ipairs({ { column, behind }, { column - 1, row }, { column + 1, row } }) do
        if board.square(point[1], point[2]) and kindAt(pieces, point[1], point[2], enemy) == PAWN then return true end
    end
    return false
end

-- `side` ("red" or "black") has its king attacked in `pieces` (square -> code,
-- as position:getPieces() gives); false when it has no king.
function check.isInCheck(pieces, side)
    local enemy = side == "red" and "black" or "red"
    for square, code in pairs(pieces) do
        if board.sideOf(code) == side and code % 8 == KING then
            local column, row = board.columnRow(square)
            return lineChecks(pieces, column, row, enemy) or horseChecks(pieces, column, row, enemy)
                or soldierChecks(pieces, column, row, enemy)
        end
    end
    return false
end

return check
