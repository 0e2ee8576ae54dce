-- What every scene-graph script shares: printing, named nodes, and a frame
-- driver that runs steps by frame number (frames, not seconds: the scheduler's
-- per-frame script timer counts them) and ends the director after the last.
local H = {}

H.director = cc.Director:getInstance()

function H.say(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  release_print(table.concat(parts, " "))
end

function H.named(name)
  local node = cc.Node:create()
  node:setName(name)
  return node
end

-- A node's children by name in list order ("?" for an unnamed one, such as a
-- scene's default camera; "-" for none).
function H.names(node)
  local names = {}
  for _, child in ipairs(node:getChildren()) do
    local name = child:getName()
    names[#names + 1] = name ~= "" and name or "?"
  end
  return #names > 0 and table.concat(names, ",") or "-"
end

-- Runs the scene; `plan` is either a table of steps by frame number with the
-- last frame in `last`, or a function of the frame number that returns true on
-- the last one. A step that raises an error is reported ("script error") and
-- the run goes on. The timer stays scheduled when the director ends.
--
-- Nodes made before the first frame and not yet in a running tree are freed
-- when the first frame ends (only the autorelease pool holds them): a step
-- makes what it adds later, or the script retains it.
function H.run(scene, plan)
  local step = plan
  if type(plan) == "table" then
    step = function(frame)
      if plan[frame] then plan[frame]() end
      return frame == plan.last
    end
  end
  H.director:runWithScene(scene)
  local frame = 0
  H.director:getScheduler():scheduleScriptFunc(function()
    frame = frame + 1
    local ok, last = pcall(step, frame)
    if not ok then H.say("script error", last) end
    if last == true or frame == 1000 then
      H.say("done")
      H.director:endToLua()
    end
  end, 0, false)
end

return H
