-- The list of the moves played, one row a move in Chinese notation, in a
-- list view that shows the newest rows after each change (a drag scrolls it
-- too). The mouse wheel scrolls it a few rows a notch: the board scene's mouse
-- listener hands the wheel's events to scrollBy when the pointer is over it.

local widgets = require("xiangqi.widgets")

local MoveList = {}
MoveList.__index = MoveList

MoveList.ROW = 28
MoveList.ROWS_PER_NOTCH = 2
local VERTICAL = 1 -- a scroll view's direction

-- "1. 炮二平五" for Red's move, "1… 炮８平５" for Black's reply.
function MoveList.rowText(index, text)
    return string.format("%d%s %s", (index + 1) // 2, index % 2 == 1 and "." or "…", text)
end

function MoveList.new(width, height, log)
    local list = ccui.ListView:create()
    list:setDirection(VERTICAL)
    list:setBounceEnabled(false)
    list:setContentSize({ width = width, height = height })
    list:setBackGroundColorType(1) -- solid
    list:setBackGroundColor({ r = 30, g = 18, b = 8 })
    list:setBackGroundColorOpacity(160)
    local self = setmetatable({ frame = list, list = list, texts = {}, log = log }, MoveList)
    self.width, self.height = width, height
    self.visible = height // MoveList.ROW
    return self
end

local function row(index, text, width)
    local item = ccui.Layout:create()
    item:setContentSize({ width = width, height = MoveList.ROW })
    local label = widgets.text(MoveList.rowText(index, text), 20)
    label:setAnchorPoint({ x = 0, y = 0.5 })
    label:setPosition(12, MoveList.ROW / 2)
    item:addChild(label)
    return item
end

function MoveList:count() return #self.texts end
function MoveList:lastFirst() return math.max(0, #self.texts - self.visible) end

-- The inner container's height beyond the window: its y runs from -excess
-- (the first row at the top) to 0 (the last row at the bottom).
function MoveList:excess() return self.list:getInnerContainerSize().height - self.height end

-- The number of the row at the top of the window, from 1.
function MoveList:firstShown()
    local y = self.list:getInnerContainerPosition().y
    return math.floor((self:excess() + y) / MoveList.ROW + 0.5) + 1
end

-- Shows `texts` (the game's moves in notation): rows are added or removed
-- to match, and the list jumps to the newest.
function MoveList:setMoves(texts)
    local same = 0
    while same < #texts and same < #self.texts and texts[same + 1] == self.texts[same + 1] do same = same + 1 end
    for index = #self.texts, same + 1, -1 do
        self.list:removeLastItem()
        self.texts[index] = nil
    end
    for index = same + 1, #texts do
        self.list:pushBackCustomItem(row(index, texts[index], self.width))
        self.texts[index] = texts[index]
    end
    self.list:jumpToBottom()
    self.log("list rows %d first %d", #self.texts, self:firstShown())
end

-- Scrolls by `notches` of the wheel (negative: towards the first moves).
function MoveList:scrollBy(notches)
    local step = notches > 0 and math.ceil(notches) or math.floor(notches)
    local shown = self:firstShown() - 1
    local first = math.max(0, math.min(self:lastFirst(), shown + step * MoveList.ROWS_PER_NOTCH))
    if first == shown then return false end
    self.list:setInnerContainerPosition({ x = 0, y = first * MoveList.ROW - self:excess() })
    self.log("list scrolled first %d of %d", self:firstShown(), #self.texts)
    return true
end

-- Whether a point of the screen lies over the list.
function MoveList:contains(x, y)
    local point = self.frame:convertToNodeSpace({ x = x, y = y })
    return point.x >= 0 and point.y >= 0 and point.x <= self.width and point.y <= self.height
end

return MoveList
