-- Moves in Chinese notation ("炮二平五", "马２进３"): the piece, its file,
-- the direction and a number. Each side counts files from its own right: Red
-- with Chinese numerals, Black with full-width digits. Forward (进), back (退)
-- and sideways (平); a piece that moves along a file gives the ranks it moved,
-- one that moves diagonally (horse, elephant, advisor) the file it reaches.
-- When two or three pieces of the same kind share a file, their order from the
-- front (前, 中, 后; more count 一, 二, ... from the front) takes the file's place.

local board = require("xiangqi.board")

local notation = {}

local RED_NUMBERS = { "一", "二", "三", "四", "五", "六", "七", "八", "九" }
local BLACK_NUMBERS = { "１", "２", "３", "４", "５", "６", "７", "８", "９" }
local FORWARD, BACK, SIDEWAYS = "进", "退", "平"
-- Kinds (code % 8) that move diagonally: advisor, elephant, horse.
local DIAGONAL = { [1] = true, [2] = true, [3] = true }

local function numbers(red) return red and RED_NUMBERS or BLACK_NUMBERS end

-- The file (1..9) of a column as the side counts it.
local function fileOf(column, red) return red and 9 - column or column + 1 end

-- How far ahead a row lies for the side (larger is closer to the other side).
local function ahead(row, red) return red and -row or row end

-- The piece's name with its file, or with its place among same pieces on its file.
local function origin(pieces, code, column, row, red)
    local sameFile = {}
    for square, other in pairs(pieces) do
        local c, r = board.columnRow(square)
        if other == code and c == column then sameFile[#sameFile + 1] = r end
    end
    local name = board.character(code)
    if #sameFile < 2 then return name .. numbers(red)[fileOf(column, red)] end
    table.sort(sameFile, function(a, b) return ahead(a, red) > ahead(b, red) end)
    local place = 1
    while sameFile[place] ~= row do place = place + 1 end
    if #sameFile == 2 then return (place == 1 and "前" or "后") .. name end
    if #sameFile == 3 then return ({ "前", "中", "后" })[place] .. name end
    return numbers(true)[place] .. name
end

-- The text of `move` played in the position whose pieces are `pieces`
-- (square -> code, before the move), or nil when no piece stands on its start.
function notation.of(pieces, move)
    local from, to = board.moveFrom(move), board.moveTo(move)
    local code = pieces[from]
    local fromColumn, fromRow = board.columnRow(from)
    local toColumn, toRow = board.columnRow(to)
    if code == nil or fromColumn == nil or toColumn == nil then return nil end
    local red = board.isRed(code)
    local text = origin(pieces, code, fromColumn, fromRow, red)
    if fromRow == toRow then return text .. SIDEWAYS .. numbers(red)[fileOf(toColumn, red)] end
    local direction = ahead(toRow, red) > ahead(fromRow, red) and FORWARD or BACK
    local number
    if DIAGONAL[code % 8] then
        number = fileOf(toColumn, red)
    else
        number = math.abs(toRow - fromRow)
    end
    return text .. direction .. numbers(red)[number]
end

return notation
