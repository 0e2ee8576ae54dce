-- Board geometry shared by the game model and its view.
--
-- Columns 0..8 run from left to right as Red sees the board, rows 0..9 from
-- Black's back rank (top) to Red's (bottom). The native engine numbers squares
-- of a 16 x 16 array (16 * (row + 3) + column + 3) and packs a move as
-- from + 256 * to; piece codes are 8..14 for Red and 16..22 for Black, the low
-- three bits giving the kind.

local board = {}

board.COLUMNS = 9
board.ROWS = 10

function board.square(column, row)
    if column < 0 or column >= board.COLUMNS or row < 0 or row >= board.ROWS then return nil end
    return 16 * (row + 3) + column + 3
end

function board.columnRow(square)
    local column, row = square % 16 - 3, square // 16 - 3
    if column < 0 or column >= board.COLUMNS or row < 0 or row >= board.ROWS then return nil end
    return column, row
end

function board.move(from, to) return from + 256 * to end
function board.moveFrom(move) return move % 256 end
function board.moveTo(move) return (move // 256) % 256 end

function board.isRed(code) return code ~= nil and code >= 8 and code <= 14 end
function board.isBlack(code) return code ~= nil and code >= 16 and code <= 22 end
function board.sideOf(code)
    if board.isRed(code) then return "red" end
    if board.isBlack(code) then return "black" end
    return nil
end

-- The characters of the pieces, by kind (king, advisor, elephant, horse,
-- chariot, cannon, soldier).
local RED_NAMES = { "帅", "仕", "相", "马", "车", "炮", "兵" }
local BLACK_NAMES = { "将", "士", "象", "马", "车", "炮", "卒" }

function board.character(code)
    local names = board.isRed(code) and RED_NAMES or board.isBlack(code) and BLACK_NAMES or nil
    return names and names[code % 8 + 1] or nil
end

-- "h2e2" style text of a move: files a..i from the left, ranks 0..9 from Red's side.
function board.moveText(move)
    local function name(square)
        local column, row = board.columnRow(square)
        if not column then return "??" end
        return string.char(string.byte("a") + column) .. tostring(9 - row)
    end
    return name(board.moveFrom(move)) .. name(board.moveTo(move))
end

-- The move a text such as "h2e2" names, or nil.
function board.moveOf(text)
    local a, b, c, d = tostring(text):match("^([a-i])(%d)([a-i])(%d)$")
    if not a then return nil end
    local from = board.square(a:byte() - string.byte("a"), 9 - tonumber(b))
    local to = board.square(c:byte() - string.byte("a"), 9 - tonumber(d))
    return board.move(from, to)
end

-- Screen layout: intersection (0, 9) at `originX, originY`, `cell` points apart,
-- Red at the bottom.
function board.layout(originX, originY, cell)
    local layout = { originX = originX, originY = originY, cell = cell }

    function layout.point(square)
        local column, row = board.columnRow(square)
        return originX + cell * column, originY + cell * (board.ROWS - 1 - row)
    end

    -- The square whose intersection lies within 0.45 cell of the point, or nil.
    function layout.squareAt(x, y)
        local column = math.floor((x - originX) / cell + 0.5)
        local row = board.ROWS - 1 - math.floor((y - originY) / cell + 0.5)
        local square = board.square(column, row)
        if not square then return nil end
        local px, py = layout.point(square)
        local reach = 0.45 * cell
        if (px - x) ^ 2 + (py - y) ^ 2 > reach * reach then return nil end
        return square
    end

    return layout
end

return board
