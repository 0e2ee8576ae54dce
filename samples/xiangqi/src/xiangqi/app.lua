-- The scene of the game: the board, the 32 pieces (discs with their
-- characters written by the engine's labels in the CJK font), the selection
-- ring and a drawn outline of the last move, a side panel with the status, the
-- rating, a menu (sound on/off, undo) and a new-game button. Taps go to the
-- model; the computer's reply is searched on a worker and picked up frame by
-- frame. Moves sound; the end of a game bursts and shows the result over the
-- board until the next game. Every step is logged with the prefix "[xiangqi]"
-- (the end-to-end tests read it).

local board = require("xiangqi.board")
local Game = require("xiangqi.game")
local Ai = require("xiangqi.ai")
local Rating = require("xiangqi.rating")
local Sound = require("xiangqi.sound")

local App = {}

local FONT = "WenQuanYi Micro Hei"
local EVENT_TOUCH_BEGAN, EVENT_TOUCH_ENDED = 40, 42
local LAYOUT = board.layout(80, 68, 56)
local BOARD_CENTRE = { x = 304, y = 320 }
local PANEL_X = 770
local BUTTON = { x = PANEL_X, y = 140, width = 180, height = 56 }
local MENU_Y = { sound = 300, undo = 240 }

local RED = { r = 178, g = 34, b = 34, a = 255 }
local BLACK = { r = 32, g = 32, b = 32, a = 255 }
local INK = { r = 60, g = 38, b = 18, a = 255 }
local WHITE = { r = 255, g = 248, b = 230, a = 255 }
local PALE = { r = 245, g = 222, b = 179, a = 255 }
local OUTLINE = { r = 0.1, g = 0.45, b = 0.85, a = 1 }
local OUTLINE_HALF = 27 -- half the outline's side: just outside a piece's disc
local SHADE = { r = 20, g = 12, b = 4, a = 170 }
local RESULT_TEXT = { [1] = "你赢了", [0] = "和棋", [-1] = "你输了" }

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
    view.outline:clear()
    if game.lastMove then
        for _, square in ipairs({ board.moveFrom(game.lastMove), board.moveTo(game.lastMove) }) do
            local x, y = LAYOUT.point(square)
            view.outline:drawRect({ x = x - OUTLINE_HALF, y = y - OUTLINE_HALF },
                                  { x = x + OUTLINE_HALF, y = y + OUTLINE_HALF }, OUTLINE)
        end
    end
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

    view.outline = cc.DrawNode:create(3)
    root:addChild(view.outline)
    view.pieces = cc.Node:create()
    root:addChild(view.pieces)
    view.selection = cc.Sprite:create("select.png")
    view.selection:setVisible(false)
    root:addChild(view.selection)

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

    view.soundItem = cc.MenuItemLabel:create(label("", 26, PALE))
    view.undoItem = cc.MenuItemLabel:create(label("悔棋", 26, PALE))
    local menu = cc.Menu:create(view.soundItem, view.undoItem)
    view.soundItem:setPosition(PANEL_X, MENU_Y.sound)
    view.undoItem:setPosition(PANEL_X, MENU_Y.undo)
    menu:setPosition(0, 0)
    root:addChild(menu)
    return scene, root
end

-- Game flow -------------------------------------------------------------------

local state = {}

local function clearEnding()
    for _, name in ipairs({ "burst", "result" }) do
        if view[name] then
            view[name]:removeFromParent()
            view[name] = nil
        end
    end
end

-- The result over the board, with a burst of particles at its centre.
local function showEnding(game)
    clearEnding()
    local width = LAYOUT.cell * 8 + 80
    local height = LAYOUT.cell * 9 + 80
    local shade = cc.LayerColor:create(SHADE, width, height)
    shade:setPosition(BOARD_CENTRE.x - width / 2, BOARD_CENTRE.y - height / 2)
    local text = label(RESULT_TEXT[game.result], 64, WHITE)
    text:setPosition(width / 2, height / 2 + 40)
    shade:addChild(text)
    local again = cc.MenuItemLabel:create(label("再来一局", 32, PALE))
    again:registerScriptTapHandler(function() state.newGame() end)
    again:setPosition(width / 2, height / 2 - 60)
    local menu = cc.Menu:create(again)
    menu:setPosition(0, 0)
    shade:addChild(menu)
    view.root:addChild(shade)
    view.result = shade

    local burst = cc.ParticleExplosion:create()
    burst:setPosition(BOARD_CENTRE.x, BOARD_CENTRE.y)
    burst:setAutoRemoveOnFinish(false)
    view.root:addChild(burst)
    view.burst = burst
    view.burstSeen = false
    log("result layer %s", game.status)
end

local function finish(game, rating)
    local value = rating:record(game.result)
    log("game over result %d rating %d", game.result, value)
    showEnding(game)
end

local function soundMove(move, status)
    state.sound:play(Sound.kindOf(status), board.moveText(move))
end

local function refresh()
    local count = drawPieces(state.game)
    drawMarks(state.game)
    drawPanel(state.game, state.rating, state.ai:isThinking())
    return count
end

local function askComputer()
    state.askedAt = now()
    state.ai:request(state.game.position, state.rating:level())
    drawPanel(state.game, state.rating, true)
end

local function start(game)
    state.ai:cancel()
    clearEnding()
    state.game = game
    return refresh()
end

local function newGame()
    local count = start(Game.new(Xiangqi))
    log("new game pieces %d level %d", count, state.rating:level())
end
state.newGame = newGame

local function undo()
    if state.ai:isThinking() then return end
    local game = state.game:undone()
    if not game then return end
    start(game)
    log("undo to %d moves", #game.moves)
end

-- Plays `texts` ("h2e2", ...; Red's first) from the opening position and goes
-- on from there; nothing changes when the engine refuses one of them.
function App.replay(texts)
    local moves = {}
    for index, text in ipairs(texts) do
        moves[index] = board.moveOf(text)
        if not moves[index] then error("not a move: " .. tostring(text), 2) end
    end
    local game, refused = Game.replay(Xiangqi, moves)
    if not game then
        log("replay refused move %d %s", refused, texts[refused])
        return false
    end
    local count = start(game)
    log("replayed %d moves pieces %d", #moves, count)
    if game:isOver() then
        finish(game, state.rating)
    elseif not game:isHumanTurn() then
        askComputer()
    end
    return true
end

local function setSound(on)
    state.sound:setEnabled(on)
    view.soundItem:setString(on and "声音：开" or "声音：关")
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
        soundMove(event.move, event.status)
        refresh()
        if state.game:isOver() then
            finish(state.game, state.rating)
        else
            askComputer()
        end
    end
end

local function watchEffects()
    state.sound:poll()
    if view.burst and not view.burstSeen and view.burst:getParticleCount() > 0 then
        view.burstSeen = true
        log("burst particles %d", view.burst:getParticleCount())
    end
end

local function onFrame()
    watchEffects()
    if not state.ai:isThinking() then return end
    local move = state.ai:poll()
    if move == nil then return end
    local ok, status = state.game:playComputerMove(move)
    local elapsed = math.floor((now() - state.askedAt) * 1000 + 0.5)
    if ok then
        log("computer %s status %d after %d ms", move ~= 0 and board.moveText(move) or "none", status, elapsed)
        if move ~= 0 then soundMove(move, status) end
    else
        log("computer move %d refused", move)
    end
    refresh()
    if state.game:isOver() then finish(state.game, state.rating) end
end

function App.start()
    state.rating = Rating.new(cc.UserDefault:getInstance(), EloRate)
    state.ai = Ai.new(luaproc)
    state.sound = Sound.new(ccexp.AudioEngine, log)

    local scene, root = buildScene()
    view.root = root
    view.soundItem:registerScriptTapHandler(function() setSound(not state.sound.enabled) end)
    view.undoItem:registerScriptTapHandler(undo)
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
    setSound(true)
    newGame()
    log("ready")
end

return App
