-- The game's flow and its board scene. The title (title.lua) leads to the
-- board through a fade and the board back to the title by a slide. The board
-- scene: the board, the 32 pieces (discs with their characters written by the
-- engine's labels in the CJK font), the selection ring and a drawn outline of
-- the last move, and the widget panel (panel.lua: status, rating, level
-- slider, move list, buttons). Taps go to the model; the computer's reply is
-- searched on a worker at the chosen level and picked up frame by frame. Moves
-- sound; the end of a game bursts and shows the result and why the game
-- ended over the board until the next game. The mouse wheel over the move list scrolls it. Every step is
-- logged with the prefix "[xiangqi]" (the end-to-end tests read it).

local board = require("xiangqi.board")
local Game = require("xiangqi.game")
local Ai = require("xiangqi.ai")
local Rating = require("xiangqi.rating")
local Sound = require("xiangqi.sound")
local Panel = require("xiangqi.panel")
local Title = require("xiangqi.title")
local widgets = require("xiangqi.widgets")

local App = {}

local FONT = widgets.FONT
local EVENT_TOUCH_BEGAN, EVENT_TOUCH_ENDED, EVENT_MOUSE_SCROLL = 40, 42, 51
local LAYOUT = board.layout(80, 68, 56)
local BOARD_CENTRE = { x = 304, y = 320 }
local LEVEL_KEY = "xiangqi.level"
local SOUND_KEY = "xiangqi.sound"
local TO_BOARD_SECONDS, TO_TITLE_SECONDS = 0.6, 0.5

local RED = { r = 178, g = 34, b = 34, a = 255 }
local BLACK = { r = 32, g = 32, b = 32, a = 255 }
local INK = { r = 60, g = 38, b = 18, a = 255 }
local WHITE = { r = 255, g = 248, b = 230, a = 255 }
local PALE = widgets.PALE
local OUTLINE = { r = 0.1, g = 0.45, b = 0.85, a = 1 }
local OUTLINE_HALF = 27 -- half the outline's side: just outside a piece's disc
local SHADE = { r = 20, g = 12, b = 4, a = 170 }
-- What the status says while the computer thinks, and why a button does nothing meanwhile.
local THINKING = "电脑思考中……"
local WAIT_FOR_REPLY = { newGame = "电脑思考中，应着后再开新局", title = "电脑思考中，应着后再回标题",
                         undo = "电脑思考中，应着后再悔棋" }

-- release_print reaches the engine's log (the plain print of the engine is silent).
local function log(format, ...) (release_print or print)("[xiangqi] " .. string.format(format, ...)) end

local function now() return skynet and skynet.time() or os.time() end

local function squareName(square) return board.moveText(board.move(square, square)):sub(1, 2) end

local function label(text, size, colour)
    local node = cc.Label:createWithSystemFont(text, FONT, size)
    node:setTextColor(colour)
    return node
end

-- Board scene -----------------------------------------------------------------

local view = {}
local state = {}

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

local function drawPanel(game, thinking)
    view.panel:setStatus(thinking and THINKING or game.status)
    view.panel:setRating(state.rating.value)
end

local function buildBoard(scene)
    local root = cc.Node:create()
    scene:addChild(root)
    local tableTop = cc.Sprite:create("table.png")
    tableTop:setPosition(480, 320)
    root:addChild(tableTop)
    local background = cc.Sprite:create("board.png")
    background:setPosition(BOARD_CENTRE.x, BOARD_CENTRE.y)
    root:addChild(background)
    local riverY = LAYOUT.originY + LAYOUT.cell * 4.5
    -- On the river, centred on the b and h files: clear of the files of the
    -- pawns, which cover what lies on their file once they reach the banks.
    for i, text in ipairs({ "楚 河", "汉 界" }) do
        local river = label(text, 32, INK)
        river:setPosition(LAYOUT.originX + LAYOUT.cell * (i == 1 and 1 or 7), riverY)
        root:addChild(river)
    end

    view.outline = cc.DrawNode:create(3)
    root:addChild(view.outline)
    view.pieces = cc.Node:create()
    root:addChild(view.pieces)
    view.selection = cc.Sprite:create("select.png")
    view.selection:setVisible(false)
    root:addChild(view.selection)
    return root
end

-- Game flow -------------------------------------------------------------------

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
    local text = label(Game.RESULT[game.result], 64, WHITE)
    text:setPosition(width / 2, height / 2 + 50)
    shade:addChild(text)
    -- Why it ended, under the result: a perpetual check or a draw reads as
    -- plainly as a mate.
    local reason = label(game.reason, 32, WHITE)
    reason:setPosition(width / 2, height / 2 - 4)
    shade:addChild(reason)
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
    log("result layer %s %s", text:getString(), reason:getString())
end

-- A game's result counts once: the rating before it stays with the game, so
-- that an undo past the end can take the result back.
local function finish(game, rating)
    if game.ratingBefore then return end
    game.ratingBefore = rating.value
    local level = game:ratedLevel(state.level)
    local value = rating:record(game.result, level)
    log("game rated at level %d", level)
    log("game over result %d rating %d", game.result, value)
    if view.root then
        drawPanel(game, false)
        showEnding(game)
    end
end

local function soundMove(move, status)
    local mated = state.game:isOver() and state.game:noMoveReason() == "mate"
    state.sound:play(Sound.kindOf(status, mated), board.moveText(move))
end

local function refresh()
    if not view.root then return 0 end
    local count = drawPieces(state.game)
    drawMarks(state.game)
    drawPanel(state.game, state.ai:isThinking())
    view.panel.moves:setMoves(state.game.notations)
    return count
end

local function askComputer()
    state.askedAt = now()
    state.ai:request(state.game.position, state.level)
    log("search level %d", state.level)
    if view.root then drawPanel(state.game, true) end
end

local function start(game)
    state.ai:cancel()
    clearEnding()
    state.game = game
    return refresh()
end

-- While the computer thinks, the buttons that would drop its reply wait for
-- it: an abandoned search would still hold the engine and delay the next one.
local function refuseWhileThinking(action)
    if not state.ai:isThinking() then return false end
    log("%s refused: the computer is thinking", action)
    if view.panel then view.panel:setStatus(WAIT_FOR_REPLY[action]) end
    return true
end

local function newGame()
    if refuseWhileThinking("newGame") then return end
    local count = start(Game.new(Xiangqi))
    log("new game pieces %d level %d", count, state.level)
end
state.newGame = newGame

local function undo()
    if refuseWhileThinking("undo") then return end
    local ended = state.game
    local game = ended:undone()
    if not game then return end
    if ended.ratingBefore then
        state.rating:restore(ended.ratingBefore)
        log("rating back to %d", state.rating.value)
    end
    start(game)
    log("undo to %d moves", #game.moves)
end

-- The switch is kept for the next start, as the level is.
local function setSound(on)
    state.sound:setEnabled(on)
    state.store:setBoolForKey(SOUND_KEY, on)
    state.store:flush()
    if view.panel then view.panel:setSound(on) end
    if state.title then state.title:setSound(on) end
end

local function setLevel(level)
    level = math.max(1, math.min(Panel.LEVELS, math.tointeger(level) or 1))
    state.level = level
    state.store:setIntegerForKey(LEVEL_KEY, level)
    state.store:flush()
    if view.panel then view.panel:setLevel(level) end
    if state.title then state.title:setLevel(level) end
    log("level %d", level)
end

local function onTap(x, y)
    local square = LAYOUT.squareAt(x, y)
    local event = state.game:tap(square)
    if event.kind == "select" or event.kind == "deselect" then
        log("%s %s", event.kind, squareName(event.square))
        drawMarks(state.game)
        drawPanel(state.game, false)
    elseif event.kind == "refused" then
        log("refused %s", board.moveText(event.move))
        drawPanel(state.game, false)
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

local function onScroll(event)
    -- The cursor's point is in design points, y upwards (as touches' locations).
    local moves = view.panel.moves
    if moves:contains(event:getCursorX(), event:getCursorY()) then moves:scrollBy(event:getScrollY()) end
end

local function watchEffects()
    state.sound:poll()
    if view.burst and not view.burstSeen and view.burst:getParticleCount() > 0 then
        view.burstSeen = true
        log("burst particles %d", view.burst:getParticleCount())
    end
end

local function onFrame(own)
    -- The board scene of before still runs while a transition shows the title.
    if view ~= own then return end
    watchEffects()
    if not state.ai:isThinking() then return end
    local move, level = state.ai:poll()
    if move == nil then return end
    local ok, status = state.game:playComputerMove(move, level)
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

-- Scenes ------------------------------------------------------------------------

-- Logs `text` once the scene of `root` runs on its own (a transition to it has ended).
local function logWhenShown(root, text)
    root:registerScriptHandler(function(event)
        if event == "enterTransitionFinish" then log(text) end
    end)
end

local showTitle

-- A new board scene showing the current game; its nodes are the view until
-- the next board scene is made.
local function makeBoardScene()
    local scene = cc.Scene:create()
    view = {}
    view.root = buildBoard(scene)
    view.panel = Panel.new({
        newGame = newGame,
        undo = undo,
        toggleSound = function() setSound(not state.sound.enabled) end,
        title = function()
            if not refuseWhileThinking("title") then showTitle(true) end
        end,
        level = setLevel,
    }, log)
    view.root:addChild(view.panel.layout)
    view.panel:setSound(state.sound.enabled)
    view.panel:setLevel(state.level)
    state.update:keepWith(view.root)

    local listener = cc.EventListenerTouchOneByOne:create()
    listener:registerScriptHandler(function() return true end, EVENT_TOUCH_BEGAN)
    listener:registerScriptHandler(function(touch)
        local point = touch:getLocation()
        onTap(point.x, point.y)
    end, EVENT_TOUCH_ENDED)
    local dispatcher = cc.Director:getInstance():getEventDispatcher()
    dispatcher:addEventListenerWithSceneGraphPriority(listener, view.root)
    local wheel = cc.EventListenerMouse:create()
    wheel:registerScriptHandler(onScroll, EVENT_MOUSE_SCROLL)
    dispatcher:addEventListenerWithSceneGraphPriority(wheel, view.root)
    local own = view
    view.root:scheduleUpdateWithPriorityLua(function() onFrame(own) end, 0)
    logWhenShown(view.root, "board shown")
    return scene
end

local function run(scene)
    local director = cc.Director:getInstance()
    if director:getRunningScene() then
        director:replaceScene(scene)
    else
        director:runWithScene(scene)
    end
end

-- Shows the board with the current game, through a fade when `animated`.
local function showBoard(animated)
    state.title = nil
    local scene = makeBoardScene()
    refresh()
    run(animated and cc.TransitionFade:create(TO_BOARD_SECONDS, scene) or scene)
end

showTitle = function(animated)
    view = {}
    local title = Title.new({
        newGame = function()
            showBoard(true)
            newGame()
        end,
        nextLevel = function() setLevel(state.level % Panel.LEVELS + 1) end,
        toggleSound = function() setSound(not state.sound.enabled) end,
    }, { version = state.version, update = state.update.text, level = state.level, sound = state.sound.enabled })
    state.title = title
    state.update.onChange = function(text) if state.title then state.title:setUpdate(text) end end
    state.update:keepWith(title.root)
    logWhenShown(title.root, "title shown")
    run(animated and cc.TransitionSlideInL:create(TO_TITLE_SECONDS, title.scene) or title.scene)
end

-- Plays `texts` ("h2e2", ...; Red's first) from the opening position on the
-- board and goes on from there; nothing changes when the engine refuses one
-- of them.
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
    if not view.root then showBoard(false) end
    local count = start(game)
    log("replayed %d moves pieces %d", #moves, count)
    if game:isOver() then
        finish(game, state.rating)
    elseif not game:isHumanTurn() then
        askComputer()
    end
    return true
end

-- Starts on the title. `update` is the script update (update.lua) started
-- before the game's modules were loaded.
function App.start(update)
    -- The game is drawn for 960 x 640 points, shown whole in the window. The
    -- view also measures the mouse's points against this (the wheel's events).
    local SHOW_ALL = 2
    cc.Director:getInstance():getOpenGLView():setDesignResolutionSize(960, 640, SHOW_ALL)
    state.store = cc.UserDefault:getInstance()
    state.rating = Rating.new(state.store, EloRate)
    local level = math.tointeger(state.store:getIntegerForKey(LEVEL_KEY, state.rating:level()))
    state.level = math.max(1, math.min(Panel.LEVELS, level or 1))
    state.ai = Ai.new(luaproc)
    state.sound = Sound.new(ccexp.AudioEngine, log)
    state.update = assert(update, "the script update comes first")
    state.version = require("xiangqi.version")
    -- The opening book (res/xiangqi.dat) before the first position.
    Xiangqi.loadBook()
    state.game = Game.new(Xiangqi)
    log("scripts %s", state.version)
    setSound(state.store:getBoolForKey(SOUND_KEY, true))
    showTitle(false)
    log("ready")
end

return App
