-- The list of the moves played, one row a move in Chinese notation, in a
-- clipped frame that shows the newest rows after each change. The mouse
-- wheel scrolls it a few rows a notch: the board scene's mouse listener hands
-- the wheel's events to scrollBy when the pointer is over the list.

local widgets = require("xiangqi.widgets")

local MoveList = {}
MoveList.__index = MoveList

MoveList.ROW = 28
MoveList.ROWS_PER_NOTCH = 2

-- "1. 炮二平五" for Red's move, "1… 炮８平５" for Black's reply.
function MoveList.rowText(index, text)
    return string.format("%d%s %s", (index + 1) // 2, index % 2 == 1 and "." or "…", text)
end

function MoveList.new(width, height, log)
    local frame = ccui.Layout:create()
    frame:setContentSize({ width = width, height = height })
    frame:setClippingEnabled(true)
    frame:setBackGroundColorType(1) -- solid
    frame:setBackGroundColor({ r = 30, g = 18, b = 8 })
    frame:setBackGroundColorOpacity(160)
    local rows = cc.Node:create()
    frame:addChild(rows)
    local self = setmetatable({ frame = frame, rows = rows, texts = {}, labels = {}, first = 0, log = log }, MoveList)
    self.width, self.height = width, height
    self.visible = height // MoveList.ROW
    return self
end

function MoveList:count() return #self.texts end
function MoveList:firstShown() return self.first + 1 end
function MoveList:lastFirst() return math.max(0, #self.texts - self.visible) end

function MoveList:place()
    self.rows:setPosition(0, self.first * MoveList.ROW)
end

-- Shows `texts` (the game's moves in notation): rows are added or removed
-- to match, and the list scrolls to the newest.
function MoveList:setMoves(texts)
    local same = 0
    while same < #texts and same < #self.texts and texts[same + 1] == self.texts[same + 1] do same = same + 1 end
    for index = #self.labels, same + 1, -1 do
        self.labels[index]:removeFromParent()
        self.labels[index] = nil
        self.texts[index] = nil
    end
    for index = same + 1, #texts do
        local row = widgets.text(MoveList.rowText(index, texts[index]), 20)
        row:setAnchorPoint({ x = 0, y = 0.5 })
        row:setPosition(12, self.height - (index - 0.5) * MoveList.ROW)
        self.rows:addChild(row)
        self.labels[index] = row
        self.texts[index] = texts[index]
    end
    self.first = self:lastFirst()
    self:place()
    self.log("list rows %d first %d", #self.texts, self:firstShown())
end

-- Scrolls by `notches` of the wheel (negative: towards the first moves).
function MoveList:scrollBy(notches)
    local step = notches > 0 and math.ceil(notches) or math.floor(notches)
    local first = math.max(0, math.min(self:lastFirst(), self.first + step * MoveList.ROWS_PER_NOTCH))
    if first == self.first then return false end
    self.first = first
    self:place()
    self.log("list scrolled first %d of %d", self:firstShown(), #self.texts)
    return true
end

-- Whether a point of the screen lies over the list.
function MoveList:contains(x, y)
    local point = self.frame:convertToNodeSpace({ x = x, y = y })
    return point.x >= 0 and point.y >= 0 and point.x <= self.width and point.y <= self.height
end

return MoveList
