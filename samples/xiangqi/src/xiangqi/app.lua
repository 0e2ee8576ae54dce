-- The scene of the game: the board, the 32 pieces (discs with their
-- characters written by the engine's labels in the CJK font), the selection
-- and last-move rings, a side panel with the status, the rating and a
-- new-game button. Taps go to the model; the computer's reply is searched on
-- a worker and picked up frame by frame. Every step is logged with the prefix
-- "[xiangqi]" (the end-to-end tests read it).

local board = require("xiangqi.board")
local Game = require("xiangqi.game")
local Ai = require("xiangqi.ai")
local Rating = require("xiangqi.rating")

local App = {}

local FONT = "WenQuanYi Micro Hei"
local EVENT_TOUCH_BEGAN, EVENT_TOUCH_ENDED = 40, 42
local LAYOUT = board.layout(80, 68, 56)
local BOARD_CENTRE = { x = 304, y = 320 }
local PANEL_X = 770
local BUTTON = { x = PANEL_X, y = 140, width = 180, height = 56 }

local RED = { r = 178, g = 34, b = 34, a = 255 }
local BLACK = { r = 32, g = 32, b = 32, a = 255 }
local INK = { r = 60, g = 38, b = 18, a = 255 }
local WHITE = { r = 255, g = 248, b = 230, a = 255 }
local PALE = { r = 245, g = 222, b = 179, a = 255 }

-- release_print reaches the engine's log (the plain print of the engine is silent).
local function log(format, ...) (release_print or print)("[xiangqi] " .. string.format(format, ...)) end

local function now() return skynet and skynet.time() or os.time() end

local function squareName(square) return board.moveText(board.move(square, square)):sub(1, 2) end

local function label(text, size, colour)
    local node = cc.Label:createWithSystemFont(text, FONT, size)
    node:setTextColor(colour)
    return node
end

-- Scene -----------------------------------------------------------------------

local view = {}

local function placeAt(node, square)
    local x, y = LAYOUT.point(square)
    node:setPosition(x, y)
end

local function drawPieces(game)
    view.pieces:removeAllChildren()
    local count = 0
    for square, code in pairs(game:pieces()) do
        local red = board.isRed(code)
        local disc = cc.Sprite:create(red and "piece_red.png" or "piece_black.png")
        local character = label(board.character(code), 30, red and RED or BLACK)
        character:setPosition(26, 26)
        disc:addChild(character)
        placeAt(disc, square)
        view.pieces:addChild(disc)
        count = count + 1
    end
    return count
end

local function drawMarks(game)
    if game.selected then
        placeAt(view.selection, game.selected)
        view.selection:setVisible(true)
    else
        view.selection:setVisible(false)
    end
    if game.lastMove then
        placeAt(view.lastFrom, board.moveFrom(game.lastMove))
        placeAt(view.lastTo, board.moveTo(game.lastMove))
    end
    view.lastFrom:setVisible(game.lastMove ~= nil)
    view.lastTo:setVisible(game.lastMove ~= nil)
end

local function drawPanel(game, rating, thinking)
    view.status:setString(thinking and "thinking..." or game.status)
    view.rating:setString(string.format("rating %d  level %d", rating.value, rating:level()))
end

local function buildScene()
    local scene = cc.Scene:create()
    local root = cc.Node:create()
    scene:addChild(root)

    local tableTop = cc.Sprite:create("table.png")
    tableTop:setPosition(480, 320)
    root:addChild(tableTop)
    local background = cc.Sprite:create("board.png")
    background:setPosition(BOARD_CENTRE.x, BOARD_CENTRE.y)
    root:addChild(background)
    local riverY = LAYOUT.originY + LAYOUT.cell * 4.5
    for i, text in ipairs({ "楚 河", "汉 界" }) do
        local river = label(text, 32, INK)
        river:setPosition(LAYOUT.originX + LAYOUT.cell * (i == 1 and 1.5 or 6.5), riverY)
        root:addChild(river)
    end

    view.lastFrom = cc.Sprite:create("last.png")
    view.lastTo = cc.Sprite:create("last.png")
    view.pieces = cc.Node:create()
    view.selection = cc.Sprite:create("select.png")
    for _, node in ipairs({ view.lastFrom, view.lastTo, view.pieces, view.selection }) do
        node:setVisible(false)
        root:addChild(node)
    end
    view.pieces:setVisible(true)

    local title = label("象棋", 56, PALE)
    title:setPosition(PANEL_X, 560)
    root:addChild(title)
    view.status = label("", 26, PALE)
    view.status:setPosition(PANEL_X, 440)
    root:addChild(view.status)
    view.rating = label("", 22, PALE)
    view.rating:setPosition(PANEL_X, 390)
    root:addChild(view.rating)
    local button = cc.Sprite:create("button.png")
    button:setPosition(BUTTON.x, BUTTON.y)
    root:addChild(button)
    local caption = label("新局", 28, WHITE)
    caption:setPosition(BUTTON.x, BUTTON.y)
    root:addChild(caption)
    return scene, root
end

-- Game flow -------------------------------------------------------------------

local state = {}

local function finish(game, rating)
    local value = rating:record(game.result)
    log("game over result %d rating %d", game.result, value)
end

local function refresh()
    local count = drawPieces(state.game)
    drawMarks(state.game)
    drawPanel(state.game, state.rating, state.ai:isThinking())
    return count
end

local function newGame()
    state.ai:cancel()
    state.game = Game.new(Xiangqi)
    local count = refresh()
    log("new game pieces %d level %d", count, state.rating:level())
end

local function askComputer()
    state.askedAt = now()
    state.ai:request(state.game.position, state.rating:level())
    drawPanel(state.game, state.rating, true)
end

local function onTap(x, y)
    if math.abs(x - BUTTON.x) <= BUTTON.width / 2 and math.abs(y - BUTTON.y) <= BUTTON.height / 2 then
        newGame()
        return
    end
    local square = LAYOUT.squareAt(x, y)
    local event = state.game:tap(square)
    if event.kind == "select" or event.kind == "deselect" then
        log("%s %s", event.kind, squareName(event.square))
        drawMarks(state.game)
    elseif event.kind == "refused" then
        log("refused %s", board.moveText(event.move))
    elseif event.kind == "move" then
        log("move %s status %d by red", board.moveText(event.move), event.status)
        refresh()
        if state.game:isOver() then
            finish(state.game, state.rating)
        else
            askComputer()
        end
    end
end

local function onFrame()
    if not state.ai:isThinking() then return end
    local move = state.ai:poll()
    if move == nil then return end
    local ok, status = state.game:playComputerMove(move)
    local elapsed = math.floor((now() - state.askedAt) * 1000 + 0.5)
    if ok then
        log("computer %s status %d after %d ms", move ~= 0 and board.moveText(move) or "none", status, elapsed)
    else
        log("computer move %d refused", move)
    end
    refresh()
    if state.game:isOver() then finish(state.game, state.rating) end
end

function App.start()
    state.rating = Rating.new(cc.UserDefault:getInstance(), EloRate)
    state.ai = Ai.new(luaproc)

    local scene, root = buildScene()
    local listener = cc.EventListenerTouchOneByOne:create()
    listener:registerScriptHandler(function() return true end, EVENT_TOUCH_BEGAN)
    listener:registerScriptHandler(function(touch)
        local point = touch:getLocation()
        onTap(point.x, point.y)
    end, EVENT_TOUCH_ENDED)
    cc.Director:getInstance():getEventDispatcher():addEventListenerWithSceneGraphPriority(listener, root)
    root:scheduleUpdateWithPriorityLua(onFrame, 0)

    local director = cc.Director:getInstance()
    if director:getRunningScene() then
        director:replaceScene(scene)
    else
        director:runWithScene(scene)
    end
    newGame()
    log("ready")
end

return App
