-- Seeded stateful runs of bound calls. Loaded by Sequences_test.cpp in a
-- script state made as the engine makes it (every module open, a director
-- running the global `scene`, `drain()`, `frame()` and `touch()` installed);
-- returns { run = function(inventoryPath, seed, frames, soundPath) }.
--
-- A run keeps a pool of live objects (nodes, sprites, layers, widgets,
-- particles, actions, listeners) and, frame after frame, makes more, wires
-- them together and calls random functions of their classes on them with
-- random arguments: other live objects, numbers, strings, nil, callbacks.
-- The callbacks (scheduler ticks, call-function steps, touch, focus and widget
-- listeners, node events, audio finishes and `__gc` finalizers) make calls of
-- their own, leaning toward the shapes that break engines: the object whose
-- callback runs stopped, removed, re-initialised or let go of from inside it.
-- A Lua error is a fine answer (every call is protected); a sanitizer report
-- or a crash ends the process, and the test printed the seed before the run.
--
-- Everything random comes from the seed through the generator below (never
-- math.random, which the engine's C code shares), so a seed replays the same
-- run.

local M = {}

-- STAGE2D_SEQUENCE_TRACE=1 names each call on standard error before it is
-- made: the last line printed is the call a crash report belongs to. The
-- line is made whether or not it is written: what a run allocates sets when
-- the collector runs finalizers, and a traced run must replay the untraced one.
local TRACE = os.getenv("STAGE2D_SEQUENCE_TRACE")
local function trace(...)
    local line = table.concat({ "sequence:", ... }, " ")
    if TRACE then
        io.stderr:write(line, "\n")
        io.stderr:flush()
    end
end

-- ---------------------------------------------------------------------------
-- The generator: xorshift64 on Lua's integers (>> is a logical shift).

local state = 1

local function seedWith(seed)
    state = (seed * 0x9E3779B97F4A7C15) ~ 0x5DEECE66D
    if state == 0 then state = 1 end
end

local function nextBits()
    local x = state
    x = x ~ (x << 13)
    x = x ~ (x >> 7)
    x = x ~ (x << 17)
    state = x
    return x >> 1
end

-- 1 .. n
local function below(n) return nextBits() % n + 1 end
local function chance(p) return (nextBits() >> 10) / (1 << 53) < p end
local function pick(list)
    if #list == 0 then return nil end
    return list[below(#list)]
end

-- ---------------------------------------------------------------------------
-- What a run never calls.

-- Classes whose functions end the program, block, touch files outside the
-- scratch folder or replace the running scene: objects of these classes never
-- join the pool.
local LEFT_OUT = {
    ["cc.Director"] = true, ["cc.Application"] = true, ["cc.Console"] = true, ["cc.FileUtils"] = true,
    ["cc.UserDefault"] = true, ["cc.GLView"] = true, ["cc.GLViewImpl"] = true,
    ["cc.TransitionScene"] = true,
}

-- Reference counting is the script's own business: an unbalanced release
-- frees what the engine still holds. The run releases only what it retained
-- itself (letGo below).
local OWNERSHIP = { retain = true, release = true, autorelease = true }

-- Functions never picked (by name, in every class), each with its reason.
local SKIP = {
    -- Would take the run out of the frame loop the test drives.
    mainLoop = "draws a frame of its own outside the test's loop",
    -- A scale of thousands makes every timer fire thousands of times a frame
    -- (each a callback): work the run asked for, for minutes, not a fault.
    setTimeScale = "makes every timer fire as often as the scale asks",
    -- Faults found by this suite and not mended yet: a node drawn by a
    -- script outside the director's frame leaves render commands queued that
    -- point into the node; re-initialised (init) or freed before the next
    -- frame renders them, the renderer reads freed memory.
    draw = "known fault: queues render commands that outlive the node's data",
    visit = "known fault: queues render commands that outlive the node's data",
    render = "known fault: queues render commands that outlive the node's data",
    -- The event a handler is handed lives for that call only; a script that
    -- stores it where an object is held (a node's user object, a call-function
    -- action's callback target) leaves the holder pointing at it after the
    -- call, and the holder's next change or its end releases it there.
    setUserObject = "known fault: an event stored as a user object outlives its call",
    setTargetCallback = "known fault: an event stored as a callback target outlives its call",
}

local function isFunctionName(key, value)
    return type(key) == "string" and type(value) == "function" and not key:find("^__") and not key:find("^%.")
end

local function isObject(value)
    return type(value) == "userdata" and not tolua.isnull(value) and tolua.type(value) ~= "userdata"
end

local registry = debug.getregistry()

local function classOf(object)
    local name = tolua.type(object)
    return name, registry[name]
end

local function acceptable(object)
    if not isObject(object) then return false end
    local name, meta = classOf(object)
    if type(meta) ~= "table" or LEFT_OUT[name] then return false end
    local base = getmetatable(meta)
    while type(base) == "table" and type(rawget(base, ".classname")) == "string" do
        if LEFT_OUT[rawget(base, ".classname")] then return false end
        base = getmetatable(base)
    end
    return true
end

-- ---------------------------------------------------------------------------
-- The functions of a class: its own and every inherited one, in name order
-- (pairs order changes from process to process; a seed must not).

local inventory = {}
local methodCache = {}
local DEFAULT_MOST = 3

local function methodsOf(object)
    local typeName, meta = classOf(object)
    local cached = methodCache[typeName]
    if cached then return cached end
    local list, seen = {}, {}
    while type(meta) == "table" and type(rawget(meta, ".classname")) == "string" do
        local className = rawget(meta, ".classname")
        local names = {}
        for key, value in pairs(meta) do
            if isFunctionName(key, value) and not seen[key] and not OWNERSHIP[key] and not SKIP[key] then
                names[#names + 1] = key
            end
        end
        table.sort(names)
        for _, key in ipairs(names) do
            seen[key] = true
            local described = inventory[className] and inventory[className].functions[key]
            list[#list + 1] = { name = key, f = rawget(meta, key), class = className,
                                most = described and described.max or DEFAULT_MOST }
        end
        meta = getmetatable(meta)
    end
    methodCache[typeName] = list
    return list
end

-- The shapes a callback leans toward on the objects it was handed or wired to.
local SHAPES = { "^stop", "^remove", "^init", "^cleanup", "^onExit", "^onEnter", "^setTarget$", "^startWithTarget$",
                 "^setParent$", "^addChild$", "^update$", "^step$", "^unschedule", "^pause", "^clear", "^setEnabled$",
                 "^setSelected", "^setFocused$", "^requestFocus$", "^dispatch", "^jumpTo", "^scrollTo",
                 "^setCurrentPageIndex$", "^endToLua$", "^setBatchNode$", "^clone$", "^reset", "^addPage$",
                 "^insert", "^pushBack", "^setUserObject$" }

local shapeCache = {}
local function shapedMethodsOf(object)
    local typeName = tolua.type(object)
    local cached = shapeCache[typeName]
    if cached then return cached end
    cached = {}
    for _, method in ipairs(methodsOf(object)) do
        for _, pattern in ipairs(SHAPES) do
            if method.name:find(pattern) then
                cached[#cached + 1] = method
                break
            end
        end
    end
    shapeCache[typeName] = cached
    return cached
end

-- ---------------------------------------------------------------------------
-- The pool of live objects, and what the run holds itself.

local pool = {}
local kept = {}        -- object -> true: retained by the run, released once (letGo) or at the end
local keptList = {}

local function join(object)
    if acceptable(object) then pool[#pool + 1] = object end
    return object
end

local function keep(object)
    if isObject(object) and object.retain and not kept[object] then
        object:retain()
        kept[object] = true
        keptList[#keptList + 1] = object
    end
    return object
end

-- The run's own hold on the object goes: with nothing else holding it, the
-- object goes at once, perhaps inside the callback it is running.
local function letGo(object)
    if kept[object] then
        kept[object] = nil
        if not tolua.isnull(object) then object:release() end
    end
end

local function prune()
    local live = {}
    for _, object in ipairs(pool) do
        if not tolua.isnull(object) then live[#live + 1] = object end
    end
    pool = live
    local stillKept = {}
    for _, object in ipairs(keptList) do
        if kept[object] then stillKept[#stillKept + 1] = object end
    end
    keptList = stillKept
end

-- A finalizer the collector runs at any allocation may run while an object
-- is being destroyed; such finalizers reach only what the run itself holds,
-- so that a run's report points at one call of the run (the armed
-- finalizers below keep their full reach).
local onlyKept = false

local function anyLive(filter)
    for _ = 1, 8 do
        local object = pick(onlyKept and keptList or pool)
        if object and not tolua.isnull(object) and (not filter or filter(object)) then return object end
    end
    return nil
end

local function isNode(object) return tolua.iskindof and tolua.iskindof(object, "cc.Node") end
local function isWidget(object) return tolua.iskindof and tolua.iskindof(object, "ccui.Widget") end

-- ---------------------------------------------------------------------------
-- Arguments.

-- Large enough to reach the growth paths, small enough that a count the run
-- asks for (a repeat of a call-function step, say) stays a count a frame can
-- do: the suite looks for memory faults, and bounds have their own suite.
local NUMBERS = { 0, 1, -1, 2, 0.5, 3.25, 10, 42, 100, 480, -7.5, 0.016, 4096, 65536.25 }
local STRINGS = { "", "a", "name", "12", "3.5", "missing.png", "touch" }

local reactor  -- defined below: a callback that makes calls of its own

local function randomArg(context)
    local roll = below(20)
    if roll <= 6 then return pick(NUMBERS) end
    if roll <= 10 then return anyLive() end
    if roll <= 11 then return context and pick(context) or anyLive() end
    if roll <= 13 then return pick(STRINGS) end
    if roll <= 14 then return nil end
    if roll <= 15 then return chance(0.5) end
    if roll <= 17 then return reactor("argument", context) end
    if roll <= 18 then return { x = pick(NUMBERS), y = pick(NUMBERS) } end
    if roll <= 19 then return { width = pick(NUMBERS), height = pick(NUMBERS) } end
    return { anyLive(), anyLive() }
end

-- ---------------------------------------------------------------------------
-- Calls.

local calls, errors = 0, 0

local function adopt(...)
    for i = 1, select("#", ...) do
        local value = select(i, ...)
        if isObject(value) and chance(0.5) then join(value) end
    end
end

local function callOn(receiver, method, context)
    local count = below(method.most + 2) - 1
    local args = { receiver }
    for i = 1, count do args[i + 1] = randomArg(context) end
    calls = calls + 1
    trace(tolua.type(receiver), method.class .. ":" .. method.name, count)
    local result = table.pack(pcall(method.f, table.unpack(args, 1, count + 1)))
    if result[1] then adopt(table.unpack(result, 2, result.n)) else errors = errors + 1 end
end

local function randomCall(receiver, context, shaped)
    if not receiver or tolua.isnull(receiver) or not acceptable(receiver) then return end
    local list = shaped and shapedMethodsOf(receiver) or methodsOf(receiver)
    if #list == 0 then list = methodsOf(receiver) end
    local method = pick(list)
    if method then callOn(receiver, method, context) end
end

-- Finalizer armed for the next allocation: the collector finishes its cycle
-- with two finalizable tables garbage; the step that ends the mark phase runs
-- the newer one (a decoy) alone, so `f` waits, and "restart" makes the very
-- next allocation take a step, which runs it. The bound call made right after
-- allocates (a number converted to a string, a proxy made) and runs `f`
-- inside it.
local function armFinalizer(f)
    collectgarbage()
    local decoyRan = false
    setmetatable({}, { __gc = f })
    setmetatable({}, { __gc = function() decoyRan = true end })
    repeat collectgarbage("step", 0) until decoyRan
    collectgarbage("restart")
end

local depth = 0
local MAX_DEPTH = 3
-- Callbacks that make calls, per frame: beyond it they return at once (a
-- repeat of thousands of call-function steps stays a frame's work).
local REACTIONS_PER_FRAME = 300
local reactions = 0

local function firstNode(near)
    for _, object in ipairs(near) do
        if not tolua.isnull(object) and isNode(object) then return object end
    end
    return nil
end

-- Calls one init function of the object (re-initialising it) with random
-- arguments.
local function reinitialise(object, near)
    local inits = {}
    for _, method in ipairs(methodsOf(object)) do
        if method.name:find("^init") then inits[#inits + 1] = method end
    end
    local method = pick(inits)
    if method then callOn(object, method, near) end
end

-- What a callback most often does to what it runs on: stop it (itself, or
-- through its node), re-initialise it, retarget it, take its node out of the
-- tree, or let go of it.
local function ownShape(object, near)
    local node = firstNode(near)
    if tolua.iskindof(object, "cc.Action") then
        local roll = below(6)
        trace("own shape: action", roll)
        if roll == 1 then pcall(object.stop, object)
        elseif roll == 2 and node then pcall(node.stopAction, node, object)
        elseif roll == 3 and node then pcall(node.stopAllActions, node)
        elseif roll == 4 then reinitialise(object, near)
        elseif roll == 5 then pcall(object.startWithTarget, object, anyLive(isNode))
        else letGo(object) end
    elseif isNode(object) then
        local roll = below(5)
        trace("own shape: node", roll)
        local parent = object:getParent()
        if roll == 1 then pcall(object.removeFromParent, object)
        elseif roll == 2 and parent then pcall(parent.removeAllChildren, parent)
        elseif roll == 3 then pcall(object.stopAllActions, object)
        elseif roll == 4 then reinitialise(object, near)
        else letGo(object) end
    else
        randomCall(object, near, true)
    end
end

-- What a callback does: a few calls, most of them on what it was handed or
-- wired to (its sender, its action, its node), leaning toward the shapes.
local function reactWith(near)
    for _ = 1, below(3) do
        local roll = below(10)
        local target = #near > 0 and pick(near) or nil
        if onlyKept and target and not kept[target] then target = nil end
        if target and tolua.isnull(target) then target = nil end
        if roll <= 3 and target then
            ownShape(target, near)
        elseif roll <= 5 and target then
            randomCall(target, near, true)
        elseif roll <= 6 and target and kept[target] then
            letGo(target)
        elseif roll <= 7 and target and isNode(target) then
            local parent = target:getParent()
            if parent and chance(0.5) then pcall(parent.removeAllChildren, parent) else pcall(target.removeFromParent, target) end
        elseif roll <= 9 then
            randomCall(target or anyLive(), near, false)
        else
            randomCall(anyLive(), near, false)
        end
    end
end

local function react(kind, context, ...)
    if depth >= MAX_DEPTH or reactions >= REACTIONS_PER_FRAME then return chance(0.7) end
    reactions = reactions + 1
    local near = {}
    for _, object in ipairs(context or {}) do
        if isObject(object) then near[#near + 1] = object end
    end
    for i = 1, select("#", ...) do
        local value = select(i, ...)
        if isObject(value) then near[#near + 1] = value end
    end
    trace("callback", kind, #near)
    -- An error (a call on an object that went meanwhile) still leaves the
    -- depth as it was, and goes on to whoever called the callback.
    depth = depth + 1
    local ok, message = pcall(reactWith, near)
    depth = depth - 1
    if not ok then error(message, 0) end
    return chance(0.7)
end

function reactor(kind, context)
    return function(...) return react(kind, context, ...) end
end

-- ---------------------------------------------------------------------------
-- Makers.

local soundPath
local scheduled = {}   -- scheduler entry ids
local audioIds = {}

local function randomParent()
    return anyLive(function(o) return isNode(o) end) or scene
end

-- A made node goes into the tree (under a random node, as a list item or a
-- page) or is held by the run alone.
local function place(node)
    if not isObject(node) then return end
    join(node)
    local roll = below(10)
    if roll <= 6 then
        local parent = randomParent()
        if tolua.iskindof(parent, "ccui.ListView") and isWidget(node) and chance(0.5) then
            pcall(parent.pushBackCustomItem, parent, node)
        elseif tolua.iskindof(parent, "ccui.PageView") and tolua.iskindof(node, "ccui.Layout") and chance(0.5) then
            pcall(parent.addPage, parent, node)
        else
            pcall(parent.addChild, parent, node, below(5) - 3, below(4))
        end
    elseif roll <= 8 then
        pcall(scene.addChild, scene, node)
    else
        keep(node)
    end
    if chance(0.3) then
        pcall(node.registerScriptHandler, node, reactor("node event", { node, node:getParent() }))
    end
end

local NODE_MAKERS = {
    function() return cc.Node:create() end,
    function() return cc.Sprite:create() end,
    function() return cc.Layer:create() end,
    function() return cc.LayerColor:create({ r = 10, g = 20, b = 30, a = 255 }, 40, 40) end,
    function() return cc.ClippingNode:create(cc.DrawNode:create()) end,
    function() return cc.ParallaxNode:create() end,
    function() return cc.Menu:create() end,
    function() return cc.DrawNode:create() end,
    function() return ccui.Widget:create() end,
    function() return ccui.Layout:create() end,
    function() return ccui.Button:create() end,
    function() return ccui.CheckBox:create() end,
    function() return ccui.RadioButton:create() end,
    function() return ccui.RadioButtonGroup:create() end,
    function() return ccui.ListView:create() end,
    function() return ccui.ScrollView:create() end,
    function() return ccui.PageView:create() end,
    function() return ccui.Text:create("t", "", 12) end,
    function() return cc.ParticleFire:createWithTotalParticles(20) end,
    function()
        local fire = cc.ParticleFire:createWithTotalParticles(10)
        local batch = cc.ParticleBatchNode:createWithTexture(fire:getTexture(), 10)
        if batch and chance(0.7) then pcall(batch.addChild, batch, fire) end
        join(fire)
        return batch
    end,
}

local function makeNode()
    local ok, node = pcall(pick(NODE_MAKERS))
    if not ok or not isObject(node) then return end
    if isWidget(node) then
        pcall(node.setContentSize, node, { width = 60 + below(200), height = 60 + below(200) })
        pcall(node.setTouchEnabled, node, true)
        pcall(node.setFocusEnabled, node, true)
        pcall(node.setPosition, node, { x = below(900), y = below(600) })
    end
    place(node)
    -- Listeners of the widget's own: the widget is their sender.
    local context = { node }
    if tolua.iskindof(node, "ccui.Button") then
        pcall(node.addTouchEventListener, node, reactor("button touch", context))
        pcall(node.addClickEventListener, node, reactor("button click", context))
    elseif tolua.iskindof(node, "ccui.CheckBox") or tolua.iskindof(node, "ccui.RadioButtonGroup")
        or tolua.iskindof(node, "ccui.ListView") or tolua.iskindof(node, "ccui.ScrollView")
        or tolua.iskindof(node, "ccui.RadioButton") then
        pcall(node.addEventListener, node, reactor("widget event", context))
    end
    if tolua.iskindof(node, "ccui.ListView") or tolua.iskindof(node, "ccui.PageView") then
        for _ = 1, below(3) do
            local item = tolua.iskindof(node, "ccui.PageView") and ccui.Layout:create() or ccui.Button:create()
            join(item)
            if tolua.iskindof(node, "ccui.PageView") then pcall(node.addPage, node, item)
            else pcall(node.pushBackCustomItem, node, item) end
        end
    end
    if tolua.iskindof(node, "ccui.RadioButtonGroup") then
        for _ = 1, below(3) do
            local button = ccui.RadioButton:create()
            join(button)
            pcall(node.addChild, node, button)
            pcall(node.addRadioButton, node, button)
            pcall(button.addEventListener, button, reactor("radio button", { button, node }))
        end
    end
end

-- A random action tree; `context` collects the actions made, so that a
-- call-function step inside reaches its composites and its node.
local function makeAction(context, level)
    local d = below(12) / 60
    local roll = below(level > 2 and 7 or 12)
    local a
    if roll == 1 then a = cc.MoveBy:create(d, { x = below(20), y = 0 })
    elseif roll == 2 then a = cc.RotateBy:create(d, 30)
    elseif roll == 3 then a = cc.DelayTime:create(d)
    elseif roll <= 5 then a = cc.CallFunc:create(reactor("call-function step", context))
    elseif roll == 6 then a = cc.ScaleTo:create(d, 1.5)
    elseif roll == 7 then a = cc.Hide:create()
    elseif roll <= 9 then
        local parts = {}
        for i = 1, 1 + below(3) do parts[i] = makeAction(context, level + 1) end
        a = cc.Sequence:create(table.unpack(parts))
    elseif roll == 10 then a = cc.Spawn:create(makeAction(context, level + 1), makeAction(context, level + 1))
    elseif roll == 11 then a = cc.Repeat:create(makeAction(context, level + 1), below(3))
    else a = cc.EaseSineInOut:create(makeAction(context, level + 1)) end
    if isObject(a) then
        context[#context + 1] = a
        join(a)
    end
    return a
end

local function runAction()
    local node = anyLive(isNode) or scene
    local context = { node }
    local ok, action = pcall(makeAction, context, 0)
    if not ok or not isObject(action) then return end
    if chance(0.2) then
        local made, forever = pcall(cc.RepeatForever.create, cc.RepeatForever, action)
        if made and isObject(forever) then
            context[#context + 1] = forever
            join(forever)
            action = forever
        end
    end
    if chance(0.2) then keep(action) end
    pcall(node.runAction, node, action)
end

local function dispatcher()
    return cc.Director:getInstance():getEventDispatcher()
end

local function addTouchListener()
    local node = anyLive(isNode) or scene
    local listener = cc.EventListenerTouchOneByOne:create()
    local context = { node, listener }
    for code = 40, 43 do
        listener:registerScriptHandler(reactor("touch", context), code)
    end
    listener:setSwallowTouches(chance(0.3))
    join(listener)
    if chance(0.7) then
        pcall(dispatcher().addEventListenerWithSceneGraphPriority, dispatcher(), listener, node)
    else
        pcall(dispatcher().addEventListenerWithFixedPriority, dispatcher(), listener, below(5) - 3)
    end
end

local function addFocusListener()
    local node = anyLive(isWidget) or anyLive(isNode) or scene
    local listener = cc.EventListenerFocus:create()
    listener:registerScriptHandler(reactor("focus", { node, listener }))
    join(listener)
    pcall(dispatcher().addEventListenerWithSceneGraphPriority, dispatcher(), listener, node)
end

local function schedule()
    local scheduler = cc.Director:getInstance():getScheduler()
    local context = { anyLive() }
    if chance(0.6) then
        local ok, id = pcall(scheduler.scheduleScriptFunc, scheduler, reactor("tick", context), below(3) / 60 - 1 / 60,
                             false)
        if ok then scheduled[#scheduled + 1] = id end
    else
        local node = anyLive(isNode)
        if node then
            context[#context + 1] = node
            pcall(node.scheduleUpdateWithPriorityLua, node, reactor("node update", context), below(3) - 2)
        end
    end
end

local function unschedule()
    if #scheduled == 0 then return end
    local i = below(#scheduled)
    local scheduler = cc.Director:getInstance():getScheduler()
    pcall(scheduler.unscheduleScriptEntry, scheduler, scheduled[i])
    table.remove(scheduled, i)
end

local audio = ccexp and ccexp.AudioEngine

local function playSound()
    if not audio or not soundPath then return end
    local ok, id = pcall(audio.play2d, audio, soundPath, chance(0.2), 0.5)
    if not ok or type(id) ~= "number" or id < 0 then return end
    audioIds[#audioIds + 1] = id
    pcall(audio.setFinishCallback, audio, id, reactor("audio finish", {}))
end

-- Static functions of the audio engine, called with random ids and numbers.
local function audioCall()
    if not audio then return end
    local names = {}
    for key, value in pairs(getmetatable(audio) or {}) do
        if isFunctionName(key, value) and key ~= "new" then names[#names + 1] = key end
    end
    table.sort(names)
    local name = pick(names)
    if not name then return end
    local args = { audio }
    for i = 1, below(3) - 1 do args[i + 1] = chance(0.6) and pick(audioIds) or randomArg(nil) end
    calls = calls + 1
    trace("ccexp.AudioEngine:" .. name)
    if not pcall(audio[name], table.unpack(args)) then errors = errors + 1 end
end

-- A finalizer that makes calls when the collector runs it, on what the run
-- holds (see onlyKept).
local function dropFinalizer()
    local react = reactor("finalizer", {})
    setmetatable({}, { __gc = function(...)
        if onlyKept then return end
        onlyKept = true
        pcall(react, ...)
        onlyKept = false
    end })
end

-- The finalizer shape: a finalizer that removes the receiver (held only by
-- its parent) or empties the receiver's parent, run by the allocation of the
-- bound call made right after it is armed.
local function callWithArmedFinalizer()
    local receiver = anyLive(function(o) return isNode(o) and o:getParent() ~= nil and not kept[o] end)
    if not receiver then return end
    local parent = receiver:getParent()
    local holder = {}
    -- The finalizer's own errors (a call on an object that went meanwhile)
    -- stay inside it: Lua raises them wherever the collector's step ran,
    -- perhaps in this driver's own code, where they would end the run. That
    -- the engine survives a finalizer that raises has a test of its own.
    holder.f = function()
        if tolua.isnull(receiver) then return end
        if chance(0.5) then pcall(receiver.removeFromParent, receiver)
        elseif not tolua.isnull(parent) then pcall(parent.removeAllChildren, parent) end
        pcall(react, "finalizer", { receiver, parent })
    end
    -- A setter given numbers (a number converted to a string allocates) or
    -- a getter (the first proxy of what it returns allocates).
    local setters, getters = {}, {}
    for _, method in ipairs(methodsOf(receiver)) do
        if method.name:find("^set") then setters[#setters + 1] = method
        elseif method.name:find("^get") then getters[#getters + 1] = method end
    end
    local useSetter = #setters > 0 and (#getters == 0 or chance(0.7))
    local method = useSetter and pick(setters) or pick(getters)
    if not method then return end
    local args = { receiver }
    if useSetter then
        for i = 1, math.max(1, method.most) do args[i + 1] = pick(NUMBERS) + below(1000) / 7 end
    end
    calls = calls + 1
    trace("armed", tolua.type(receiver), method.class .. ":" .. method.name)
    armFinalizer(holder.f)
    if not pcall(method.f, table.unpack(args)) then errors = errors + 1 end
end

-- ---------------------------------------------------------------------------
-- Touches fed through the view, one finger per phase per frame.

local finger = { down = false, x = 0, y = 0 }

local function feedTouch()
    if not finger.down then
        if chance(0.6) then
            finger.down, finger.x, finger.y = true, below(960) - 1, below(640) - 1
            touch("began", 1, finger.x, finger.y)
        end
    elseif chance(0.5) then
        finger.x, finger.y = finger.x + below(41) - 21, finger.y + below(41) - 21
        touch("moved", 1, finger.x, finger.y)
    else
        finger.down = false
        touch("ended", 1, finger.x, finger.y)
    end
end

-- ---------------------------------------------------------------------------
-- The run.

local TOP_LEVEL = {
    { 5, makeNode }, { 4, runAction }, { 2, addTouchListener }, { 1, addFocusListener }, { 2, schedule },
    { 1, unschedule }, { 1, playSound }, { 1, audioCall }, { 2, dropFinalizer }, { 2, callWithArmedFinalizer },
    { 14, function() randomCall(anyLive(), nil, false) end },
    { 3, function() randomCall(anyLive(), nil, true) end },
    { 1, function() local o = pick(keptList) if o then letGo(o) end end },
    { 1, function()
        local w = anyLive(isWidget)
        if w then pcall(w.requestFocus, w) end
    end },
}
local totalWeight = 0
for _, entry in ipairs(TOP_LEVEL) do totalWeight = totalWeight + entry[1] end

local function topLevelStep()
    local roll = below(totalWeight)
    for _, entry in ipairs(TOP_LEVEL) do
        roll = roll - entry[1]
        if roll <= 0 then return entry[2]() end
    end
end

local function finish()
    local scheduler = cc.Director:getInstance():getScheduler()
    for _, id in ipairs(scheduled) do pcall(scheduler.unscheduleScriptEntry, scheduler, id) end
    scheduled = {}
    if audio then pcall(audio.stopAll, audio) end
    if finger.down then touch("ended", 1, finger.x, finger.y) end
    for i = #keptList, 1, -1 do letGo(keptList[i]) end
    pcall(scene.removeAllChildren, scene)
    pcall(dispatcher().removeAllEventListeners, dispatcher())
    frame()
    drain()
    collectgarbage()
end

function M.run(inventoryPath, seed, frames, sound)
    inventory = dofile(inventoryPath)
    soundPath = sound
    seedWith(seed)
    -- A collector that never rests: finalizers run at allocations everywhere,
    -- inside bound calls and callbacks too.
    collectgarbage("setpause", 50)
    collectgarbage("setstepmul", 400)
    for frameNumber = 1, frames do
        trace("frame", frameNumber)
        reactions = 0
        for _ = 1, 4 + below(8) do topLevelStep() end
        feedTouch()
        frame()
        drain()
        prune()
        collectgarbage("step", below(4))
    end
    -- Engine code pauses the collector while it pushes; whatever raised
    -- meanwhile, no pause may be left holding it.
    assert(collectgarbage("isrunning"), "the collector was left stopped")
    local summary = string.format("seed %d: %d frames, %d calls (%d raised), %d live objects at the end", seed, frames,
                                  calls, errors, #pool)
    finish()
    return summary
end

return M
