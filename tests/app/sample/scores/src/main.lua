-- A score board: runs read from res/scores.json with cjson, shown in a
-- horizontal list view on a yellow background, one coloured card per run.
-- Written from the README and the script reference alone.
local HORIZONTAL = 2 -- ScrollView::Direction::HORIZONTAL
local SOLID = 1 -- Layout::BackGroundColorType::SOLID
local CARD_WIDTH, CARD_HEIGHT, MARGIN = 200, 160, 20

function __G__TRACKBACK__(message)
    release_print("[scores] error: " .. tostring(message) .. "\n" .. debug.traceback("", 2))
    return message
end

local cjson = require("cjson")
local text = cc.FileUtils:getInstance():getStringFromFile("scores.json")
local ok, data = pcall(cjson.decode, text)
if not ok then error("scores.json: " .. tostring(data)) end

local director = cc.Director:getInstance()
local scene = cc.Scene:create()
local title = ccui.Text:create(data.title, "sans", 32)
title:setPosition(480, 560)
scene:addChild(title)

local list = ccui.ListView:create()
list:setDirection(HORIZONTAL)
list:setBackGroundColorType(SOLID)
list:setBackGroundColor({r = 240, g = 200, b = 40})
list:setContentSize({width = 700, height = 200})
list:setPosition(130, 220)
list:setItemsMargin(MARGIN)
scene:addChild(list)

local cards = {}
for _, run in ipairs(data.runs) do
    -- cjson gives floats: 120.0 prints as "120" only through %d or math.tointeger.
    local line = string.format("%s %d", run.name, run.points)
    release_print("[scores] " .. line)
    local card = ccui.Layout:create()
    card:setContentSize({width = CARD_WIDTH, height = CARD_HEIGHT})
    card:setBackGroundColorType(SOLID)
    card:setBackGroundColor({r = run.colour[1], g = run.colour[2], b = run.colour[3]})
    local label = ccui.Text:create(line, "sans", 28)
    label:setPosition(CARD_WIDTH / 2, CARD_HEIGHT - 30)
    card:addChild(label)
    list:pushBackCustomItem(card)
    cards[#cards + 1] = card
end
release_print("[scores] direction " .. math.tointeger(list:getDirection()) .. " background " ..
              math.tointeger(list:getBackGroundColorType()))

-- Where the cards stand once the list has laid them out (the first frame).
local frames = 0
scene:scheduleUpdateWithPriorityLua(function()
    frames = frames + 1
    if frames ~= 2 then return end
    for index, card in ipairs(cards) do
        local corner = card:convertToWorldSpace({x = 0, y = 0})
        release_print(string.format("[scores] card %d at %d %d", index, math.floor(corner.x + 0.5),
                                    math.floor(corner.y + 0.5)))
    end
    release_print("[scores] shown")
end, 0)
director:runWithScene(scene)
