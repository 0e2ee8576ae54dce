-- The title scene: the game's name, its version and what the script update
-- did, and three buttons (new game, level, sound on/off). What the player does
-- goes to `actions`: newGame(), nextLevel(), toggleSound().

local widgets = require("xiangqi.widgets")

local Title = {}
Title.__index = Title

Title.BUTTONS = { newGame = { x = 480, y = 300 }, level = { x = 480, y = 236 }, sound = { x = 480, y = 172 } }

-- `info`: version, update (a line about the script update or ""), level, sound (on or off).
function Title.new(actions, info)
    local scene = cc.Scene:create()
    local root = cc.Node:create()
    scene:addChild(root)
    local tableTop = cc.Sprite:create("table.png")
    tableTop:setPosition(480, 320)
    root:addChild(tableTop)
    local self = setmetatable({ scene = scene, root = root }, Title)

    local function add(widget, at)
        widget:setPosition(at.x, at.y)
        root:addChild(widget)
        return widget
    end
    add(widgets.text("象棋", 96), { x = 480, y = 480 })
    add(widgets.text("版本 " .. info.version, 24), { x = 480, y = 396 })
    self.update = add(widgets.text(info.update, 18), { x = 480, y = 60 })
    add(widgets.button("新局", actions.newGame), Title.BUTTONS.newGame)
    self.level = add(widgets.button("", actions.nextLevel), Title.BUTTONS.level)
    self.sound = add(widgets.button("", actions.toggleSound), Title.BUTTONS.sound)
    self:setLevel(info.level)
    self:setSound(info.sound)
    return self
end

function Title:setLevel(level) self.level:setTitleText(widgets.levelTitle(level)) end
function Title:setSound(on) self.sound:setTitleText(widgets.soundTitle(on)) end
function Title:setUpdate(text) self.update:setString(text) end

return Title
