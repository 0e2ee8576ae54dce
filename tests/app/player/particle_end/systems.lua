-- Particle systems whose handlers take them out of the tree and let go of
-- them while the game ends and tears the scene down. Each shape makes its
-- systems and says what each of them does; when everything is down (the
-- director's notification node leaves last), every system reports how often
-- its exit handler ran and whether it is gone.
local H = require("frames")
local S = {}

-- A handler's error is reported, not passed over.
function __G__TRACKBACK__(message)
  H.say("script error", tostring(message))
end

local records = {}
local steps = {}
local spot

-- Runs `fn` in the frame `frame` of the driver.
function S.at(frame, fn)
  steps[frame] = steps[frame] or {}
  table.insert(steps[frame], fn)
end

-- A system of `kind`: "fire" (a preset that emits for a while) or "quick" (no
-- emission; particles added by hand live no time, so the next update with
-- time retires them).
function S.system(kind)
  if kind == "fire" then
    local p = cc.ParticleFire:createWithTotalParticles(10)
    p:setAutoRemoveOnFinish(true)
    return p
  end
  local p = cc.ParticleSystemQuad:createWithTotalParticles(20)
  p:setLife(kind == "quick" and 0 or 10)
  p:setLifeVar(0)
  p:setEmissionRate(0)
  p:setDuration(-1)
  p:setStartSize(2)
  p:setEndSize(-1)
  p:setAutoRemoveOnFinish(true)
  if spot then p:setTexture(spot) end
  return p
end

-- Retains `p` for the script and calls `react(p, record)` on its event `on`
-- (or, given a table of reactions by event, each on its own event).
function S.track(name, p, on, react)
  local r = {name = name, p = p, exits = 0}
  records[#records + 1] = r
  local reactions = type(on) == "table" and on or {[on] = react}
  p:retain()
  p:registerScriptHandler(function(event)
    if event == "exit" then r.exits = r.exits + 1 end
    if reactions[event] then
      reactions[event](p, r)
      collectgarbage()
    end
  end)
  return p
end

-- Lets go of the script's hold once, however often it is asked.
function S.letGo(p, r)
  if not r.released then
    r.released = true
    p:release()
  end
end

function S.texture()
  spot = spot or cc.ParticleFire:create():getTexture()
  return spot
end

-- Builds the shapes of `names` from `shapes` in `scene`, runs it and ends the
-- game after frame `last` (never, for 1000: a handler ends it).
function S.run(scene, shapes, names, last)
  for _, name in ipairs(names) do shapes[name](scene, name) end
  local note = cc.Node:create()
  note:registerScriptHandler(function(event)
    if event ~= "exit" then return end
    collectgarbage()
    for _, r in ipairs(records) do H.say(r.name, "exits", r.exits, "gone", tolua.isnull(r.p)) end
  end)
  H.director:setNotificationNode(note)
  H.run(scene, function(frame)
    for _, fn in ipairs(steps[frame] or {}) do fn() end
    return frame == last
  end)
end

return S
