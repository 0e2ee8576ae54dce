-- The board's side panel, all widgets: the game's name, the status, the
-- rating, the level with its slider, the move list and the buttons (new game,
-- undo, sound, back to the title). What the player does goes to `actions`:
-- newGame(), undo(), toggleSound(), title(), level(n).

local widgets = require("xiangqi.widgets")
local MoveList = require("xiangqi.movelist")

local Panel = {}
Panel.__index = Panel

Panel.ORIGIN = { x = 616, y = 8 }
Panel.SIZE = { width = 336, height = 624 }
Panel.LEVELS = 10
local SLIDER_MAX = 100

-- The slider's percent for a level and back (levels 1..10 spread over 0..100).
function Panel.percentOf(level) return math.floor((level - 1) * SLIDER_MAX / (Panel.LEVELS - 1) + 0.5) end
function Panel.levelOf(percent) return 1 + math.floor(percent * (Panel.LEVELS - 1) / SLIDER_MAX + 0.5) end

function Panel.new(actions, log)
    local layout = ccui.Layout:create()
    layout:setContentSize(Panel.SIZE)
    layout:setPosition(Panel.ORIGIN.x, Panel.ORIGIN.y)
    layout:setBackGroundColorType(1) -- solid
    layout:setBackGroundColor({ r = 46, g = 28, b = 14 })
    layout:setBackGroundColorOpacity(200)
    local self = setmetatable({ layout = layout, log = log }, Panel)
    local centre = Panel.SIZE.width / 2

    local function add(widget, x, y)
        widget:setPosition(x, y)
        layout:addChild(widget)
        return widget
    end
    add(widgets.text("象棋", 40), centre, 590)
    self.status = add(widgets.text("", 22), centre, 548)
    self.rating = add(widgets.text("", 20), centre, 516)
    self.level = add(widgets.text("", 20), centre, 486)

    self.slider = ccui.Slider:create("slider_bar.png", "slider_ball.png")
    self.slider:loadProgressBarTexture("slider_progress.png")
    self.slider:setMaxPercent(SLIDER_MAX)
    self.slider:addEventListener(function(_, kind)
        if kind == 0 then -- the percent changed
            actions.level(Panel.levelOf(self.slider:getPercent()))
        end
    end)
    add(self.slider, centre, 456)

    self.moves = MoveList.new(280, 280, log)
    add(self.moves.frame, 28, 150)

    add(widgets.button("新局", actions.newGame), 92, 108)
    add(widgets.button("悔棋", actions.undo), 244, 108)
    self.sound = add(widgets.button("", actions.toggleSound), 92, 52)
    add(widgets.button("标题", actions.title), 244, 52)
    return self
end

-- Logs each new status it shows (read back from the text).
function Panel:setStatus(text)
    if text == self.status:getString() then return end
    self.status:setString(text)
    self.log("panel status %s", self.status:getString())
end
-- Logs the rating it shows whenever that changes (read back from the text).
function Panel:setRating(value)
    local text = string.format("积分 %d", value)
    if text == self.rating:getString() then return end
    self.rating:setString(text)
    self.log("panel rating %s", self.rating:getString():match("%d+"))
end
function Panel:setSound(on) self.sound:setTitleText(widgets.soundTitle(on)) end

-- Shows the level and puts the slider's ball on its notch.
function Panel:setLevel(level)
    self.level:setString(widgets.levelTitle(level))
    self.slider:setPercent(Panel.percentOf(level))
    self.log("panel level %s", self.level:getString():match("%d+"))
end

return Panel
