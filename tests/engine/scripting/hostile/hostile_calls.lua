-- Hostile calls over the whole script interface. Loaded by HostileCalls_test.cpp
-- in a script state made as the engine makes it (every module open, a director
-- running the global `scene`, `drain()` and `frame()` installed); returns
-- { run = function(inventoryPath, group, part, parts) }.
--
-- Every class found in the live state (the binding runtime's type metatables,
-- reached from the modules and the global table) and every plain function of
-- the modules is called with the hostile values below, in argument counts from
-- 0 to the function's largest count + 1, on a live object of its class, on one
-- made with "new", on one whose engine object is gone, and with wrong
-- receivers. A Lua error is a fine answer (the calls are protected); what
-- fails is a sanitizer report or a crash, which ends the process.

local M = {}

-- STAGE2D_HOSTILE_TRACE=1 names each function on standard error before its
-- calls: the last name printed is the one a crash report belongs to.
local TRACE = os.getenv("STAGE2D_HOSTILE_TRACE")
local function trace(name)
    if TRACE then
        io.stderr:write("hostile: ", name, "\n")
        io.stderr:flush()
    end
end

-- Functions never called, each with its reason: they end the program or block.
local SKIP = {
    ["cc.Director:end"] = "ends the program: the director is purged at the next frame",
    ["cc.Director:restart"] = "ends the running program and starts it again from its main script",
    ["cc.Application:run"] = "runs the main loop until the window closes",
    ["cc.Console:wait"] = "blocks the calling thread for the given number of seconds",
    ["cc.Console:listenOnTCP"] = "serves a port until stopped: a thread that outlives the call",
    ["cc.Console:listenOnFileDescriptor"] = "serves a descriptor (the test's standard input) until stopped",
    ["cc.Application:openURL"] = "starts an outside program (the desktop's URL opener)",
    ["cc.FileUtils:removeDirectory"] = "deletes files: a hostile path may name folders outside the test's",
    ["cc.FileUtils:removeFile"] = "deletes files: a hostile path may name folders outside the test's",
    ["cc.FileUtils:renameFile"] = "moves files: a hostile path may name folders outside the test's",
}

-- The script's own references: called on each class's live object by the
-- ownership pass (callOwnership), after the object's other functions, since
-- a release within the script's references may end the object.
local OWNERSHIP = { retain = true, release = true }

-- Faults of other areas found by this suite and not mended yet: "Type:name"
-- (or "Type:*" for every function of the class) -> what goes wrong. Each is
-- skipped until its fix is merged.
local KNOWN_FAULTS = {
}

-- ---------------------------------------------------------------------------
-- The hostile values.

local NIL = {}       -- stands for nil inside argument lists
local SELF = {}      -- the receiver itself
local GONE = {}      -- an object whose engine object is gone
local OTHER = {}     -- a live object of an unrelated class

local bigString = string.rep("x", 1024 * 1024)
local hugeTable = {}
for i = 1, 100000 do hugeTable[i] = i end
local cyclic = {}
cyclic[1], cyclic.self, cyclic.x, cyclic.width = cyclic, cyclic, cyclic, cyclic
local badRecord = { x = 0 / 0, y = 1 / 0, z = -1 / 0, width = -1, height = 1e20, r = 1e20, g = -1, b = 0 / 0,
                    a = 2 ^ 31, w = -2 ^ 31 - 1, origin = { x = 0 / 0 }, size = { width = 1e20 } }

local VALUES = {
    NIL, true, false, 0, -1, 0.5, 0 / 0, 1 / 0, -1 / 0, 1e20, -1e20, 2 ^ 31, -2 ^ 31 - 1, 2 ^ 63,
    math.maxinteger, math.mininteger, "", "1", "-1", bigString, {}, hugeTable, cyclic, badRecord,
    function() end, coroutine.create(function() end), io.stdout, SELF, GONE, OTHER,
}

-- ---------------------------------------------------------------------------
-- Finding what is registered.

local STANDARD_GLOBALS = {}
for _, name in ipairs({ "_G", "_VERSION", "assert", "collectgarbage", "coroutine", "debug", "dofile", "error",
                        "getmetatable", "io", "ipairs", "load", "loadfile", "math", "next", "os", "package",
                        "pairs", "pcall", "print", "rawequal", "rawget", "rawlen", "rawset", "require",
                        "select", "setmetatable", "string", "table", "tonumber", "tostring", "type", "utf8",
                        "xpcall", "unpack", "loadstring", "module", "bit32", "tolua", "drain", "frame",
                        "scene", "step", "tap", "touch", "release_print", "socket", "mime", "ltn12", "cjson", "__G__TRACKBACK__" }) do
    STANDARD_GLOBALS[name] = true
end

-- Modules of other projects that the engine only preloads (the socket and MIME
-- cores block on their own timeouts): not the engine's interface.
local THIRD_PARTY = { ["socket.core"] = true, ["mime.core"] = true, socket = true, mime = true, ltn12 = true }

local function sortedKeys(t)
    local keys = {}
    for k in pairs(t) do keys[#keys + 1] = k end
    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
    return keys
end

-- Script type name -> { meta = type metatable, class = class table or nil }.
local function registeredClasses()
    local classes = {}
    for name, meta in pairs(debug.getregistry()) do
        if type(name) == "string" and type(meta) == "table" and rawget(meta, ".classname") == name
            and not name:find("^const ") then
            classes[name] = { meta = meta }
        end
    end
    -- Class tables, wherever a module keeps them.
    local seen = {}
    local function walk(t, depth)
        if seen[t] or depth > 3 then return end
        seen[t] = true
        for _, key in ipairs(sortedKeys(t)) do
            local value = rawget(t, key)
            if type(value) == "table" then
                if rawget(value, ".isclass") then
                    local meta = getmetatable(value)
                    local name = meta and rawget(meta, ".classname")
                    if name and classes[name] then classes[name].class = value end
                elseif not (depth == 0 and STANDARD_GLOBALS[key]) then
                    walk(value, depth + 1)
                end
            end
        end
    end
    walk(_G, 0)
    return classes
end

local function isFunctionName(key, value)
    return type(key) == "string" and type(value) == "function" and not key:find("^__") and not key:find("^%.")
end

-- The plain functions of the modules and of the global table: "path" -> function.
local function moduleFunctions()
    local found = {}
    local seen = {}
    local function walk(t, path, depth)
        if seen[t] or depth > 3 then return end
        seen[t] = true
        for _, key in ipairs(sortedKeys(t)) do
            local value = rawget(t, key)
            local name = path == "" and tostring(key) or (path .. "." .. tostring(key))
            if type(value) == "table" and not rawget(value, ".isclass") then
                if not (depth == 0 and (STANDARD_GLOBALS[key] or THIRD_PARTY[key])) then
                    walk(value, name, depth + 1)
                end
            elseif isFunctionName(key, value) and not (depth == 0 and STANDARD_GLOBALS[key]) then
                found[name] = value
            end
        end
    end
    walk(_G, "", 0)
    return found
end

local function moduleOf(typeName)
    return typeName:match("^([^.]+)%.") or ""
end

local function inGroup(typeName, group)
    local module = moduleOf(typeName)
    if group == "cc" or group == "ccui" then return module == group end
    return module ~= "cc" and module ~= "ccui"
end

-- ---------------------------------------------------------------------------
-- Objects to call on.

local function isObject(value)
    return type(value) == "userdata" and not tolua.isnull(value) and tolua.type(value) ~= "userdata"
end

local retained = {}

local function keep(object)
    if isObject(object) and object.retain then
        object:retain()
        retained[#retained + 1] = object
    end
    return object
end

-- The suite's hold on the object went by other calls (the ownership pass).
local function forget(object)
    for i = #retained, 1, -1 do
        if rawequal(retained[i], object) then
            table.remove(retained, i)
            return
        end
    end
end

local function letGo()
    for i = #retained, 1, -1 do
        local object = retained[i]
        retained[i] = nil
        if not tolua.isnull(object) then object:release() end
    end
end

-- After a class: its objects let go, the pool emptied and one frame drawn, so
-- that what the calls queued or freed is used before the next class.
local function settle()
    letGo()
    drain()
    frame()
end

-- A live object of the class: its usual factories without arguments.
local function liveObject(info)
    local class = info.class
    if not class then return nil end
    for _, factory in ipairs({ "create", "getInstance", "new" }) do
        local f = rawget(info.meta, factory)
        if type(f) == "function" then
            local ok, object = pcall(f, class)
            if ok and isObject(object) then return keep(object) end
        end
    end
    return nil
end

local function newObject(info)
    local f = rawget(info.meta, "new")
    if not info.class or type(f) ~= "function" then return nil end
    local ok, object = pcall(f, info.class)
    if ok and isObject(object) then return keep(object) end
    return nil
end

-- An object of the class (or the given one) whose engine object is gone.
local function goneObject(info)
    local f = info and rawget(info.meta, "new")
    if not (info and info.class and type(f) == "function") then return nil end
    local ok, object = pcall(f, info.class)
    if not (ok and isObject(object)) then return nil end
    drain()
    if tolua.isnull(object) then return object end
    return nil
end

-- ---------------------------------------------------------------------------
-- The calls.

local calls = 0

local function resolve(value, receiver, gone, other)
    if value == NIL then return nil end
    if value == SELF then return receiver end
    if value == GONE then return gone end
    if value == OTHER then return other end
    return value
end

-- Calls f(first, args...) for every argument count from 0 to most + 1: each
-- count once with every position holding the same hostile value, and, from
-- two arguments on, once per value rotated through the positions (each
-- position meets every value, next to different neighbours). A count past the
-- largest one only has to be refused: one call. With `light`, one call per count.
local function hammer(f, first, hasFirst, most, receiver, gone, other, light)
    local n = #VALUES
    local args = {}
    for count = 0, most + 1 do
        local once = light or count > most
        for round = 1, (once or count < 2) and 1 or 2 do
            for v = 1, once and 1 or n do
                local base = hasFirst and 1 or 0
                if hasFirst then args[1] = first end
                for position = 1, count do
                    local index = round == 1 and v or ((v + position - 2) % n) + 1
                    args[base + position] = resolve(VALUES[index], receiver, gone, other)
                end
                calls = calls + 1
                pcall(f, table.unpack(args, 1, base + count))
                if count == 0 then break end
            end
        end
    end
end

-- The collector's ownership of the class's objects: each given up
-- (tolua.releaseownership) and then handed to the collector
-- (tolua.takeownership), then a full collection. Only what a script made or
-- holds a reference on may change hands, and it ends as it began; what the
-- engine owns (a singleton from getInstance, say) is refused, and the next
-- class's calls would use it freed. Each call runs a full collection: two
-- per object keep the pass short.
local function callCollectorOwnership(typeName, objects)
    local called = 0
    for _, object in pairs(objects) do
        if isObject(object) then
            trace(typeName .. ": tolua.releaseownership, tolua.takeownership (ownership)")
            local released = tolua.releaseownership(object)
            local taken = tolua.takeownership(object)
            assert(released == taken, typeName .. ": given up " .. tostring(released) .. ", taken back "
                   .. tostring(taken))
            calls = calls + 2
            called = called + 1
        end
    end
    return called
end

-- A file the calls read, in the test's scratch folder.
local function scratchFile(name, text)
    local files = cc.FileUtils:getInstance()
    local path = files:getWritablePath() .. name
    assert(files:writeStringToFile(text, path), path)
    return path
end

-- Objects the engine hands out and keeps owning: singletons, the audio
-- engine's profiles, a property tree's namespaces, the texture cache and a
-- texture it holds. Each entry makes one and uses it; `optional` when the
-- machine may have none (a profile the audio engine keeps once a sound
-- played, and without an audio device nothing plays).
local propertyTree  -- the tree whose namespaces are handed out, kept by the pass

local HANDED_OUT = {
    { "cc.AsyncTaskPool:getInstance", function() return cc.AsyncTaskPool:getInstance() end,
      function(o) o:stopTasks(0) end },
    { "ccexp.AudioEngine:getDefaultProfile", function() return ccexp.AudioEngine:getDefaultProfile() end,
      function(o) o.maxInstances = o.maxInstances end },
    { "ccexp.AudioEngine:getProfile", function()
        local profile = ccexp.AudioProfile:new()
        profile.name = "hostile"
        ccexp.AudioEngine:play2d(scratchFile("hostile.wav", "not a sound"), false, 0, profile)
        return ccexp.AudioEngine:getProfile("hostile")
    end, function(o) return o.name end, optional = true },
    { "cc.Properties:getNextNamespace", function()
        propertyTree = cc.Properties:createNonRefCounted(
            scratchFile("hostile.material", "material m\n{\n  technique t\n  {\n    pass = 1\n  }\n}\n"))
        return propertyTree and propertyTree:getNextNamespace()
    end, function(o) return o:getNextNamespace():getId() end },
    { "a namespace of a namespace", function()
        local material = propertyTree and propertyTree:rewind():getNextNamespace()
        return material and material:rewind():getNextNamespace()
    end, function(o) return o:getId() end },
    { "cc.Director:getTextureCache", function() return cc.Director:getInstance():getTextureCache() end,
      function(o) return o:getCachedTextureInfo() end },
    { "cc.TextureCache:addImage", function()
        local capture = cc.RenderTexture:create(4, 4)
        local image = capture:newImage()
        local texture = cc.Director:getInstance():getTextureCache():addImage(image, "hostile texture")
        image:release()
        return texture
    end, function(o) return o:getPixelsWide() end },
    { "cc.Director:getScheduler", function() return cc.Director:getInstance():getScheduler() end,
      function(o) return o:getTimeScale() end },
    { "cc.SpriteFrameCache:getInstance", function() return cc.SpriteFrameCache:getInstance() end,
      function(o) o:removeUnusedSpriteFrames() end },
    { "cc.UserDefault:getInstance", function() return cc.UserDefault:getInstance() end,
      function(o) return o:getStringForKey("hostile") end },
}

-- Taking any of them is refused and changes nothing, as is giving one up,
-- with the hostile values around them too; after full collections each is
-- used again (the collector would have freed it, or deleted it as the wrong
-- type).
local function callHandedOut(other)
    local called = 0
    for _, entry in ipairs(HANDED_OUT) do
        local name, make, use = entry[1], entry[2], entry[3]
        trace(name .. " (handed out)")
        local ok, object = pcall(make)
        assert(ok, name .. ": " .. tostring(object))
        assert(isObject(object) or (entry.optional and object == nil), name .. ": no object")
        if object == nil then goto next end
        assert(tolua.takeownership(object) == false, name .. ": the collector took what the engine owns")
        assert(tolua.releaseownership(object) == false, name .. ": given up what the engine owns")
        for _, f in ipairs({ tolua.takeownership, tolua.releaseownership }) do
            hammer(f, nil, false, 1, object, nil, other, true)
        end
        object = nil
        collectgarbage()
        collectgarbage()
        local again = make()
        assert(isObject(again), name .. ": gone after the collection")
        use(again)
        calls = calls + 4
        called = called + 1
        ::next::
    end
    propertyTree = nil
    collectgarbage()
    return called
end

local DEFAULT_MOST = 4  -- hand-written functions: the generator does not know their counts

local function callClass(typeName, info, described, other)
    local functions = {}
    for key, value in pairs(info.meta) do
        if isFunctionName(key, value) then functions[#functions + 1] = key end
    end
    table.sort(functions)
    if KNOWN_FAULTS[typeName .. ":*"] then return 0 end
    local live = liveObject(info)
    local new = newObject(info)
    local gone = goneObject(info)
    local called = 0
    for _, name in ipairs(functions) do
        local full = typeName .. ":" .. name
        if not SKIP[full] and not KNOWN_FAULTS[full] then
            trace(full)
            local f = rawget(info.meta, name)
            local entry = described and described.functions[name]
            local most = entry and entry.max or DEFAULT_MOST
            called = called + 1
            -- Wrong receivers: nothing, a number, a string, a table, a foreign
            -- userdata, another class's object, a gone object.
            for _, wrong in ipairs({ NIL, 1, "receiver", {}, io.stdout, OTHER, GONE }) do
                local value = resolve(wrong, nil, gone, other)
                hammer(f, value, true, most, value, gone, other, true)
            end
            if info.class then hammer(f, info.class, true, most, info.class, gone, other, true) end
            hammer(f, nil, false, most, nil, gone, other, true)
            -- In full on one live object (the one "new" made when the class
            -- has no factory), lightly on the other.
            local thorough = live or new
            for _, receiver in ipairs({ live, new }) do
                if receiver and not tolua.isnull(receiver) then
                    hammer(f, receiver, true, most, receiver, gone, other, receiver ~= thorough)
                end
            end
            -- Statics and constructors: called with a colon, in full.
            if entry and entry.kind ~= "method" and info.class then
                hammer(f, info.class, true, most, info.class, gone, other, false)
            end
            drain()
        end
    end
    -- Properties: every hostile value written to each, and read back.
    local set = rawget(info.meta, ".set")
    if type(set) == "table" then
        for _, name in ipairs(sortedKeys(set)) do
            for _, receiver in ipairs({ live, new, gone }) do
                for _, value in ipairs(VALUES) do
                    local v = resolve(value, receiver, gone, other)
                    calls = calls + 2
                    pcall(function() receiver[name] = v end)
                    pcall(function() return receiver[name] end)
                end
            end
            called = called + 1
        end
    end
    called = called + callCollectorOwnership(typeName, { live, new })
    settle()
    return called
end

-- The values of the inherited pass: nothing, a few wrong types, NaN, a huge
-- number, the receiver, a gone object.
local INHERITED_VALUES = { NIL, true, "", {}, 0 / 0, 1e20, SELF, GONE }

-- Every function a class inherits (walking the type metatables up to the root)
-- that it does not define itself: name -> { f = function, base = declaring type }.
local function inheritedFunctions(meta)
    local inherited = {}
    local base = getmetatable(meta)
    while type(base) == "table" and type(rawget(base, ".classname")) == "string" do
        local baseName = rawget(base, ".classname")
        for key, value in pairs(base) do
            if isFunctionName(key, value) and rawget(meta, key) == nil and not inherited[key] then
                inherited[key] = { f = value, base = baseName }
            end
        end
        base = getmetatable(base)
    end
    return inherited
end

-- The script's own references on a live object of the class: retain and
-- release with the hostile arguments (the suite's hold makes one release
-- within the script's references), then releases until one is refused. Each
-- release beyond the script's references is refused and changes nothing;
-- the last one within them may end the object, whose proxy then reports it
-- gone. The suite holds the object no longer.
local OWNERSHIP_ROUNDS = 8  -- more than the suite's hold and the calls' retains

local function callOwnership(receiver, inherited, inventory, gone, other)
    local retain, release = inherited.retain, inherited.release
    if not (retain and release) or tolua.isnull(receiver) then return 0 end
    local called = 0
    for _, entry in ipairs({ retain, release, release }) do
        local name = rawequal(entry, retain) and "retain" or "release"
        trace(tolua.type(receiver) .. ":" .. name .. " (ownership)")
        local described = inventory[entry.base] and inventory[entry.base].functions[name]
        hammer(entry.f, receiver, true, described and described.max or 0, receiver, gone, other, false)
        called = called + 1
    end
    for _ = 1, OWNERSHIP_ROUNDS do
        calls = calls + 1
        if not pcall(release.f, receiver) then break end
    end
    forget(receiver)
    drain()
    return called
end

-- The inherited functions on a live object of the subclass, lightly: once
-- without arguments, then once per reduced value filling every argument. A
-- subclass overrides what the base's function calls, or holds state the base
-- does not expect; the full pass calls each function only on its own class.
local function callInherited(typeName, info, inventory, other)
    if KNOWN_FAULTS[typeName .. ":*"] then return 0 end
    local inherited = inheritedFunctions(info.meta)
    local names = sortedKeys(inherited)
    if #names == 0 then return 0 end
    local receiver = liveObject(info) or newObject(info)
    if not receiver then return 0 end
    local gone = goneObject(info)
    local called = 0
    for _, name in ipairs(names) do
        local base = inherited[name].base
        local full, declared = typeName .. ":" .. name, base .. ":" .. name
        if tolua.isnull(receiver) then break end
        if not OWNERSHIP[name] and not SKIP[full] and not SKIP[declared] and not KNOWN_FAULTS[full]
            and not KNOWN_FAULTS[declared] and not KNOWN_FAULTS[base .. ":*"] then
            trace(full .. " (inherited from " .. base .. ")")
            local f = inherited[name].f
            local entry = inventory[base] and inventory[base].functions[name]
            local most = math.max(1, entry and entry.max or DEFAULT_MOST)
            calls = calls + 1
            pcall(f, receiver)
            local args = { receiver }
            for _, value in ipairs(INHERITED_VALUES) do
                local v = resolve(value, receiver, gone, other)
                for position = 1, most do args[position + 1] = v end
                calls = calls + 1
                pcall(f, table.unpack(args, 1, most + 1))
            end
            called = called + 1
            drain()
        end
    end
    called = called + callOwnership(receiver, inherited, inventory, gone, other)
    settle()
    return called
end

-- Listeners of every event the engine sends itself, heard while the calls
-- run (the director's purge and the font atlases' purge it sends, a new
-- projection, a reset, a scene change, a platform event, each frame's
-- events): each changes the tree as it hears one, as a game's listener may,
-- taking out the scene's last child and adding a node. The calls may remove
-- them; they are added again before each class.
local ENGINE_EVENTS = {
    "__cc_PURGE_FONTATLAS", "__cc_RESET_FONTATLAS", "director_reset", "director_projection_changed",
    "director_before_set_next_scene", "director_after_set_next_scene", "event_come_to_background",
    "event_come_to_foreground", "event_renderer_recreated", "glview_window_resized", "glview_window_focused",
    "glview_window_unfocused", "CCAnimationFrameDisplayedNotification", "director_before_update",
    "director_after_update", "director_after_visit", "director_after_draw",
}
local heard = 0
local engineListeners = {}

local function changeTheTree()
    heard = heard + 1
    if not isObject(scene) then return end
    local children = scene:getChildren()
    local last = children[#children]
    if last then pcall(last.removeFromParent, last) end
    pcall(scene.addChild, scene, cc.Node:create())
end

local function listenToTheEngine()
    local d = cc.Director:getInstance():getEventDispatcher()
    for i, name in ipairs(ENGINE_EVENTS) do
        local old = engineListeners[i]
        if old and not tolua.isnull(old) then
            pcall(d.removeEventListener, d, old)
            old:release()
        end
        local listener = cc.EventListenerCustom:create(name, changeTheTree)
        listener:retain()
        engineListeners[i] = listener
        d:addEventListenerWithFixedPriority(listener, i)
    end
end

local function stopListening()
    local d = cc.Director:getInstance():getEventDispatcher()
    for i, listener in ipairs(engineListeners) do
        if not tolua.isnull(listener) then
            pcall(d.removeEventListener, d, listener)
            listener:release()
        end
        engineListeners[i] = nil
    end
end

-- What the descriptions promise and the live state lacks.
-- Whether the class has `name`: a function, or a property (hand-written
-- properties keep their accessors in the ".get" and ".set" tables).
local function has(meta, name)
    if type(rawget(meta, name)) == "function" then return true end
    local get = rawget(meta, ".get")
    return type(get) == "table" and rawget(get, name) ~= nil
end

local function missingFrom(inventory, classes, group)
    local missing = {}
    for typeName, described in pairs(inventory) do
        if inGroup(typeName, group) then
            local info = classes[typeName]
            if not info then
                missing[#missing + 1] = typeName
            else
                for name in pairs(described.functions) do
                    if not has(info.meta, name) then missing[#missing + 1] = typeName .. ":" .. name end
                end
                for _, name in ipairs(described.manual) do
                    if not has(info.meta, name) then missing[#missing + 1] = typeName .. ":" .. name end
                end
            end
        end
    end
    table.sort(missing)
    return table.concat(missing, ", ")
end

function M.run(inventoryPath, group, part, parts)
    local inventory = dofile(inventoryPath)
    local classes = registeredClasses()
    local other = keep(cc.Node:create())
    local result = { missing = "", classes = 0, functions = 0, inherited = 0 }
    listenToTheEngine()
    if group == "functions" then
        local found = moduleFunctions()
        for _, name in ipairs(sortedKeys(found)) do
            if not SKIP[name] and not KNOWN_FAULTS[name] then
                trace(name)
                hammer(found[name], nil, false, DEFAULT_MOST, nil, nil, other, false)
                result.functions = result.functions + 1
                drain()
            end
        end
        result.functions = result.functions + callHandedOut(other)
        frame()
    else
        result.missing = part == 0 and missingFrom(inventory, classes, group) or ""
        local names = {}
        for typeName in pairs(classes) do
            if inGroup(typeName, group) then names[#names + 1] = typeName end
        end
        table.sort(names)
        for i, typeName in ipairs(names) do
            if (i - 1) % parts == part then
                listenToTheEngine()
                result.classes = result.classes + 1
                result.functions = result.functions + callClass(typeName, classes[typeName], inventory[typeName], other)
                result.inherited = result.inherited + callInherited(typeName, classes[typeName], inventory, other)
            end
        end
    end
    local skipped = 0
    for _ in pairs(SKIP) do skipped = skipped + 1 end
    local known = 0
    for _ in pairs(KNOWN_FAULTS) do known = known + 1 end
    result.summary = string.format("hostile calls (%s %d/%d): %d classes, %d functions, %d inherited, %d calls, "
                                   .. "%d engine events heard; %d skipped, %d known faults", group, part + 1, parts,
                                   result.classes, result.functions, result.inherited, calls, heard, skipped, known)
    stopListening()
    letGo()
    return result
end

return M
