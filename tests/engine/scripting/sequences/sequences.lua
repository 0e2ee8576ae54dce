-- Seeded stateful runs of bound calls. Loaded by Sequences_test.cpp in a
-- script state made as the engine makes it (every module open, a director
-- running the global `scene`, `drain()`, `frame()` and `touch()` installed);
-- returns { run = function(inventoryPath, seed, frames, files, keepTrace) }, `files`
-- naming the fixtures the test wrote (sound, picture, skeleton, atlas, map,
-- bitmapFont, font) and the loopback server's address (server).
--
-- A run keeps a pool of live objects (nodes, sprites, layers, widgets,
-- particles, tile maps and their tiles, skeletons, table and scroll views,
-- rich text, text fields, menus, labels, render textures, progress timers,
-- streaks, node grids, scenes and transitions, cameras, GL nodes, actions,
-- listeners, requests, and an object of any class the bindings register,
-- made through its own factories)
-- and, frame after frame, makes more, wires them together and calls random
-- functions of their classes on them with random arguments: other live
-- objects, numbers, strings, nil, callbacks. The callbacks (scheduler ticks,
-- call-function steps, touch, focus, keyboard, mouse, custom and widget
-- listeners, node events, data sources, skeleton events, menu taps, request
-- answers, audio finishes, GL nodes' draw handlers, the director's frame
-- events, the engine's own events (the font atlases' purge, the director's
-- purge and reset, a new projection, the platform's), screen captures and
-- `__gc` finalizers) make calls of their own, leaning toward the shapes that
-- break engines: the bound call under way called again on the same object
-- from a callback that runs inside it (reenter), the object whose callback
-- runs stopped, removed, re-initialised or let go of from inside it (once too
-- often, too: the engine refuses a release beyond the script's own
-- references, and the run keeps a book of its own: its retains, random ones
-- too, and the images handed to it), an event dispatched from inside a
-- listener, a scene replaced, pushed or popped, the director restarted. Some
-- runs end the game from a callback (`endToLua`), half of them from one inside
-- the render pass; the run then lets the
-- director's next pass purge it, as the program's loop does. Coroutines keep
-- objects across frames and call them when they are resumed.
-- A Lua error is a fine answer (every call is protected); a sanitizer report
-- or a crash ends the process, and the test printed the seed before the run.
--
-- Everything random comes from the seed through the generator below (never
-- math.random, which the engine's C code shares), and what else decided the
-- run's calls is taken out where the run can:
-- - the collector is stopped for the whole run and collects (running every
--   finalizer due) only at points the seed chooses (collectNow), or in the
--   shapes that arm it for one bound call, where the code's own checks of
--   the collector decide where it steps. Left to its pace it stepped at
--   allocations, whose sizes follow the tables' layouts, which follow the
--   addresses of their keys (the runtime's tables keyed by objects): the
--   finalizers ran at other moments in each process, and a traced run
--   (whose trace lines allocate) made other calls than an untraced one;
-- - no table keyed by objects or by strings is walked with `pairs` for a
--   choice (names are sorted, objects kept in lists), and no address reaches
--   a trace line;
-- - time is the game clock's (the test's frame() moves it by one step and
--   draws): the frames' updates, a scroll view's inertia and the audio
--   engine's delays never read the wall clock, and sounds play on a device
--   the test renders a frame's step of at each frame, so a sound ends at
--   the same frame in every run;
-- - what the workers do (requests, transfers, the task pool's tasks, sounds
--   and pictures decoded) has its outcome queued for the engine thread
--   before anything could run it: the run settles (settle, the test's)
--   before and after each call, frame() before its tick, and the tick after
--   each piece of queued work it runs (work a piece began ends before the
--   next piece runs), so outcomes queue in the order their work began and
--   run at the same tick in every run; a frame's uploads of decoded
--   pictures are bounded by their bytes, not by the time they take;
-- - each run has a home folder and a server of its own (the test's), so
--   that what one seed of a share installed, saved or was served does not
--   change the next seed's calls, and a seed replays alone as it ran.
--
-- Sections: the generator; what a run never calls (and the switch of the
-- shapes that reach faults being mended); the functions of a class; the pool;
-- arguments; calls; callbacks; makers (plain nodes; maps, skeletons, views,
-- text, menus, effects, labels and caches; requests, events, scenes,
-- cameras, coroutines, the render pass and the end; actions, listeners,
-- sounds, finalizers; walked record keepers; makers derived from the
-- bindings); lists changed by finalizers; running states (after each move,
-- every node of the pool runs exactly when it stands in the running tree,
-- and hears enter and exit in turn); touches; the run (its restarts and its
-- end); the coverage of the bound classes.

local M = {}

-- STAGE2D_SEQUENCE_TRACE=1 names each call on standard error before it is
-- made: the last line printed is the call a crash report belongs to. A run
-- asked to keep its trace (run's `keepTrace`) returns the same lines, so
-- that two runs of a seed can be compared.
local TRACE = os.getenv("STAGE2D_SEQUENCE_TRACE")
local keptTrace
local function trace(...)
    if not TRACE and not keptTrace then return end
    local line = table.concat({ "sequence:", ... }, " ")
    if TRACE then
        io.stderr:write(line, "\n")
        io.stderr:flush()
    end
    if keptTrace then keptTrace[#keptTrace + 1] = line end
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
-- The collector: stopped for the whole run, it collects where the seed says,
-- at the top level, at the end of a frame and inside callbacks (inside the
-- engine's operations, then), running every finalizer due. Not inside a
-- finalizer of the run's own: a collection nested in a collection's
-- finalizer is left out.

-- The run's finalizers: how many are running, how many have run.
local finalizers = { running = 0, ran = 0 }

local function collectNow(p)
    if chance(p) and finalizers.running == 0 then
        trace("collect")
        collectgarbage()
    end
end

-- A finalizer of the run's: what it calls may collect only once it is over.
local function finalizer(f)
    return function(...)
        finalizers.running = finalizers.running + 1
        finalizers.ran = finalizers.ran + 1
        local ok, message = pcall(f, ...)
        finalizers.running = finalizers.running - 1
        if not ok then error(message, 0) end
    end
end

-- The shapes that let the collector run for one bound call (armed
-- finalizers, lists changed by finalizers) stop it again afterwards; the
-- engine's pauses must have left it running (where one first did not).
-- How many of their finalizers ran inside the call follows the collector's
-- debt at the call's checks, which follows the heap's sizes: two runs of a
-- seed differ there (one ran a chain of finalizers inside a getter's push,
-- the other none). The finalizers still due then run here, collection after
-- collection until one runs none of the run's (what a finalizer reacts
-- with may leave more), so the run goes on from the same calls whichever
-- ran inside. Not inside a finalizer (see collectNow): an outer collection
-- is under way.
local collectorLeftStopped

local function stopCollectorAfter(what)
    if not collectgarbage("isrunning") and not collectorLeftStopped then collectorLeftStopped = what end
    collectgarbage("stop")
    if finalizers.running > 0 then return end
    for _ = 1, 32 do
        local before = finalizers.ran
        pcall(collectgarbage)
        if finalizers.ran == before then return end
    end
end

-- ---------------------------------------------------------------------------
-- What a run never calls.

-- Classes whose functions end the program, block, touch files outside the
-- scratch folder or drive the director's loop: objects of these classes never
-- join the pool. The director's requests (scenes replaced, pushed and popped,
-- the end) are made by the run itself, a few a frame (see directorRequest).
local LEFT_OUT = {
    ["cc.Director"] = "drives the loop and the scenes; the run's own requests reach it (directorRequest)",
    ["cc.Application"] = "ends the program and drives its loop",
    ["cc.Console"] = "opens a network console",
    ["cc.FileUtils"] = "reads and writes files anywhere",
    ["cc.UserDefault"] = "writes the preferences file",
    ["cc.GLView"] = "closes the window and drives the frames",
    ["cc.GLViewImpl"] = "closes the window and drives the frames",
}

-- Shapes of calls that once reached a fault, each behind a switch: a switch
-- off keeps the run away from its shape, should the fault come back while it
-- is looked into. STAGE2D_SEQUENCE_REACH=name,name (or "all") turns switches
-- on for a run.
local REACH = {
    -- Found by this suite and mended: the proxy of an animation that went
    -- with the animate action holding it, in a script state the animation
    -- reached after it was first pushed elsewhere, still passed as live. Off,
    -- animations never join the pool.
    animationProxies = true,
    -- Found by other means and mended: a camera listed by setScene in a
    -- scene that is not its parent outlived or was outlived by that scene.
    -- Off, a camera is never given a scene of its own (Camera:setScene).
    cameraScene = true,
    -- Mended: a capture armed from its own callback replaced the running
    -- callback. Off, a screen capture's callback never asks for another one.
    captureFromItsCallback = true,
    -- Mended: the older package updater freed by its own error handler.
    -- Off, it never joins the run.
    olderUpdater = true,
    -- Mended: a layer multiplex switched again from a handler of the
    -- layer its switch moves, and freed while its layers' handlers run
    -- (heap-use-after-free in LayerMultiplex). Off, the run makes no
    -- multiplex.
    multiplexSwitches = true,
    -- Mended: a label's effect taken off from a handler of the
    -- effect's own draw node (null member access in LabelDrawing.cpp). Off,
    -- labels get no effects and their parts no handlers.
    labelEffectParts = true,
    -- Mended: an item's label or a toggle's shown item changed again
    -- from a handler of the one being replaced. Off, items' parts get no
    -- handlers and the run changes no item's label or shown item itself.
    menuItemParts = true,
    -- Mended: a rich text laid out again from a handler of a custom
    -- element's node, which runs inside the layout. Off, those nodes get no
    -- handlers.
    richTextCustomHandlers = true,
    -- Mended: listeners of the font atlases' purge that remove labels
    -- while the purge goes through its atlases. Off, no listener hears the
    -- purge or the reset of the atlases.
    fontAtlasPurgeListeners = true,
}
do
    local asked = os.getenv("STAGE2D_SEQUENCE_REACH") or ""
    for name in asked:gmatch("[%w]+") do
        if name == "all" then
            for key in pairs(REACH) do REACH[key] = true end
        elseif REACH[name] ~= nil then
            REACH[name] = true
        else
            error("STAGE2D_SEQUENCE_REACH: no switch named " .. name)
        end
    end
end

if not REACH.animationProxies then LEFT_OUT["cc.Animation"] = "a switch keeps animations out" end
if not REACH.olderUpdater then LEFT_OUT["cc.AssetsManager"] = "a switch keeps the older updater out" end

-- Functions never picked (by name, in every class), each with its reason.
local SKIP = {
    -- Would take the run out of the frame loop the test drives.
    mainLoop = "draws a frame of its own outside the test's loop",
    -- A scale of thousands makes every timer fire thousands of times a frame
    -- (each a callback): work the run asked for, for minutes, not a fault.
    setTimeScale = "makes every timer fire as often as the scale asks",
}

-- Functions never picked in one class (where that class defines them).
local SKIP_IN_CLASS = {
    -- The run opens requests to the loopback server only: any other address
    -- would send traffic off this machine.
    ["cc.XMLHttpRequest"] = { open = "the run opens requests to the loopback server only" },
    -- The same for the updater's addresses; its storage folder is the
    -- scratch folder's, and it makes no updater of random addresses.
    ["cc.AssetsManager"] = {
        setPackageUrl = "the run's updaters ask the loopback server only",
        setVersionFileUrl = "the run's updaters ask the loopback server only",
        setStoragePath = "the run's updaters write into the scratch folder only",
        create = "the run's updaters ask the loopback server only",
    },
}
if not REACH.cameraScene then SKIP_IN_CLASS["cc.Camera"] = { setScene = "a switch keeps cameras off other scenes" } end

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
            local skipped = SKIP_IN_CLASS[className] and SKIP_IN_CLASS[className][key]
            if isFunctionName(key, value) and not seen[key] and not SKIP[key] and not skipped then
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
                 "^insert", "^pushBack", "^activate$", "^selected$", "^reloadData$", "^setAnimation$",
                 "^addAnimation$", "^clearTrack", "^setSubItems$", "^send$", "^abort$", "^removeTileAt$",
                 "^setTileGID$", "^setUserObject$", "^setTargetCallback$", "^setScene$", "^checkUpdate$",
                 "^setDelegate$", "^registerScriptDrawHandler$", "^release$", "^switchTo", "^addLayer$",
                 "^disableEffect$", "^enable", "^setBMFontFilePath$", "^setTTFConfig$", "^setString$",
                 "^formatText$", "^pushBackElement$", "^removeElement$", "^setLabel$", "^setSelectedIndex$",
                 "^addSubItem$", "^setNormalImage$", "^setSelectedImage$", "^setDisabledImage$" }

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
-- object -> the references the run holds on it: its keep, the retains its
-- random calls made and the images handed to it; each given back by a release
-- (letGo, or a random call), the rest at the end.
local kept = {}
local keptList = {}
-- Releases the engine let through beyond what the run holds (none may), and
-- where the first was made.
local unowed = 0
local firstUnowed

-- Defined below (running states): a node's enter and exit heard by the run,
-- and a node event handler of the run's own that lets the run hear them too.
local watchNode, watchedHandler, unwatchHandled

local function join(object)
    if acceptable(object) then
        pool[#pool + 1] = object
        watchNode(object)
    end
    return object
end

-- One more reference the run holds (taken or handed to it).
local function held(object)
    if not kept[object] then keptList[#keptList + 1] = object end
    kept[object] = (kept[object] or 0) + 1
end

-- One of the run's references went by a release the engine let through.
local function given(object)
    if not kept[object] then
        unowed = unowed + 1
        firstUnowed = firstUnowed or (tolua.type(object) .. ": " .. debug.traceback())
        trace("a release beyond the run's references went through")
    elseif kept[object] == 1 then
        kept[object] = nil
    else
        kept[object] = kept[object] - 1
    end
end

-- The book gives a reference back before the engine does: the release may
-- free the object, and what runs meanwhile (a cleanup handler, a finalizer
-- the collector runs at an allocation) may let go of the same object and
-- must find the book as the engine's count is. True when the run held one.
local function bookRelease(object)
    if not kept[object] then return false end
    given(object)
    return true
end

-- After the release: one the engine refused changed nothing, nor does the
-- book; one it let through beyond the run's references is counted.
local function settleRelease(object, booked, released)
    if released and not booked then
        given(object)
    elseif booked and not released then
        held(object)
    end
end

local function keep(object)
    if isObject(object) and object.retain and not kept[object] then
        object:retain()
        held(object)
    end
    return object
end

-- One of the run's holds on the object goes: with nothing else holding it,
-- the object goes at once, perhaps inside the callback it is running. The
-- engine must let it through: it is the run's own.
local function letGo(object)
    if kept[object] then
        given(object)
        if not tolua.isnull(object) then object:release() end
    end
end

-- Every hold the run has on the object goes.
local function letGoAll(object)
    while kept[object] do letGo(object) end
end

-- A release whether or not the run holds the object: one beyond the run's
-- references is refused (a script error) and changes nothing.
local function releaseOnce(object)
    if tolua.isnull(object) then return end
    trace("release", tolua.type(object), tostring(kept[object]))
    local booked = bookRelease(object)
    settleRelease(object, booked, pcall(object.release, object))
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
local function isLabel(object) return tolua.iskindof(object, "cc.Label") end

-- ---------------------------------------------------------------------------
-- Arguments.

-- Large enough to reach the growth paths, small enough that a count the run
-- asks for (a repeat of a call-function step, say) stays a count a frame can
-- do: the suite looks for memory faults, and bounds have their own suite.
local NUMBERS = { 0, 1, -1, 2, 0.5, 3.25, 10, 42, 100, 480, -7.5, 0.016, 4096, 65536.25 }
local STRINGS = { "", "a", "name", "12", "3.5", "missing.png", "touch" }

local reactor  -- defined below: a callback that makes calls of its own
local sideReaction  -- defined below: a callback's own event, request, coroutine or end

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

-- The bound calls under way, outermost first: a callback that runs inside
-- one may call it again on the same object (reenter).
local operations = {}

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
    if method.name:find("Handler") then unwatchHandled(args, count + 1) end
    -- The run's book of its references follows its calls that take or
    -- give back one (a release beyond them is refused: an error below).
    local releasing = method.class == "cc.Ref" and method.name == "release"
    local booked = releasing and bookRelease(receiver)
    -- The call may run a tick (a scheduler's update) or start work (a
    -- request sent): the workers' outcomes so far are queued before it,
    -- and those of the work it started before the run goes on.
    settle()
    operations[#operations + 1] = { receiver = receiver, method = method }
    local result = table.pack(pcall(method.f, table.unpack(args, 1, count + 1)))
    operations[#operations] = nil
    settle()
    if releasing then settleRelease(receiver, booked, result[1]) end
    if not result[1] then
        errors = errors + 1
        return
    end
    if method.class == "cc.Ref" and method.name == "retain" then
        held(receiver)
    elseif method.name == "newImage" and isObject(result[2]) then
        held(result[2])
    end
    adopt(table.unpack(result, 2, result.n))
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
    setmetatable({}, { __gc = finalizer(f) })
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
        else releaseOnce(object) end
    elseif isNode(object) then
        local roll = below(5)
        trace("own shape: node", roll)
        local parent = object:getParent()
        if roll == 1 then pcall(object.removeFromParent, object)
        elseif roll == 2 and parent then pcall(parent.removeAllChildren, parent)
        elseif roll == 3 then pcall(object.stopAllActions, object)
        elseif roll == 4 then reinitialise(object, near)
        else releaseOnce(object) end
    else
        randomCall(object, near, true)
    end
end

-- A named function of the object called as a step of the run's own (a
-- maker's), listed as under way as a random call is. True when it returned.
local function operate(receiver, name, ...)
    if not isObject(receiver) then return false end
    local method
    for _, candidate in ipairs(methodsOf(receiver)) do
        if candidate.name == name then
            method = candidate
            break
        end
    end
    if not method then return false end
    calls = calls + 1
    trace(tolua.type(receiver), "operate", method.class .. ":" .. name)
    operations[#operations + 1] = { receiver = receiver, method = method }
    local ok = pcall(method.f, receiver, ...)
    operations[#operations] = nil
    if not ok then errors = errors + 1 end
    return ok
end

-- The move that found operations going on with what they read before they
-- called out: a callback that runs inside a bound call (a child added or
-- removed, the shown layer or item switched, a layout, an effect taken off,
-- a purge) calls the same function on the same object again, or another one
-- that changes the same lists (a shape). False when no call is under way.
local function reenter(near)
    if #operations == 0 then return false end
    -- The innermost two: most likely the call this callback runs inside.
    local operation = operations[#operations - below(math.min(#operations, 2)) + 1]
    local receiver = operation.receiver
    if tolua.isnull(receiver) or (onlyKept and not kept[receiver]) then return false end
    trace("re-enter", tolua.type(receiver), operation.method.class .. ":" .. operation.method.name)
    if chance(0.6) or not acceptable(receiver) then
        callOn(receiver, operation.method, near)
    else
        randomCall(receiver, near, true)
    end
    return true
end

-- What a callback does: a few calls, most of them on what it was handed or
-- wired to (its sender, its action, its node), leaning toward the shapes.
local function reactWith(near)
    for _ = 1, below(3) do
        collectNow(0.02)
        local roll = below(13)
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
        elseif roll <= 10 then
            randomCall(anyLive(), near, false)
        elseif roll <= 12 then
            if not reenter(near) then randomCall(target or anyLive(), near, true) end
        else
            sideReaction(near)
        end
    end
end

-- The end of the game: `ending` once a callback asked for it (the rest of the
-- frame still runs, as in the program), `purging` while the director's next
-- pass tears the game down, `purged` after it (no callback may reach the
-- director then: asking for it would make a new one).
local ending, purging, purged = false, false, false

local function react(kind, context, ...)
    if purged or depth >= MAX_DEPTH or reactions >= REACTIONS_PER_FRAME then return chance(0.7) end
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

-- Node event handlers (enter, exit, clean-up, ...) that make calls, with the
-- node and its parent (or the owner given) at hand.
local function handleNodeEvents(node, owner)
    local handler = reactor("node event", { node, owner or node:getParent() })
    pcall(node.registerScriptHandler, node, watchedHandler(node, handler))
end

-- A made node goes into the tree (under a random node, as a list item or a
-- page) or is held by the run alone. Some have their node event handlers
-- before they join it: their enter handler runs inside the addition.
local function place(node)
    if not isObject(node) then return end
    join(node)
    local early = chance(0.15)
    local roll = below(10)
    if roll <= 6 then
        local parent = randomParent()
        if early then handleNodeEvents(node, parent) end
        if tolua.iskindof(parent, "ccui.ListView") and isWidget(node) and chance(0.5) then
            operate(parent, "pushBackCustomItem", node)
        elseif tolua.iskindof(parent, "ccui.PageView") and tolua.iskindof(node, "ccui.Layout") and chance(0.5) then
            operate(parent, "addPage", node)
        else
            operate(parent, "addChild", node, below(5) - 3, below(4))
        end
    elseif roll <= 8 then
        if early then handleNodeEvents(node, scene) end
        operate(scene, "addChild", node)
    else
        keep(node)
    end
    if not early and chance(0.3) then handleNodeEvents(node) end
end

-- The parts a node made itself (a label's underline, an item's label, a
-- toggle's shown item, a multiplex's layer) given node event handlers with
-- their owner at hand: they run inside the owner's own changes of its parts.
local function handlePartEvents(owner)
    local ok, parts = pcall(owner.getChildren, owner)
    if not ok or type(parts) ~= "table" then return end
    for _, part in ipairs(parts) do
        if isObject(part) and chance(0.6) then
            join(part)
            handleNodeEvents(part, owner)
        end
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

-- A made node, with its listeners and parts, placed.
local function dressAndPlace(node)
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

local function makeNode()
    local ok, node = pcall(pick(NODE_MAKERS))
    if ok and isObject(node) then dressAndPlace(node) end
end

-- ---------------------------------------------------------------------------
-- Makers of the kinds that read the test's fixtures (files) or bring
-- callbacks of their own: each placed like any node.

local files = {}
local TEXTS = { "ABC", "", "A B\nC", "\228\184\173\230\150\135", "x" }
local COLOR = { r = 200, g = 120, b = 60 }

local function made(ok, object)
    if ok and isObject(object) then return object end
    return nil
end

-- Tile maps, classic and fast, and some of their tiles (the classic layer's
-- tiles are sprites a script may hold; the fast layer makes them on request).
local function makeTileMap()
    local class = chance(0.5) and ccexp.TMXTiledMap or cc.TMXTiledMap
    local map = made(pcall(class.create, class, files.map))
    if not map then return end
    place(map)
    for _, name in ipairs({ "ground", "top" }) do
        local layer = made(pcall(map.getLayer, map, name))
        if layer and chance(0.7) then
            join(layer)
            for _ = 1, below(3) do
                local cell = { x = below(5) - 1, y = below(4) - 1 }
                if chance(0.3) then pcall(layer.setTileGID, layer, below(10) - 1, cell) end
                local tile = made(pcall(layer.getTileAt, layer, cell))
                if tile then join(tile) end
            end
        end
    end
    local group = made(pcall(map.getObjectGroup, map, "things"))
    if group then join(group) end
end

-- Skeletons and their event handlers (start, interrupt, end, complete,
-- dispose, event), on one or two tracks of the fixture's animations.
local ANIMATIONS = { "wave", "walk", "pose", "missing" }

local function makeSkeleton()
    local roll = below(4)
    local skeleton
    if roll == 1 then
        skeleton = made(pcall(sp.SkeletonRenderer.createWithFile, sp.SkeletonRenderer, files.skeleton, files.atlas))
    elseif roll == 2 then
        skeleton = made(pcall(sp.SkeletonAnimation.createWithJsonFile, sp.SkeletonAnimation, files.skeleton,
                              files.atlas, 0.5 + below(3) / 2))
    else
        skeleton = made(pcall(sp.SkeletonAnimation.create, sp.SkeletonAnimation, files.skeleton, files.atlas))
    end
    if not skeleton then return end
    place(skeleton)
    if not tolua.iskindof(skeleton, "sp.SkeletonAnimation") then return end
    local context = { skeleton }
    for kind = 0, 5 do
        if chance(0.5) then
            pcall(skeleton.registerSpineEventHandler, skeleton, reactor("skeleton event", context), kind)
        end
    end
    for track = 0, below(2) - 1 do
        pcall(skeleton.setAnimation, skeleton, track, pick(ANIMATIONS), chance(0.6))
        if chance(0.5) then
            pcall(skeleton.addAnimation, skeleton, track, pick(ANIMATIONS), chance(0.5), below(3) / 4)
        end
    end
end

-- Table views fed by script data sources (cell sizes, cells, the count),
-- whose answers now and then make calls or are not what they should be.
local function makeTableView()
    local view = made(pcall(cc.TableView.create, cc.TableView, { width = 40 + below(200), height = 40 + below(200) }))
    if not view then return end
    local context = { view }
    local count = below(20)
    pcall(view.registerScriptHandler, view, function(table, index)
        if chance(0.1) then react("table cell size", context, table) end
        if chance(0.05) then return pick(NUMBERS) end
        return 10 + below(40), 10 + below(30)
    end, 6)
    pcall(view.registerScriptHandler, view, function(table, index)
        if chance(0.15) then react("table cell", context, table) end
        if chance(0.03) then return pick({ 7, {}, "cell" }) end
        local cell = not tolua.isnull(table) and made(pcall(table.dequeueCell, table))
        if not cell then
            cell = cc.TableViewCell:new()
            if chance(0.5) then pcall(cell.addChild, cell, cc.Sprite:create(files.picture)) end
        end
        join(cell)
        return cell
    end, 7)
    pcall(view.registerScriptHandler, view, function(table)
        if chance(0.1) then react("table count", context, table) end
        return count
    end, 8)
    if chance(0.7) then
        pcall(view.setDelegate, view)
        -- scroll, zoom, cell touched, highlighted, unhighlighted, about to be reused
        for kind = 0, 5 do
            if chance(0.5) then pcall(view.registerScriptHandler, view, reactor("table delegate", context), kind) end
        end
    end
    place(view)
    pcall(view.reloadData, view)
end

-- The extension's scroll view over a container of sprites, with its delegate.
local function makeExtensionScrollView()
    local container = chance(0.7) and cc.Layer:create() or nil
    local view = made(pcall(cc.ScrollView.create, cc.ScrollView,
                            { width = 40 + below(200), height = 40 + below(200) }, container))
    if not view then return end
    if container then
        join(container)
        for _ = 1, below(3) do pcall(container.addChild, container, cc.Sprite:create(files.picture)) end
        pcall(view.setContentSize, view, { width = 300, height = 300 })
    end
    pcall(view.setDirection, view, below(3) - 1)
    local context = { view, container }
    if chance(0.8) then
        pcall(view.setDelegate, view)
        pcall(view.registerScriptHandler, view, reactor("scroll view scroll", context), 0)
        pcall(view.registerScriptHandler, view, reactor("scroll view zoom", context), 1)
    end
    place(view)
end

-- Rich text of every kind of element (text, picture, node, line break).
local function makeRichText()
    local rich
    if chance(0.3) then
        rich = made(pcall(ccui.RichText.createWithXML, ccui.RichText,
                          '<font face="Arial" size="12">a <b>b</b> <i>c</i></font><br/><img src="'
                          .. files.picture .. '"/>'))
    else
        rich = made(pcall(ccui.RichText.create, ccui.RichText))
    end
    if not rich then return end
    for tag = 1, below(4) do
        local roll = below(4)
        local ok, element
        if roll == 1 then
            ok, element = pcall(ccui.RichElementText.create, ccui.RichElementText, tag, COLOR, 255, pick(TEXTS),
                                pick({ "Arial", files.font }), 12)
        elseif roll == 2 then
            ok, element = pcall(ccui.RichElementImage.create, ccui.RichElementImage, tag, COLOR, 255, files.picture)
        elseif roll == 3 then
            local node = cc.Sprite:create(files.picture)
            join(node)
            -- Its handlers run inside the layout that places it.
            if REACH.richTextCustomHandlers and chance(0.6) then handleNodeEvents(node, rich) end
            ok, element = pcall(ccui.RichElementCustomNode.create, ccui.RichElementCustomNode, tag, COLOR, 255, node)
        else
            ok, element = pcall(ccui.RichElementNewLine.create, ccui.RichElementNewLine, tag, COLOR, 255)
        end
        element = made(ok, element)
        if element then
            join(element)
            pcall(rich.pushBackElement, rich, element)
        end
    end
    if chance(0.5) then
        pcall(rich.ignoreContentAdaptWithSize, rich, false)
        pcall(rich.setContentSize, rich, { width = 20 + below(100), height = 40 })
    end
    place(rich)
    if chance(0.5) then operate(rich, "formatText") end
end

-- Text fields and edit boxes with their listeners.
local function makeTextInput()
    local input, context
    if chance(0.5) then
        input = made(pcall(ccui.TextField.create, ccui.TextField, "hint", pick({ "Arial", files.font }), 14))
        if not input then return end
        context = { input }
        pcall(input.addEventListener, input, reactor("text field", context))
        if chance(0.3) then pcall(input.setMaxLengthEnabled, input, true) end
    else
        input = made(pcall(ccui.EditBox.create, ccui.EditBox, { width = 40 + below(100), height = 30 }, files.picture))
        if not input then return end
        context = { input }
        pcall(input.registerScriptEditBoxHandler, input, reactor("edit box", context))
    end
    pcall(input.setPosition, input, { x = below(900), y = below(600) })
    place(input)
    if chance(0.3) then pcall(input.attachWithIME, input) end
end

-- Menu items of every kind, toggles among them, in a menu, tapped by the
-- touches and by the run.
local function makeMenuItem()
    local roll = below(5)
    local ok, item
    if roll == 1 then
        ok, item = pcall(cc.MenuItemFont.create, cc.MenuItemFont, pick({ "Go", "", "AB" }))
    elseif roll == 2 then
        ok, item = pcall(cc.MenuItemLabel.create, cc.MenuItemLabel,
                         cc.Label:createWithSystemFont(pick(TEXTS), "Arial", 12))
    elseif roll == 3 then
        ok, item = pcall(cc.MenuItemSprite.create, cc.MenuItemSprite, cc.Sprite:create(files.picture),
                         cc.Sprite:create(files.picture))
    elseif roll == 4 then
        ok, item = pcall(cc.MenuItemImage.create, cc.MenuItemImage, files.picture, files.picture)
    else
        local parts = {}
        for i = 1, 1 + below(3) do
            parts[i] = cc.MenuItemFont:create("t" .. i)
            join(parts[i])
        end
        ok, item = pcall(cc.MenuItemToggle.create, cc.MenuItemToggle, table.unpack(parts))
    end
    item = made(ok, item)
    if not item then return end
    local menu = anyLive(function(o) return tolua.iskindof(o, "cc.Menu") end)
    pcall(item.registerScriptTapHandler, item, reactor("menu tap", { item, menu }))
    pcall(item.setPosition, item, { x = below(400) - 200, y = below(300) - 150 })
    if menu and chance(0.7) then
        join(item)
        operate(menu, "addChild", item)
    else
        local own = made(pcall(cc.Menu.create, cc.Menu, item))
        join(item)
        if own then place(own) end
    end
    -- The item's own change of what it shows, with handlers on what it shows.
    if REACH.menuItemParts and chance(0.5) then
        handlePartEvents(item)
        if tolua.iskindof(item, "cc.MenuItemToggle") then
            if chance(0.7) then operate(item, "setSelectedIndex", below(4) - 1) else operate(item, "activate") end
        elseif tolua.iskindof(item, "cc.MenuItemLabel") then
            local label = cc.Label:createWithSystemFont(pick(TEXTS), "Arial", 12)
            join(label)
            operate(item, "setLabel", label)
        end
    end
end

-- Render textures and a capture of a live node into each
-- (begin, visit, end), sometimes saved into the scratch folder, sometimes
-- followed by the node's children taken away (the screenshot idiom).
local function captureInto(texture)
    local subject = anyLive(isNode) or scene
    if not subject then return end
    trace("capture", tolua.type(subject))
    if chance(0.5) then pcall(texture.begin, texture)
    else pcall(texture.beginWithClear, texture, 0, 0, 0, 1) end
    pcall(subject.visit, subject)
    pcall(texture.endToLua, texture)
    if chance(0.3) then pcall(texture.saveToFile, texture, "shot" .. below(3) .. ".png", below(2) - 1) end
    if chance(0.3) then pcall(subject.removeAllChildren, subject) end
end

local function makeRenderTexture()
    local texture = made(pcall(cc.RenderTexture.create, cc.RenderTexture, 8 + below(64), 8 + below(64)))
    if not texture then return end
    place(texture)
    captureInto(texture)
end

-- Grid actions, for node grids (and, not being one, for any node).
local GRID_SIZE = { width = 4, height = 3 }
local CENTER = { x = 20, y = 20 }
local GRID_MAKERS = {
    function(d) return cc.Waves3D:create(d, GRID_SIZE, 2, 5) end,
    function(d) return cc.FlipX3D:create(d) end,
    function(d) return cc.FlipY3D:create(d) end,
    function(d) return cc.Lens3D:create(d, GRID_SIZE, CENTER, 30) end,
    function(d) return cc.Ripple3D:create(d, GRID_SIZE, CENTER, 30, 2, 5) end,
    function(d) return cc.Shaky3D:create(d, GRID_SIZE, 3, false) end,
    function(d) return cc.Liquid:create(d, GRID_SIZE, 2, 5) end,
    function(d) return cc.Waves:create(d, GRID_SIZE, 2, 5, true, true) end,
    function(d) return cc.Twirl:create(d, GRID_SIZE, CENTER, 2, 5) end,
    function(d) return cc.PageTurn3D:create(d, GRID_SIZE) end,
    function(d) return cc.ShakyTiles3D:create(d, GRID_SIZE, 3, false) end,
    function(d) return cc.ShatteredTiles3D:create(d, GRID_SIZE, 3, false) end,
    function(d) return cc.ShuffleTiles:create(d, GRID_SIZE, 7) end,
    function(d) return cc.FadeOutTRTiles:create(d, GRID_SIZE) end,
    function(d) return cc.TurnOffTiles:create(d, GRID_SIZE, 3) end,
    function(d) return cc.WavesTiles3D:create(d, GRID_SIZE, 2, 5) end,
    function(d) return cc.JumpTiles3D:create(d, GRID_SIZE, 2, 5) end,
    function(d) return cc.SplitRows:create(d, 3) end,
    function(d) return cc.SplitCols:create(d, 3) end,
    function() return cc.StopGrid:create() end,
    function() return cc.ReuseGrid:create(1) end,
}

local function makeGridAction(d)
    return made(pcall(pick(GRID_MAKERS), d)) or cc.DelayTime:create(d)
end

-- Particle systems that remove themselves when they finish: short bursts of
-- short-lived particles, some in a batch, some kept by the run and let go of
-- later (from the top level, a callback or their own exit), some whose exit
-- handler takes them out of their parent. Runs that end the game tear down
-- scenes whose systems finish, leave and remove themselves in the same frames.
local function makeParticles()
    local fire = made(pcall(cc.ParticleFire.createWithTotalParticles, cc.ParticleFire, 4 + below(12)))
    if not fire then return end
    pcall(fire.setDuration, fire, (below(8) - 1) / 60)
    pcall(fire.setLife, fire, below(6) / 60)
    pcall(fire.setLifeVar, fire, 0)
    pcall(fire.setAutoRemoveOnFinish, fire, true)
    local placed = fire
    if chance(0.3) then
        local batch = made(pcall(cc.ParticleBatchNode.createWithTexture, cc.ParticleBatchNode, fire:getTexture(), 16))
        if batch then
            join(fire)
            pcall(batch.addChild, batch, fire)
            placed = batch
        end
    end
    place(placed)
    if chance(0.5) then keep(fire) end
    if chance(0.6) then
        local context = { fire }
        pcall(fire.registerScriptHandler, fire, watchedHandler(fire, function(event)
            if event ~= "exit" or tolua.isnull(fire) then return end
            trace("particle exit", tostring(kept[fire] ~= nil))
            if chance(0.7) then pcall(fire.removeFromParent, fire) end
            if chance(0.5) then releaseOnce(fire) end
            if chance(0.3) then react("particle exit", context) end
        end))
    end
end

-- Progress timers (and their actions), motion streaks, node grids.
local function makeEffectNode()
    local roll = below(3)
    if roll == 1 then
        local sprite = cc.Sprite:create(files.picture)
        local timer = made(pcall(cc.ProgressTimer.create, cc.ProgressTimer, sprite))
        if not timer then return end
        join(sprite)
        pcall(timer.setType, timer, below(2) - 1)
        pcall(timer.setPercentage, timer, below(101) - 1)
        pcall(timer.setMidpoint, timer, { x = below(3) / 2 - 0.5, y = 0.5 })
        place(timer)
        local action = chance(0.5) and cc.ProgressTo:create(below(12) / 60, below(101) - 1)
            or cc.ProgressFromTo:create(below(12) / 60, below(101) - 1, below(101) - 1)
        join(action)
        pcall(timer.runAction, timer, action)
    elseif roll == 2 then
        local streak = made(pcall(cc.MotionStreak.create, cc.MotionStreak, 0.3, 2, 8, COLOR, files.picture))
        if not streak then return end
        place(streak)
        local action = cc.MoveBy:create(below(12) / 60, { x = below(60), y = below(60) })
        join(action)
        pcall(streak.runAction, streak, action)
    else
        local grid = made(pcall(cc.NodeGrid.create, cc.NodeGrid))
        if not grid then return end
        local content = cc.Sprite:create(files.picture)
        join(content)
        pcall(grid.addChild, grid, content)
        if chance(0.7) then pcall(grid.setTarget, grid, content) end
        place(grid)
        local action = makeGridAction(below(12) / 60)
        join(action)
        pcall(grid.runAction, grid, action)
    end
end

-- Labels of each kind: system font, TrueType, bitmap font, character map,
-- and the widgets' and older classes' own.
local LABEL_MAKERS = {
    function() return cc.Label:createWithSystemFont(pick(TEXTS), "Arial", 10 + below(10)) end,
    function() return cc.Label:createWithTTF(pick(TEXTS), files.font, 10 + below(10)) end,
    function() return cc.Label:createWithBMFont(files.bitmapFont, pick(TEXTS)) end,
    function() return cc.Label:createWithCharMap(files.picture, 8, 8, 48) end,
    function() return cc.Label:create() end,
    function() return cc.LabelAtlas:_create("0123", files.picture, 8, 8, 48) end,
    function() return ccui.TextBMFont:create(pick(TEXTS), files.bitmapFont) end,
    function() return ccui.TextAtlas:create("123", files.picture, 8, 8, "0") end,
    function() return ccui.Text:create(pick(TEXTS), files.font, 14) end,
    function() return cc.LabelTTF:create(pick(TEXTS), "Arial", 12) end,
    function() return cc.LabelBMFont:create(pick(TEXTS), files.bitmapFont) end,
}

-- Label effects, for the labels' own changes of their parts (the underline's
-- draw node): 6 the underline, 7 the strike-through, -1 every effect.
local EFFECTS = { -1, 0, 1, 2, 3, 4, 5, 6, 7 }

local function makeLabel()
    local label = made(pcall(pick(LABEL_MAKERS)))
    if not label then return end
    place(label)
    if chance(0.3) then pcall(label.setString, label, pick(TEXTS)) end
    if REACH.labelEffectParts and isLabel(label) and chance(0.5) then
        operate(label, chance(0.6) and "enableUnderline" or "enableStrikethrough")
        handlePartEvents(label)
        local roll = below(4)
        if roll == 1 then operate(label, "disableEffect", pick(EFFECTS))
        elseif roll == 2 then operate(label, "disableEffect")
        elseif roll == 3 then operate(label, "setBMFontFilePath", chance(0.5) and files.bitmapFont or "missing.fnt") end
    end
end

-- A layer multiplex of a few layers, each with node event handlers, switched
-- (and switched with the shown layer let go of) by the run and its callbacks.
local function makeMultiplex()
    if not REACH.multiplexSwitches then return end
    local layers = {}
    for i = 1, 1 + below(3) do
        layers[i] = cc.Layer:create()
        join(layers[i])
    end
    local multiplex = made(pcall(cc.LayerMultiplex.create, cc.LayerMultiplex, table.unpack(layers)))
    if not multiplex then return end
    for _, layer in ipairs(layers) do
        if chance(0.7) then handleNodeEvents(layer, multiplex) end
    end
    place(multiplex)
    for _ = 1, below(3) do
        operate(multiplex, chance(0.6) and "switchTo" or "switchToAndReleaseMe", below(#layers + 1) - 1)
    end
end

-- The sprite-frame and animation caches: frames cut from the picture, named,
-- dropped, used by sprites and animations that run on them.
local function cacheCall()
    local frames = cc.SpriteFrameCache:getInstance()
    local animations = cc.AnimationCache:getInstance()
    local name = "frame" .. below(4)
    local roll = below(9)
    trace("cache", roll)
    if roll <= 2 then
        local frame = made(pcall(cc.SpriteFrame.create, cc.SpriteFrame, files.picture,
                                 { x = 16 * (below(4) - 1), y = 0, width = 16, height = 16 }))
        if frame then
            join(frame)
            pcall(frames.addSpriteFrame, frames, frame, name)
        end
    elseif roll == 3 then
        pcall(frames.removeSpriteFrameByName, frames, name)
    elseif roll == 4 then
        pcall(chance(0.5) and frames.removeUnusedSpriteFrames or frames.removeSpriteFrames, frames)
    elseif roll == 5 then
        local sprite = made(pcall(cc.Sprite.createWithSpriteFrameName, cc.Sprite, name))
        if sprite then place(sprite) end
    elseif roll == 6 then
        local list = {}
        for _ = 1, below(3) do
            local frame = made(pcall(frames.getSpriteFrame, frames, "frame" .. below(4)))
            if frame then list[#list + 1] = frame end
        end
        local animation = made(pcall(cc.Animation.createWithSpriteFrames, cc.Animation, list, 0.05, below(3)))
        if animation then
            join(animation)
            pcall(animations.addAnimation, animations, animation, "animation" .. below(3))
        end
    elseif roll == 7 then
        pcall(animations.removeAnimation, animations, "animation" .. below(3))
    else
        local animation = made(pcall(animations.getAnimation, animations, "animation" .. below(3)))
        local sprite = anyLive(function(o) return tolua.iskindof(o, "cc.Sprite") end)
        if animation and sprite then
            local animate = made(pcall(cc.Animate.create, cc.Animate, animation))
            if animate then
                join(animate)
                pcall(sprite.runAction, sprite, animate)
            end
        end
    end
end

-- Requests to the loopback server: answers of every kind, slow ones, some
-- aborted; the handler reads the answer and makes calls. Runs that end the
-- game leave some running at the end.
local requests = {}
local MAX_REQUESTS = 8
local REQUEST_PATHS = { "/files/parts.png", "/files/parts.fnt", "/status/404", "/echo", "/slow?ms=30",
                        "/slow?ms=150", "/zeros?bytes=4096&announce=1", "/redirect?to=/files/map.tmx",
                        "/nolength/parts.json", "/flaky/parts.png" }

local function makeRequest()
    if #requests >= MAX_REQUESTS then return end
    local request = made(pcall(cc.XMLHttpRequest.new, cc.XMLHttpRequest))
    if not request then return end
    requests[#requests + 1] = request
    local path = pick(REQUEST_PATHS)
    trace("request", path)
    pcall(request.open, request, chance(0.8) and "GET" or "POST", files.server .. path)
    pcall(function() request.responseType = below(5) - 1 end)
    local context = { request, anyLive(isNode) }
    pcall(request.registerScriptHandler, request, function(...)
        pcall(function() return request.status, request.response, request.responseText end)
        return react("request answer", context, ...)
    end)
    pcall(request.send, request, chance(0.3) and "body" or nil)
    if chance(0.15) then pcall(request.abort, request) end
    settle()
    join(request)
end

-- The older package updater, asking the loopback server for a version and a
-- package (one that installs, one the server lacks, one that is no archive,
-- a version file that is missing), its progress, success and error handlers
-- making calls. Installed packages are written into the scratch folder.
local UPDATES = { { "/files/update.zip", "/files/version.txt" }, { "/files/missing.zip", "/files/version.txt" },
                  { "/files/parts.png", "/files/version.txt" }, { "/files/update.zip", "/status/404" },
                  { "/flaky/update.zip", "/files/version.txt" } }

local function makeOlderUpdater()
    if not REACH.olderUpdater then return end
    local urls = pick(UPDATES)
    local none = function() end
    local updater = made(pcall(cc.AssetsManager.create, cc.AssetsManager, files.server .. urls[1],
                               files.server .. urls[2], files.updates, none, none, none))
    if not updater then return end
    trace("updater", urls[1], urls[2])
    local context = { updater }
    for kind = 0, 2 do
        if chance(0.8) then pcall(updater.setDelegate, updater, reactor("updater", context), kind) end
    end
    place(updater)
    if chance(0.3) then pcall(updater.deleteVersion, updater) end
    pcall(updater.checkUpdate, updater)
    settle()
end

-- Listeners of custom, keyboard and mouse events, and those events
-- dispatched by the run and from inside listeners.
local EVENT_NAMES = { "game_event", "score", "panel_closed" }

local function addEventListener()
    local node = anyLive(isNode) or scene
    local roll = below(3)
    local listener
    local context = { node }
    if roll == 1 then
        listener = made(pcall(cc.EventListenerCustom.create, cc.EventListenerCustom, pick(EVENT_NAMES),
                              reactor("custom event", context)))
    elseif roll == 2 then
        listener = made(pcall(cc.EventListenerKeyboard.create, cc.EventListenerKeyboard))
        if listener then
            pcall(listener.registerScriptHandler, listener, reactor("key pressed", context), 38)
            pcall(listener.registerScriptHandler, listener, reactor("key released", context), 39)
        end
    else
        listener = made(pcall(cc.EventListenerMouse.create, cc.EventListenerMouse))
        if listener then
            for kind = 48, 51 do pcall(listener.registerScriptHandler, listener, reactor("mouse", context), kind) end
        end
    end
    if not listener then return end
    context[#context + 1] = listener
    join(listener)
    local d = cc.Director:getInstance():getEventDispatcher()
    if node and chance(0.7) then
        pcall(d.addEventListenerWithSceneGraphPriority, d, listener, node)
    else
        pcall(d.addEventListenerWithFixedPriority, d, listener, below(5) - 3)
    end
end

local function dispatchEvent()
    local d = cc.Director:getInstance():getEventDispatcher()
    local roll = below(4)
    trace("dispatch", roll)
    if roll == 1 then
        pcall(d.dispatchCustomEvent, d, pick(EVENT_NAMES))
    elseif roll == 2 then
        local event = made(pcall(cc.EventCustom.new, cc.EventCustom, pick(EVENT_NAMES)))
        if event then pcall(d.dispatchEvent, d, event) end
    elseif roll == 3 then
        local event = made(pcall(cc.EventKeyboard.new, cc.EventKeyboard, below(170) - 1, chance(0.5)))
        if event then pcall(d.dispatchEvent, d, event) end
    else
        local event = made(pcall(cc.EventMouse.new, cc.EventMouse, below(5) - 1))
        if event then
            pcall(event.setCursorPosition, event, below(960), below(640))
            pcall(event.setMouseButton, event, below(3) - 1)
            pcall(event.setScrollData, event, below(3) - 2, below(3) - 2)
            pcall(d.dispatchEvent, d, event)
        end
    end
end

-- Director requests: a scene (new, or one the run knows) replaces the running
-- one, is pushed, or scenes are popped, most through a transition. The run
-- keeps count of the stack so that it never pops the last scene (that is the
-- end, which the run asks for on its own, below).
local stackLevel = 1
local MAX_STACK_LEVEL = 4
local TRANSITIONS = {
    function(d, s) return cc.TransitionFade:create(d, s) end,
    function(d, s) return cc.TransitionMoveInL:create(d, s) end,
    function(d, s) return cc.TransitionSlideInR:create(d, s) end,
    function(d, s) return cc.TransitionRotoZoom:create(d, s) end,
    function(d, s) return cc.TransitionJumpZoom:create(d, s) end,
    function(d, s) return cc.TransitionShrinkGrow:create(d, s) end,
    function(d, s) return cc.TransitionFlipX:create(d, s, 0) end,
    function(d, s) return cc.TransitionZoomFlipAngular:create(d, s, 1) end,
    function(d, s) return cc.TransitionTurnOffTiles:create(d, s) end,
    function(d, s) return cc.TransitionSplitCols:create(d, s) end,
    function(d, s) return cc.TransitionFadeTR:create(d, s) end,
    function(d, s) return cc.TransitionPageTurn:create(d, s, false) end,
    function(d, s) return cc.TransitionCrossFade:create(d, s) end,
    function(d, s) return cc.TransitionProgressRadialCCW:create(d, s) end,
    function(d, s) return cc.TransitionProgressHorizontal:create(d, s) end,
}

local function isScene(o) return tolua.iskindof(o, "cc.Scene") and not tolua.iskindof(o, "cc.TransitionScene") end

-- Cameras, orthographic and perspective, each seeing the nodes of one flag;
-- with their switch on, some are given a scene of their own.
local function makeCamera()
    local camera
    if chance(0.5) then
        camera = made(pcall(cc.Camera.createOrthographic, cc.Camera, 960, 640, -100, 100))
    else
        camera = made(pcall(cc.Camera.createPerspective, cc.Camera, 60, 1.5, 1, 1000))
    end
    if not camera then return end
    pcall(camera.setCameraFlag, camera, pick({ 1, 2, 4 }))
    place(camera)
    if REACH.cameraScene and chance(0.5) then pcall(camera.setScene, camera, anyLive(isScene) or scene) end
end

local function sceneToShow()
    local known = chance(0.15) and anyLive(isScene)
    if known then return known end
    local fresh = cc.Scene:create()
    join(fresh)
    for _ = 1, below(3) - 1 do
        local ok, node = pcall(pick(NODE_MAKERS))
        if ok and isObject(node) then
            join(node)
            pcall(fresh.addChild, fresh, node)
        end
    end
    if chance(0.6) then
        local ok, transition = pcall(pick(TRANSITIONS), below(12) / 60, fresh)
        if ok and isObject(transition) then
            join(transition)
            return transition
        end
    end
    return fresh
end

-- A restart asked for (by `restart`, from anywhere): the run's loop then
-- runs the director's next pass, which restarts it (see restartPass).
local restarting = false

local function directorRequest()
    local director = cc.Director:getInstance()
    if not restarting and chance(0.03) then
        trace("director: restart")
        if pcall(director.restart, director) then restarting = true end
        return
    end
    local roll = below(10)
    if roll <= 4 then
        trace("director: replace")
        pcall(director.replaceScene, director, sceneToShow())
    elseif roll <= 7 then
        if stackLevel >= MAX_STACK_LEVEL then return end
        trace("director: push")
        if pcall(director.pushScene, director, sceneToShow()) then stackLevel = stackLevel + 1 end
    elseif stackLevel > 1 then
        if roll == 8 then
            trace("director: pop")
            if pcall(director.popScene, director) then stackLevel = stackLevel - 1 end
        elseif roll == 9 then
            local level = below(stackLevel)
            trace("director: pop to level", level)
            if pcall(director.popToSceneStackLevel, director, level) then stackLevel = level end
        else
            trace("director: pop to the root")
            if pcall(director.popToRootScene, director) then stackLevel = 1 end
        end
    end
end

-- The scene the run adds to: the running one, or while a transition runs the
-- last scene it had, as long as it lives.
local function followRunningScene()
    if purged then return end
    local running = cc.Director:getInstance():getRunningScene()
    if isObject(running) and not tolua.iskindof(running, "cc.TransitionScene") then
        scene = running
    elseif not isObject(scene) and isObject(running) then
        scene = running
    end
end

-- Coroutines that hold a few objects (their proxies, some retained) across
-- frames and call them each time they are resumed: by the run once a frame,
-- and from callbacks. What they hold may have gone meanwhile.
local routines = {}
local MAX_ROUTINES = 6

local function startCoroutine()
    if #routines >= MAX_ROUTINES then return end
    local held, lists = {}, {}
    for i = 1, below(3) do
        local object = anyLive()
        if object then
            held[#held + 1] = object
            lists[#held] = methodsOf(object)
        end
    end
    if #held == 0 then return end
    if chance(0.3) then keep(held[1]) end
    local turns = below(20)
    routines[#routines + 1] = coroutine.create(function()
        for _ = 1, turns do
            for i, object in ipairs(held) do
                local method = pick(lists[i])
                if method then pcall(callOn, object, method, held) end
            end
            if chance(0.2) then pcall(makeNode) end
            coroutine.yield()
        end
        if chance(0.5) then letGo(held[1]) end
    end)
end

local function resumeCoroutines()
    local live = {}
    for _, routine in ipairs(routines) do
        if coroutine.status(routine) == "suspended" then coroutine.resume(routine) end
        if coroutine.status(routine) ~= "dead" then live[#live + 1] = routine end
    end
    routines = live
end

-- The end: a callback of a run chosen to end asks the director for it once
-- the run has reached its frame.
-- Half of those runs end from a callback of the render pass (below).
local endingRun, endsInRenderPass, endFrame, frameNumber = false, false, 0, 0

local function endTheGame()
    ending = true
    trace("director: end")
    local director = cc.Director:getInstance()
    pcall(director.endToLua, director)
end

-- Callbacks that run inside the frame's render pass: a GL node's draw
-- handler, while the renderer runs the queued commands, and listeners of the
-- director's after-visit event, between the scene's render and the
-- director's own. What they do happens with commands queued and nodes let go
-- of waiting for the render's end; a run chosen to end there ends from the
-- first of them to run once the run has reached its frame.
local inRenderPass = false

local function mayEnd()
    return endingRun and not ending and not purging and frameNumber >= endFrame
        and (inRenderPass or not endsInRenderPass)
end

local function renderPassReactor(kind, context)
    return function(...)
        local outer = inRenderPass
        inRenderPass = true
        if mayEnd() then endTheGame() end
        local ok, result = pcall(react, kind, context, ...)
        inRenderPass = outer
        if not ok then error(result, 0) end
        return result
    end
end

-- A GL node whose draw handler makes calls; `toEnd` puts it in the running
-- scene, where it is drawn.
local function makeGLNode(toEnd)
    local node = made(pcall(cc.GLNode.create, cc.GLNode))
    if not node then return end
    if toEnd then
        join(node)
        pcall(scene.addChild, scene, node)
    else
        place(node)
    end
    pcall(node.registerScriptDrawHandler, node, renderPassReactor("draw handler", { node, node:getParent() }))
end

-- A listener of the director's after-visit event (or its after-draw event,
-- once the frame's render is over); `toEnd` gives it a fixed priority, so
-- that it hears the next frame's event.
local function addFrameListener(toEnd)
    local node = anyLive(isNode)
    local name = (toEnd or chance(0.7)) and "director_after_visit" or "director_after_draw"
    local react = (name == "director_after_visit" and renderPassReactor or reactor)("frame event", { node })
    -- Heard every frame: most frames it only listens.
    local listener = made(pcall(cc.EventListenerCustom.create, cc.EventListenerCustom, name, function(...)
        if toEnd or chance(0.2) then return react(...) end
    end))
    if not listener then return end
    join(listener)
    local d = cc.Director:getInstance():getEventDispatcher()
    if node and not toEnd and chance(0.5) then
        pcall(d.addEventListenerWithSceneGraphPriority, d, listener, node)
    else
        pcall(d.addEventListenerWithFixedPriority, d, listener, below(5) - 3)
    end
end

-- Captures of the screen: the reading step runs inside the next frame's
-- render, the callback on the engine thread once the file is written.
local inCapture = false

local function captureScreen()
    if inCapture and not REACH.captureFromItsCallback then return end
    local context = { anyLive(isNode) }
    local name = "screen" .. below(3) .. (chance(0.7) and ".png" or ".jpg")
    trace("capture the screen", name)
    pcall(cc.utils.captureScreen, cc.utils, function(...)
        local outer = inCapture
        inCapture = true
        local ok, message = pcall(react, "screen captured", context, ...)
        inCapture = outer
        if not ok then error(message, 0) end
    end, name)
end

-- The events the engine sends itself, which the run's listeners hear while
-- they change the tree: the font atlases' purge and reset (sent by the
-- director's purge, the answer to a memory warning), the director's reset,
-- projection change, frame and scene-change events, the platform's
-- (background, foreground, a recreated renderer, the window resized or
-- focused) and an animation's frame. The frame events come every frame:
-- their listeners call back one time in ten.
local ENGINE_EVENTS = {
    { "__cc_PURGE_FONTATLAS" }, { "__cc_RESET_FONTATLAS" }, { "director_reset" },
    { "director_projection_changed" }, { "director_before_set_next_scene" }, { "director_after_set_next_scene" },
    { "event_come_to_background" }, { "event_come_to_foreground" }, { "event_renderer_recreated" },
    { "glview_window_resized" }, { "glview_window_focused" }, { "glview_window_unfocused" },
    { "CCAnimationFrameDisplayedNotification" },
    { "director_before_update", 0.1 }, { "director_after_update", 0.1 }, { "director_after_visit", 0.1 },
    { "director_after_draw", 0.1 },
}
-- Those a script may send itself as the platform would.
local PLATFORM_EVENTS = { "event_come_to_background", "event_come_to_foreground", "event_renderer_recreated",
                          "glview_window_resized", "glview_window_focused", "glview_window_unfocused" }

-- A listener of one of the engine's events, wired to a node of the tree
-- (half the time a label: the purge's listeners are labels too).
local function addEngineListener()
    local event = pick(ENGINE_EVENTS)
    if event[1]:find("FONTATLAS") and not REACH.fontAtlasPurgeListeners then return end
    local node = (chance(0.5) and anyLive(isLabel)) or anyLive(isNode) or scene
    local context = { node }
    local react = reactor("engine event " .. event[1], context)
    local listener = made(pcall(cc.EventListenerCustom.create, cc.EventListenerCustom, event[1], function(...)
        if chance(event[2] or 1) then return react(...) end
    end))
    if not listener then return end
    context[#context + 1] = listener
    join(listener)
    local d = cc.Director:getInstance():getEventDispatcher()
    if node and chance(0.6) then
        pcall(d.addEventListenerWithSceneGraphPriority, d, listener, node)
    else
        pcall(d.addEventListenerWithFixedPriority, d, listener, below(5) - 3)
    end
end

-- What makes the engine send them: the director's purge (the caches emptied,
-- the font atlases purged, each telling its labels), a new projection, the
-- texture cache emptied, a platform event sent as the platform would.
local function engineEvent()
    local director = cc.Director:getInstance()
    local roll = below(5)
    trace("engine event", roll)
    if roll <= 2 then
        operations[#operations + 1] = { receiver = director, method = { name = "purgeCachedData", class = "cc.Director",
                                                                         f = director.purgeCachedData, most = 0 } }
        pcall(director.purgeCachedData, director)
        operations[#operations] = nil
    elseif roll == 3 then
        pcall(director.setProjection, director, below(2) - 1)
    elseif roll == 4 then
        local cache = director:getTextureCache()
        pcall(chance(0.7) and cache.removeUnusedTextures or cache.removeAllTextures, cache)
    else
        local d = director:getEventDispatcher()
        pcall(d.dispatchCustomEvent, d, pick(PLATFORM_EVENTS))
    end
end

function sideReaction(near)
    local roll = below(11)
    if mayEnd() then
        endTheGame()
    elseif purging or purged then
        return
    elseif roll <= 4 then
        dispatchEvent()
    elseif roll <= 6 then
        local routine = pick(routines)
        if routine and coroutine.status(routine) == "suspended" then coroutine.resume(routine) end
    elseif roll <= 7 then
        directorRequest()
    elseif roll <= 8 then
        if chance(0.8) then makeRequest() else captureScreen() end
    elseif roll <= 9 then
        addEventListener()
    else
        engineEvent()
    end
end

-- A random action tree; `context` collects the actions made, so that a
-- call-function step inside reaches its composites and its node.
local function makeAction(context, level)
    local d = below(12) / 60
    local roll = below(level > 2 and 7 or 13)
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
    elseif roll == 12 then a = cc.EaseSineInOut:create(makeAction(context, level + 1))
    else a = makeGridAction(d) end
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
    setmetatable({}, { __gc = finalizer(function(...)
        if onlyKept then return end
        onlyKept = true
        pcall(react, ...)
        onlyKept = false
    end) })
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
    stopCollectorAfter("armed " .. method.class .. ":" .. method.name)
end

-- ---------------------------------------------------------------------------
-- The walks over children on the classes that keep records of their children
-- (a parallax ratio, a batch slot, a particle range, a label's letter, a tile
-- sprite, a list item, a selected menu item, a protected part): the children
-- of such a parent, and the children its handlers add, have node event
-- handlers that, during every walk (enter, exit, clean-up, removal of every
-- child), add children to the same parent, move one in front of the walk (a
-- new Z order and a sort), take every child out, or take themselves out. The
-- maker then makes one walk run: the parent enters, leaves, is cleaned up or
-- emptied.

-- Children added by the walk handlers, per frame: past it they add no more
-- (each added child has the handlers too).
local WALK_ADDS_PER_FRAME = 40
local walkAdds, walkAddsFrame = 0, -1

local function walkAddAllowed()
    if walkAddsFrame ~= frameNumber then walkAdds, walkAddsFrame = 0, frameNumber end
    walkAdds = walkAdds + 1
    return walkAdds <= WALK_ADDS_PER_FRAME
end

-- Each kind: `make` gives the parent whose list the walks change and the node
-- to place in the tree; `add` adds one child the way the class records it
-- and returns it (or nil).
local RECORD_KEEPERS = {
    { "parallax",
      function() local p = cc.ParallaxNode:create() return p, p end,
      function(p)
          local child = cc.Node:create()
          p:addChild(child, below(5) - 3, { x = below(3) / 2, y = 1 }, { x = below(9), y = 0 })
          return child
      end },
    { "sprite batch",
      function() local b = cc.SpriteBatchNode:create(files.picture) return b, b end,
      function(p) local s = cc.Sprite:create(files.picture) p:addChild(s, below(5) - 3) return s end },
    { "batched sprite",
      function()
          local b = cc.SpriteBatchNode:create(files.picture)
          local s = cc.Sprite:create(files.picture)
          b:addChild(s)
          join(b)
          return s, b
      end,
      function(p) local s = cc.Sprite:create(files.picture) p:addChild(s, below(5) - 3) return s end },
    { "particle batch",
      function()
          local fire = cc.ParticleFire:createWithTotalParticles(4)
          local b = cc.ParticleBatchNode:createWithTexture(fire:getTexture(), 8)
          return b, b
      end,
      function(p) local f = cc.ParticleFire:createWithTotalParticles(below(6)) p:addChild(f, below(5) - 3) return f end },
    { "label letters",
      function() local l = cc.Label:createWithTTF("ABC ABC", files.font, 14) return l, l end,
      function(p) return p:getLetter(below(8) - 1) end },
    { "tile layer",
      function()
          local class = chance(0.5) and ccexp.TMXTiledMap or cc.TMXTiledMap
          local map = class:create(files.map)
          local layer = map:getLayer("ground")
          join(layer)
          return layer, map
      end,
      function(p) return p:getTileAt({ x = below(5) - 1, y = below(4) - 1 }) end },
    { "list view",
      function() local v = ccui.ListView:create() return v, v end,
      function(p) local b = ccui.Button:create() p:pushBackCustomItem(b) return b end },
    { "scroll view",
      function() local v = ccui.ScrollView:create() return v, v end,
      function(p) local w = ccui.Widget:create() p:addChild(w, below(5) - 3) return w end },
    { "menu",
      function() local m = cc.Menu:create() return m, m end,
      function(p) local i = cc.MenuItemFont:create("m") p:addChild(i, below(5) - 3) return i end },
    { "toggle",
      function()
          local t = cc.MenuItemToggle:create(cc.MenuItemFont:create("a"))
          return t, cc.Menu:create(t)
      end,
      function(p)
          local item = cc.MenuItemFont:create("s")
          if chance(0.5) then p:addSubItem(item) else p:addChild(item, below(5) - 3) end
          return item
      end },
    { "protected parts",
      function() local w = ccui.Widget:create() return w, w end,
      function(p) local n = cc.Node:create() p:addProtectedChild(n, below(5) - 3, below(4)) return n end },
}

-- A listed child of the parent moved in front of the walk.
local function moveInFront(parent)
    local children = parent:getChildren()
    local child = children[below(math.max(#children, 1))]
    if not child then return end
    pcall(child.setLocalZOrder, child, -below(10))
    pcall(parent.sortAllChildren, parent)
    if tolua.iskindof(parent, "ccui.Widget") then
        -- The parts are found by the tags the handlers gave them.
        local ok, part = pcall(parent.getProtectedChildByTag, parent, below(4))
        if ok and isObject(part) then
            pcall(parent.reorderProtectedChild, parent, part, -below(10))
            pcall(parent.sortAllProtectedChildren, parent)
        end
    end
end

local walkHandler

-- A child of `parent` given the walk handlers.
local function walked(parent, add, child)
    if not isObject(child) then return end
    join(child)
    pcall(child.registerScriptHandler, child, watchedHandler(child, walkHandler(parent, add, child)))
end

walkHandler = function(parent, add, child)
    return function(event)
        if purged or tolua.isnull(parent) then return end
        trace("walk handler", event)
        local roll = below(10)
        if roll <= 4 and walkAddAllowed() then
            local ok, added = pcall(add, parent)
            if ok then walked(parent, add, added) end
        elseif roll <= 6 then
            moveInFront(parent)
        elseif roll == 7 then
            pcall(parent.removeAllChildren, parent)
        elseif roll == 8 and not tolua.isnull(child) then
            pcall(child.removeFromParent, child)
        end
    end
end

local function makeWalkedRecordKeeper()
    local kind = pick(RECORD_KEEPERS)
    local ok, parent, top = pcall(kind[2])
    if not ok or not isObject(parent) or not isObject(top) then return end
    trace("record keeper", kind[1])
    join(parent)
    for _ = 1, below(4) do
        local added, child = pcall(kind[3], parent)
        if added then walked(parent, kind[3], child) end
    end
    place(top)
    local roll = below(6)
    if roll == 1 then
        pcall(parent.removeAllChildren, parent)
    elseif roll == 2 then
        pcall(top.removeFromParent, top)
    elseif roll == 3 then
        pcall(parent.cleanup, parent)
    elseif roll == 4 and tolua.iskindof(parent, "ccui.Widget") then
        pcall(parent.removeAllProtectedChildren, parent)
    elseif roll == 5 and top:getParent() == nil and scene then
        pcall(scene.addChild, scene, top)
    end
end

-- ---------------------------------------------------------------------------
-- Makers derived from the bindings: every class a script module registers is
-- made through its own factories (its `create...` functions; `new` only for a
-- class with none), with arguments
-- of the kinds the binding descriptions give each form (factory_forms.py
-- lists them for the test). A class the bindings gain joins the runs by
-- itself; one the run cannot make is reached through the classes derived
-- from it, or is listed in UNMADE with the reason.

-- What the sections below share: the classes never made (UNMADE), the forms
-- and argument kinds of the described classes' factories (forms), class name
-- -> its class table for every class the modules register, the global
-- table's own too (tables), and the functions the run and its coverage
-- check call.
local bound = { forms = {} }

do
    local registeredClasses, derivesFrom, makeBound, madeClasses

    -- Classes the run never makes, each with its reason (LEFT_OUT's are never
    -- pooled at all).
    local UNMADE = {
        CCPoint = "a deprecated value class: scripts pass plain tables",
        CCRect = "a deprecated value class: scripts pass plain tables",
        CCSize = "a deprecated value class: scripts pass plain tables",
        CCString = "a deprecated value class: scripts pass plain strings",
        ["cc.AssetsManager"] = "made by the run's own maker (makeOlderUpdater), pointed at the loopback server",
        ["cc.ControlColourPicker"] = "reads its sprite sheet from a fixed resource path, which the test cannot give",
        ["cc.Device"] = "static functions of the machine alone: no object to make",
        ["cc.EaseBounce"] = "a base with no functions that no bound class derives from",
        ["cc.EventAcceleration"] = "made by the engine from accelerometer input, which the desktop has none of",
        ["cc.Manifest"] = "made by an updater from its manifest file only",
        ["cc.Properties"] = "made by a material from its file only",
        ["cc.TMXLayer"] = "made by its map, from the map's file (the tile map makers)",
        ["ccexp.TMXLayer"] = "made by its map, from the map's file (the tile map makers)",
        ["cc.TileMapAtlas"] = "reads a TGA map, which is not a fixture",
        ["cc.Timer"] = "the scheduler's own record of a schedule: no factory",
        ["cc.TransitionEaseScene"] = "an interface of transitions with no object of its own",
        ["ccexp.AudioEngine"] = "static functions alone (the run's sounds use them: playSound, audioCall)",
        ["ccui.Helper"] = "static functions alone: no object to make",
        -- Singletons of the whole process: what random calls left in them
        -- would carry over to the next seed of a share, which then would
        -- not replay alone.
        ScriptHandlerMgr = "a process-wide singleton (the run registers control handlers through it)",
        ["cc.SimpleAudioEngine"] = "a process-wide singleton",
        ["cc.SpriteFrameCache"] = "a process-wide singleton (the run's cache calls reach it: cacheCall)",
        -- More of them would run work on threads of their own, which the
        -- test's settle() does not wait for: outcomes at the workers' pace.
        ["cc.AsyncTaskPool"] = "a second task pool's tasks end at the workers' pace, unsettled",
        ["cc.TextureCache"] = "a second cache's asynchronous loads end at the workers' pace, unsettled",
    }

    -- The names of the classes the modules register (the global table's own
    -- classes too), in order.
    local boundNames

    registeredClasses = function()
        if boundNames then return boundNames end
        bound.tables, boundNames = {}, {}
        local modules = { "" }
        for name, value in pairs(_G) do
            if type(name) == "string" and type(value) == "table" and name ~= "_G" then modules[#modules + 1] = name end
        end
        table.sort(modules)
        for _, module in ipairs(modules) do
            local holder = module == "" and _G or _G[module]
            local keys = {}
            for key, value in pairs(holder) do
                local name = module == "" and key or (module .. "." .. tostring(key))
                if type(key) == "string" and type(value) == "table" and type(registry[name]) == "table"
                    and rawget(registry[name], ".classname") == name then
                    keys[#keys + 1] = key
                end
            end
            table.sort(keys)
            for _, key in ipairs(keys) do
                local name = module == "" and key or (module .. "." .. key)
                if not bound.tables[name] then
                    bound.tables[name] = holder[key]
                    boundNames[#boundNames + 1] = name
                end
            end
        end
        return boundNames
    end

    derivesFrom = function(name, base)
        local meta = registry[name]
        while type(meta) == "table" and type(rawget(meta, ".classname")) == "string" do
            if rawget(meta, ".classname") == base then return true end
            meta = getmetatable(meta)
        end
        return false
    end

    local function excluded(name)
        if LEFT_OUT[name] or UNMADE[name] then return true end
        for base in pairs(LEFT_OUT) do
            if derivesFrom(name, base) then return true end
        end
        return false
    end

    -- A string argument by the name the description gives it: the fixture it
    -- names, a text, or else a picture (buttons' states, bars, tiles, frames).
    local NAMED_FILES = { { "[Tt]mx", "map" }, { "[Mm]apFile", "map" }, { "[Ff]nt", "bitmapFont" },
                          { "[Ff]ont", "font" }, { "[Ss]keleton", "skeleton" }, { "[Aa]tlas", "atlas" },
                          { "[Uu]rl$", "server" }, { "[Ss]torage", "updates" } }
    local TEXT_NAMES = { text = true, title = true, name = true, eventName = true, message = true, value = true,
                         key = true, placeholder = true, viewName = true, assetId = true, startCharMap = true,
                         compileTimeDefines = true, compileTimeHeaders = true }

    -- Shader sources for the programs made from sources.
    local SHADER_SOURCES = {
        vShaderByteArray = "attribute vec4 a_position;\nvoid main() { gl_Position = CC_MVPMatrix * a_position; }\n",
        fShaderByteArray = "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n",
    }

    local function namedString(arg)
        if SHADER_SOURCES[arg.name] then return SHADER_SOURCES[arg.name] end
        for _, named in ipairs(NAMED_FILES) do
            if arg.name:find(named[1]) then return files[named[2]] end
        end
        if TEXT_NAMES[arg.name] then return pick(TEXTS) end
        return files.picture
    end

    local COUNTS = { 0, 1, 2, 3, 8 }
    local SCALARS = { 0.5, 1, 2, 12, 40 }

    -- An object of the kind asked for: a live one of the pool, or one made (of a
    -- class the run makes that is of that kind), up to two factories deep.
    local madeKinds = {}
    local function objectOf(arg, depth)
        if chance(0.5) or depth >= 2 then
            local live = anyLive(function(o) return tolua.iskindof(o, arg.of) end)
            if live or depth >= 2 then return live end
        end
        local kinds = madeKinds[arg.of]
        if not kinds then
            kinds = {}
            for _, name in ipairs(madeClasses()) do
                if derivesFrom(name, arg.of) then kinds[#kinds + 1] = name end
            end
            madeKinds[arg.of] = kinds
        end
        local object = makeBound(pick(kinds), depth + 1)
        return join(object)
    end

    -- Argument kinds (the descriptions' words), each a value for the argument.
    local ARGUMENT_KINDS = {
        float = function() return pick(SCALARS) end,
        int = function() return pick(COUNTS) end,
        uint32 = function() return pick(COUNTS) end,
        byte = function() return pick(COUNTS) end,
        ssize = function() return pick(COUNTS) end,
        bool = function() return chance(0.5) end,
        string = namedString,
        cstring = namedString,
        size = function() return { width = 8 * pick(SCALARS), height = 8 * pick(SCALARS) } end,
        rect = function() return { x = 0, y = 0, width = 16, height = 16 } end,
        vec2 = function() return { x = pick(SCALARS), y = pick(SCALARS) } end,
        vec3 = function() return { x = pick(SCALARS), y = pick(SCALARS), z = pick(SCALARS) } end,
        color3b = function() return COLOR end,
        color4b = function() return { r = 10, g = 20, b = 30, a = 255 } end,
        color4f = function() return { r = 0.5, g = 0.25, b = 1, a = 1 } end,
        callback = function(arg) return reactor("factory's " .. arg.name, {}) end,
        map = function() return {} end,
        listed = function() return {} end,
        object = objectOf,
        present = objectOf,
    }

    local function supported(form)
        for _, arg in ipairs(form) do
            if not ARGUMENT_KINDS[arg.kind] then return false end
        end
        return true
    end

    -- The class's factory forms the run can give arguments to: { name, args }.
    local formCache = {}
    local function formsOf(name)
        if formCache[name] then return formCache[name] end
        local forms, fallback = {}, {}
        -- The class's own functions are its registered table's; the module's
        -- table, which scripts call them on, reaches inherited ones too.
        local own = registry[name]
        local skipped = SKIP_IN_CLASS[name] or {}
        local described = bound.forms[name]
        if not skipped.create then
            for _, factory in ipairs(described and described.factories or {}) do
                if type(rawget(own, factory.name)) == "function" and not SKIP[factory.name] then
                    for _, form in ipairs(factory.forms) do
                        if supported(form) then
                            local into = factory.name == "new" and fallback or forms
                            into[#into + 1] = { name = factory.name, args = form }
                        end
                    end
                end
            end
            -- A hand-written class: its factory without arguments.
            if not described then
                for _, factory in ipairs({ "create", "new" }) do
                    if type(rawget(own, factory)) == "function" then
                        forms[#forms + 1] = { name = factory, args = {} }
                    end
                end
            end
        end
        if #forms == 0 then forms = fallback end
        formCache[name] = forms
        return forms
    end

    -- The sprite frames the colour pickers' parts are cut from, by name.
    local function pickerFrames()
        local frames = cc.SpriteFrameCache:getInstance()
        for _, name in ipairs({ "huePickerBackground.png", "colourPicker.png", "colourPickerBackground.png",
                                "colourPickerOverlay.png", "colourPickerShadow.png" }) do
            if not frames:getSpriteFrame(name) then
                local frame = cc.SpriteFrame:create(files.picture, { x = 0, y = 0, width = 32, height = 16 })
                if frame then frames:addSpriteFrame(frame, name) end
            end
        end
    end

    -- What a class's factory reads besides its arguments, named by the
    -- engine itself, made before one is made.
    local PREPARED = {
        ["cc.ControlHuePicker"] = pickerFrames,
        ["cc.ControlSaturationBrightnessPicker"] = pickerFrames,
    }

    -- One object of the class, through one of its forms (the forms after it
    -- tried in turn when it makes none), or nil.
    makeBound = function(name, depth)
        if not name then return nil end
        local forms = formsOf(name)
        if #forms == 0 then return nil end
        local class = bound.tables[name]
        if PREPARED[name] then pcall(PREPARED[name]) end
        local first = below(#forms)
        for i = 0, #forms - 1 do
            local form = forms[(first + i - 1) % #forms + 1]
            local args, complete = {}, true
            for k, arg in ipairs(form.args) do
                args[k] = ARGUMENT_KINDS[arg.kind](arg, depth)
                if args[k] == nil and arg.kind == "present" then complete = false end
            end
            if complete then
                calls = calls + 1
                trace("bound maker", name .. ":" .. form.name, #form.args)
                settle()
                local ok, object = pcall(rawget(registry[name], form.name), class, table.unpack(args, 1, #form.args))
                settle()
                if ok and isObject(object) then return object end
                errors = errors + 1
            end
        end
        return nil
    end

    -- The classes the run makes, in name order.
    local madeNames
    madeClasses = function()
        if madeNames then return madeNames end
        madeNames = {}
        for _, name in ipairs(registeredClasses()) do
            if not excluded(name) and #formsOf(name) > 0 then madeNames[#madeNames + 1] = name end
        end
        return madeNames
    end

    -- A control's handlers of every event (the script handler registry's
    -- control types), each a callback that makes calls.
    local CONTROL_HANDLER_TYPES = 7
    local function handleControlEvents(control)
        local handlers = ScriptHandlerMgr and ScriptHandlerMgr:getInstance()
        if not handlers then return end
        for bit = 0, 8 do
            if chance(0.5) then
                pcall(handlers.registerScriptHandler, handlers, control,
                      reactor("control event", { control }), CONTROL_HANDLER_TYPES + bit)
            end
        end
    end

    -- An object of a class the bindings register: a node dressed and placed as
    -- the run's own makers do, any other object in the pool (held a while, some).
    bound.makeBoundObject = function()
        local object = makeBound(pick(madeClasses()), 0)
        if not object then return end
        if tolua.iskindof(object, "cc.Control") then handleControlEvents(object) end
        if isNode(object) and not tolua.iskindof(object, "cc.Scene") then
            local listens = isWidget(object) and object.addEventListener
            dressAndPlace(object)
            if listens and chance(0.5) then pcall(listens, object, reactor("widget event", { object })) end
        else
            join(object)
            if chance(0.3) then keep(object) end
        end
    end

    bound.UNMADE, bound.registeredClasses, bound.derivesFrom = UNMADE, registeredClasses, derivesFrom
    bound.makeBound, bound.madeClasses = makeBound, madeClasses
end

-- ---------------------------------------------------------------------------
-- Lists pushed while finalizers change them.

-- Getters that push a list the engine keeps, each with what adds to the list
-- (its storage may move) and what empties it (its elements may go), for the
-- objects of class `of`.
local LIST_GETTERS = {
    { of = "cc.Node", get = "getChildren",
      grow = function(o) o:addChild(cc.Node:create()) end,
      empty = function(o) o:removeAllChildren() end },
    { of = "ccui.ListView", get = "getItems",
      grow = function(o) o:pushBackCustomItem(ccui.Layout:create()) end,
      empty = function(o) o:removeAllItems() end },
    { of = "cc.SpriteBatchNode", get = "getDescendants",
      grow = function(o) o:addChild(cc.Sprite:createWithTexture(o:getTexture())) end,
      empty = function(o) o:removeAllChildren() end },
    { of = "cc.Animation", get = "getFrames",
      grow = function(o)
          local first = o:getFrames()[1]
          if first then o:addSpriteFrame(first:getSpriteFrame()) end
      end,
      empty = function(o) o:setFrames({}) end },
}

-- The getter's call with a finalizer that changes the list at each of the
-- collector's next steps (a few): while they last, every step is a whole
-- cycle (the step's budget exceeds any heap a run makes) and every check of
-- the collector's is a step, so each check in the call runs the finalizer
-- (the engine pauses the collector while it pushes the list itself). The
-- last one sets the next cycle far off (its step still ends the cycle under
-- way; no other begins before the getter returns and the collector stops
-- again) and reacts. Whatever runs them is fixed by the code's checks alone:
-- - a step that is not a whole cycle ends where the sizes of the tables it
--   walks say, which follow the addresses of their keys;
-- - a check steps only when the collector is in debt, and a restarted
--   collector is in none until something allocates, which may be a table
--   keyed by addresses growing at one run's insert and not at another's;
--   after a whole cycle the debt is the heap's size, so the run starts the
--   first cycle itself (`step`) and every later check is in debt;
-- - a finalizer runs with the collector held; restarting it there made the
--   reactions' own allocations step it.
local WHOLE_CYCLE_STEP = 1 << 30
local function pushChangingList()
    local getter = pick(LIST_GETTERS)
    local object = anyLive(function(o) return tolua.iskindof(o, getter.of) end)
    if not object then return end
    local change = chance(0.5) and getter.grow or getter.empty
    local changes = below(4)
    local pause, stepmul
    local function slow()
        collectgarbage("setpause", 1000)
        collectgarbage("setstepmul", 40)
    end
    local function arm()
        setmetatable({}, { __gc = finalizer(function()
            changes = changes - 1
            if changes > 0 then arm() else slow() end
            if not tolua.isnull(object) then pcall(change, object) end
            if changes <= 0 and not onlyKept then
                onlyKept = true
                pcall(react, "finalizer", { object })
                onlyKept = false
            end
        end) })
    end
    -- Named before the collector runs: a trace line made while every
    -- allocation is a whole cycle would run the finalizers (and react) before
    -- the getter, and a traced replay would part from the run it replays.
    calls = calls + 1
    trace("list changed by finalizers", tolua.type(object), getter.of .. ":" .. getter.get)
    collectgarbage()
    arm()
    pause = collectgarbage("setpause", 0)
    stepmul = collectgarbage("setstepmul", WHOLE_CYCLE_STEP)
    collectgarbage("restart")
    collectgarbage("step", 1)
    local ok, list = pcall(object[getter.get], object)
    stopCollectorAfter("list changed by finalizers " .. getter.of .. ":" .. getter.get)
    collectgarbage("setpause", pause)
    collectgarbage("setstepmul", stepmul)
    if not ok or type(list) ~= "table" then errors = errors + 1 end
    -- What the pushed list holds follows how many changes came inside the
    -- push (above); the pool grows from the list as all of them left it.
    if tolua.isnull(object) then return end
    ok, list = pcall(object[getter.get], object)
    if not ok or type(list) ~= "table" then return end
    for _, entry in ipairs(list) do
        if chance(0.1) then join(entry) end
    end
end

-- ---------------------------------------------------------------------------
-- Running states, and enter and exit heard in turn.
--
-- After each move of the run (outside every callback and bound call), every
-- node of the pool runs exactly when it stands in the running tree: under the
-- running scene, under the scene a transition brings in, under a scene that
-- runs while a transition leads it out, or under the stencil of a clipping
-- node that stands there. Every node of the pool gets a node event handler of
-- the run's when it joins (and the run's own handlers hear too), and hears
-- enter and exit in turn; what it heard last is how it stands. A node may
-- already run when its handler comes (the scene the director started, the
-- camera a scene made itself), or be half way through its own enter or exit
-- (a handler registered from a child's handler), so what it heard is unknown
-- until its first event or the next check. A random call that registers or
-- drops handlers takes the run's away: its nodes are heard no more.

-- What the check found: the first faults, their count, their count by kind
-- and fault, and the faults of the known kinds by kind.
local states = { faults = {}, count = 0, known = {}, shapes = {} }
local checkRunningStates

do
    local UNKNOWN = "unknown"
    -- node -> true (heard enter last), false (heard exit last) or UNKNOWN; keyed
    -- weakly, so that hearing a node changes no proxy's life.
    local heard = setmetatable({}, { __mode = "k" })
    -- Nodes whose handler a random call set or dropped: the run leaves it there.
    local handledElsewhere = setmetatable({}, { __mode = "k" })
    local NODE_REGISTER = cc.Node.registerScriptHandler
    local NODE_GET_PARENT, NODE_IS_RUNNING = cc.Node.getParent, cc.Node.isRunning

    -- Faults the check finds that the engine is known to make, each with the
    -- kinds of node it was seen on (every kind of the pool can meet it), while
    -- the engine's fix is on its way: counted in the run's summary, by kind,
    -- instead of failing the run. Remove an entry once its fix is in.
    local KNOWN_STATE_FAULTS = {
    }

    local function stateFault(node, text)
        local kind = tolua.type(node)
        trace("running state:", kind, text)
        if KNOWN_STATE_FAULTS[text] then
            states.known[kind] = (states.known[kind] or 0) + 1
            return
        end
        states.count = states.count + 1
        local shape = kind .. " " .. text
        states.shapes[shape] = (states.shapes[shape] or 0) + 1
        if #states.faults < 10 then
            local inside = operations[#operations]
            states.faults[#states.faults + 1] = string.format("frame %d, call %d%s: %s %s", frameNumber, calls,
                inside and (" (inside " .. inside.method.class .. ":" .. inside.method.name .. ")") or "", kind, text)
        end
    end

    local function hear(node, event)
        local before = heard[node]
        if before == nil then return end
        if event == "enter" then
            if before == true then stateFault(node, "heard enter twice with no exit between") end
            heard[node] = true
        elseif event == "exit" then
            if before == false then stateFault(node, "heard exit with no enter before it") end
            heard[node] = false
        end
    end

    -- The node's handler `handler` (none: the run only listens), hearing its
    -- events first; unchanged for a class whose registerScriptHandler registers
    -- other handlers than the node's.
    watchedHandler = function(node, handler)
        if not isObject(node) or node.registerScriptHandler ~= NODE_REGISTER then return handler end
        if heard[node] == nil then heard[node] = UNKNOWN end
        return function(event, ...)
            hear(node, event)
            if handler then return handler(event, ...) end
        end
    end

    watchNode = function(object)
        if heard[object] ~= nil or handledElsewhere[object] or not isNode(object) then return end
        heard[object] = UNKNOWN
        pcall(NODE_REGISTER, object, function(event) hear(object, event) end)
    end

    unwatchHandled = function(args, count)
        for i = 1, count do
            local object = args[i]
            if isObject(object) then
                heard[object] = nil
                handledElsewhere[object] = true
            end
        end
    end

    -- Whether the node stands in the running tree; the nodes met on the way up
    -- are noted in `view.memo` with the same answer.
    local function standsRunning(node, view)
        local chain, at, result = {}, node, nil
        while true do
            local known = view.memo[at]
            if known ~= nil then
                result = known
                break
            end
            chain[#chain + 1] = at
            local ok, parent = pcall(NODE_GET_PARENT, at)
            if not ok or not isObject(parent) then
                result = view.rootRuns(at)
                break
            end
            at = parent
        end
        for _, passed in ipairs(chain) do view.memo[passed] = result end
        return result
    end

    -- Per class name: 1 for a node, 2 for a clipping node, false for others
    -- (the check asks for every object of the pool after every move).
    local nodeKinds = {}
    local function nodeKind(object)
        local name = tolua.type(object)
        local kind = nodeKinds[name]
        if kind == nil then
            kind = tolua.iskindof(object, "cc.ClippingNode") and 2 or isNode(object) and 1 or false
            nodeKinds[name] = kind
        end
        return kind
    end

    checkRunningStates = function()
        if purging or purged then return end
        local running = cc.Director:getInstance():getRunningScene()
        local view = { memo = {} }
        local transition = isObject(running) and tolua.iskindof(running, "cc.TransitionScene")
        local incoming = transition and running:getInScene()
        local carriers = {}
        for _, object in ipairs(pool) do
            if not tolua.isnull(object) and nodeKind(object) == 2 then
                local ok, stencil = pcall(object.getStencil, object)
                if ok and isObject(stencil) then carriers[stencil] = object end
            end
        end
        view.rootRuns = function(root)
            if root == running or root == incoming then return true end
            -- The scene a transition leads out runs until the transition ends.
            if transition and tolua.iskindof(root, "cc.Scene") then return NODE_IS_RUNNING(root) end
            if carriers[root] then return standsRunning(carriers[root], view) end
            return false
        end
        local checked = {}
        for _, node in ipairs(pool) do
            if not checked[node] and not tolua.isnull(node) and nodeKind(node) then
                checked[node] = true
                local runs = NODE_IS_RUNNING(node)
                if runs ~= standsRunning(node, view) then
                    stateFault(node, runs and "runs outside the running tree"
                                     or "stands in the running tree and does not run")
                end
                local was = heard[node]
                if was == UNKNOWN then
                    heard[node] = runs
                elseif was ~= nil and was ~= runs then
                    stateFault(node, runs and "runs without having heard enter" or "stopped without having heard exit")
                end
            end
        end
    end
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
    { 1, makeTileMap }, { 1, makeSkeleton }, { 1, makeTableView }, { 1, makeExtensionScrollView },
    { 1, makeRichText }, { 1, makeTextInput }, { 1, makeMenuItem }, { 1, makeRenderTexture }, { 1, makeEffectNode },
    { 2, makeParticles },
    { 1, makeLabel }, { 1, cacheCall }, { 1, makeRequest }, { 1, addEventListener }, { 1, dispatchEvent },
    { 1, startCoroutine }, { 1, directorRequest }, { 1, makeGLNode }, { 1, addFrameListener }, { 1, captureScreen },
    { 1, makeCamera }, { 1, makeOlderUpdater }, { 2, makeWalkedRecordKeeper }, { 1, pushChangingList },
    { 1, makeMultiplex }, { 1, addEngineListener }, { 1, engineEvent }, { 4, function() bound.makeBoundObject() end },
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
    collectNow(0.03)
    local roll = below(totalWeight)
    for _, entry in ipairs(TOP_LEVEL) do
        roll = roll - entry[1]
        if roll <= 0 then return entry[2]() end
    end
end

-- A run that did not end: what it scheduled, played and held goes, the
-- scene is emptied and its requests' handlers dropped (their answers may
-- still come while the test waits for them); then no callback makes calls.
local function finish()
    local scheduler = cc.Director:getInstance():getScheduler()
    for _, id in ipairs(scheduled) do pcall(scheduler.unscheduleScriptEntry, scheduler, id) end
    scheduled = {}
    if audio then pcall(audio.stopAll, audio) end
    if finger.down then touch("ended", 1, finger.x, finger.y) end
    for _, request in ipairs(requests) do
        if not tolua.isnull(request) then pcall(request.unregisterScriptHandler, request) end
    end
    for i = #keptList, 1, -1 do letGoAll(keptList[i]) end
    if scene then pcall(scene.removeAllChildren, scene) end
    pcall(dispatcher().removeAllEventListeners, dispatcher())
    frame()
    drain()
    purged = true
    collectgarbage()
end

-- A restart takes effect at the director's next pass, as in the program's
-- loop: the scenes leave and the schedules, listeners and caches go. The run
-- then shows a fresh scene and goes on.
local function restartPass()
    restarting = false
    local director = cc.Director:getInstance()
    trace("director: next pass (restart)")
    settle()
    pcall(director.mainLoop, director)
    scheduled = {}
    stackLevel = 1
    local fresh = cc.Scene:create()
    join(fresh)
    pcall(director.runWithScene, director, fresh)
    scene = fresh
end

-- A run that ended the game: the program's loop would run its next pass,
-- which purges the director (the scenes leave, the listeners, schedules and
-- caches go). The run lets go of what it held only after that, as a program
-- would close its script state after the end.
local function theEnd()
    if finger.down then touch("ended", 1, finger.x, finger.y) end
    purging = true
    local director = cc.Director:getInstance()
    settle()
    pcall(director.mainLoop, director)
    purging, purged = false, true
    for i = #keptList, 1, -1 do letGoAll(keptList[i]) end
    collectgarbage()
end

function M.run(inventoryPath, seed, frames, given, keepTrace)
    keptTrace = keepTrace and {} or nil
    inventory = dofile(inventoryPath)
    bound.forms = dofile(given.factories)
    files = given
    soundPath = given.sound
    seedWith(seed)
    -- A quarter of the runs end the game from a callback, somewhere in the run.
    endingRun = chance(0.25)
    endsInRenderPass = endingRun and chance(0.5)
    endFrame = below(frames)
    -- Stopped: it collects where the seed says (collectNow).
    collectgarbage("stop")
    local ran = 0
    for number = 1, frames do
        frameNumber = number
        trace("frame", number)
        reactions = 0
        for _ = 1, 4 + below(8) do
            topLevelStep()
            checkRunningStates()
        end
        resumeCoroutines()
        feedTouch()
        -- A callback of the render pass to end from, until one has.
        if endsInRenderPass and number >= endFrame and not ending then
            if chance(0.5) then makeGLNode(true) else addFrameListener(true) end
        end
        frame()
        drain()
        settle()
        if restarting and not ending then restartPass() end
        prune()
        checkRunningStates()
        followRunningScene()
        collectNow(0.3)
        ran = number
        if ending then break end
    end
    -- Engine code pauses the collector while it pushes; whatever raised
    -- meanwhile, no pause may be left holding it, nor restart what the run
    -- stopped.
    assert(not collectorLeftStopped, "the collector was left stopped after " .. tostring(collectorLeftStopped))
    assert(not collectgarbage("isrunning"), "the collector the run stopped was restarted")
    local summary = string.format("seed %d: %d frames%s, %d calls (%d raised), %d live objects at the end", seed, ran,
                                  ending and " (the game ended)" or "", calls, errors, #pool)
    local known = {}
    for kind, count in pairs(states.known) do known[#known + 1] = kind .. " " .. count end
    table.sort(known)
    if #known > 0 then summary = summary .. "; known state faults: " .. table.concat(known, ", ") end
    if ending then theEnd() else finish() end
    collectgarbage("restart")
    assert(unowed == 0, unowed .. " releases beyond the run's references went through, the first on " .. tostring(firstUnowed))
    if states.count > 0 then
        local shapes = {}
        for shape, count in pairs(states.shapes) do shapes[#shapes + 1] = count .. " x " .. shape end
        table.sort(shapes)
        error(states.count .. " nodes' running states went wrong:\n" .. table.concat(shapes, "\n")
              .. "\nthe first:\n" .. table.concat(states.faults, "\n"))
    end
    return summary, keptTrace and table.concat(keptTrace, "\n")
end

-- Every class the modules register is made by the run (one of each is made
-- here, and must be of its class), reached through a class derived from it,
-- or listed with its reason. Returns the list of skipped classes (a line
-- each, with the reason) and what is wrong (empty when nothing is).
function M.coverage(inventoryPath, given)
    inventory = dofile(inventoryPath)
    bound.forms = dofile(given.factories)
    files = given
    seedWith(1)
    local reached, wrong = {}, {}
    for _, name in ipairs(bound.madeClasses()) do
        -- Its forms get random arguments: a few tries.
        local object
        for _ = 1, 8 do
            object = bound.makeBound(name, 0)
            if isObject(object) then break end
        end
        if not isObject(object) then
            wrong[#wrong + 1] = name .. ": none of its factories' forms made one"
        elseif not tolua.iskindof(object, name) then
            wrong[#wrong + 1] = name .. ": its factory made a " .. tolua.type(object)
        else
            for _, base in ipairs(bound.registeredClasses()) do
                if bound.derivesFrom(name, base) then reached[base] = true end
            end
        end
    end
    local skipped = {}
    for _, name in ipairs(bound.registeredClasses()) do
        local reason = LEFT_OUT[name] or bound.UNMADE[name]
        if reason then
            skipped[#skipped + 1] = name .. ": " .. tostring(reason)
            if reached[name] then wrong[#wrong + 1] = name .. ": listed as skipped, and the run makes it" end
        elseif not reached[name] then
            wrong[#wrong + 1] = name .. ": neither made by the run nor listed as skipped"
        end
    end
    for _, list in ipairs({ LEFT_OUT, bound.UNMADE }) do
        for name in pairs(list) do
            if not bound.tables[name] then
                wrong[#wrong + 1] = name .. ": listed as skipped, and no module registers it"
            end
        end
    end
    table.sort(wrong)
    return table.concat(skipped, "\n"), table.concat(wrong, "\n")
end

return M
