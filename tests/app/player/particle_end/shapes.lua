-- The shapes, by name: each makes its systems in `scene` (or in scenes of
-- its own) and tracks them under its name.
local H = require("frames")
local S = require("systems")
local shapes = {}

local function removeAndLetGo(p, r)
  p:removeFromParent()
  S.letGo(p, r)
end

shapes.removes_and_lets_go = function(scene, name)
  scene:addChild(S.track(name, S.system("fire"), "exit", removeAndLetGo))
end

shapes.removes_with_cleanup_and_lets_go = function(scene, name)
  scene:addChild(S.track(name, S.system("fire"), "exit", function(p, r)
    p:removeFromParent(true)
    S.letGo(p, r)
  end))
end

shapes.lets_go_then_removes = function(scene, name)
  scene:addChild(S.track(name, S.system("fire"), "exit", function(p, r)
    S.letGo(p, r)
    p:removeFromParent()
  end))
end

-- The script lets go a frame before the end, or in the frame that ends.
for _, frame in ipairs({2, 3}) do
  shapes["let_go_in_frame_" .. frame] = function(scene, name)
    local p = S.track(name, S.system("fire"), "exit", function(p) p:removeFromParent() end)
    scene:addChild(p)
    S.at(frame, function() p:release() end)
  end
end

-- The script lets go a frame before the end, and its exit handler lets go
-- again: that release is refused (the handler's error is reported), and the
-- system leaves once.
shapes.lets_go_again_in_exit = function(scene, name)
  local p = S.track(name, S.system("fire"), "exit", function(p)
    p:removeFromParent()
    p:release()
  end)
  scene:addChild(p)
  S.at(2, function() p:release() end)
end

-- Its exit and clean-up handlers share the work.
shapes.exit_lets_go_cleanup_removes = function(scene, name)
  scene:addChild(S.track(name, S.system("fire"), {exit = S.letGo, cleanup = function(p) p:removeFromParent() end}))
end

-- The clean-up handler asks for a removal with clean-up: it runs again
-- inside it.
shapes.cleanup_removes_and_lets_go = function(scene, name)
  scene:addChild(S.track(name, S.system("fire"), "cleanup", removeAndLetGo))
end

-- Inside a layer that the handler takes out too (the scene was its only owner).
shapes.takes_its_layer_out = function(scene, name)
  local layer = cc.Layer:create()
  scene:addChild(layer)
  layer:addChild(S.track(name, S.system("fire"), "exit", function(p, r)
    layer:removeFromParent()
    removeAndLetGo(p, r)
  end))
end

-- Each takes the next one out as well.
shapes.siblings_take_each_other_out = function(scene, name)
  local systems = {}
  for i = 1, 3 do systems[i] = S.system("fire") end
  for i = 1, 3 do
    local nextOne = systems[i % 3 + 1]
    scene:addChild(S.track(name .. "_" .. i, systems[i], "exit", function(p, r)
      if not tolua.isnull(nextOne) then nextOne:removeFromParent() end
      removeAndLetGo(p, r)
    end))
  end
end

shapes.in_a_batch = function(scene, name)
  local batch = cc.ParticleBatchNode:createWithTexture(S.texture(), 60)
  scene:addChild(batch)
  for i = 1, 3 do batch:addChild(S.track(name .. "_" .. i, S.system("long"), "exit", removeAndLetGo)) end
end

-- The first child to leave takes the batch (held by the scene alone) out.
shapes.in_a_batch_taking_it_out = function(scene, name)
  local batch = cc.ParticleBatchNode:createWithTexture(S.texture(), 60)
  scene:addChild(batch)
  for i = 1, 3 do
    batch:addChild(S.track(name .. "_" .. i, S.system("long"), "exit", function(p, r)
      batch:removeFromParent()
      removeAndLetGo(p, r)
    end))
  end
end

-- Given another size on its way out, which leaves the batch and comes back.
shapes.in_a_batch_resized = function(scene, name)
  local batch = cc.ParticleBatchNode:createWithTexture(S.texture(), 60)
  scene:addChild(batch)
  batch:addChild(S.track(name, S.system("long"), "exit", function(p, r)
    p:setTotalParticles(30)
    removeAndLetGo(p, r)
  end))
end

-- As a clipping node's child and as its stencil; both take the clipping
-- node (held by the scene alone) out.
shapes.in_a_clipping_node = function(scene, name)
  local clip = cc.ClippingNode:create()
  scene:addChild(clip)
  clip:setStencil(S.track(name .. "_stencil", S.system("fire"), "exit", function(p, r)
    clip:setStencil(nil)
    clip:removeFromParent()
    S.letGo(p, r)
  end))
  clip:addChild(S.track(name .. "_child", S.system("fire"), "exit", function(p, r)
    clip:removeFromParent()
    removeAndLetGo(p, r)
  end))
end

-- The enter handler takes it out at once; the script lets go a frame later.
shapes.enter_takes_it_out = function(scene, name)
  local p = S.track(name, S.system("fire"), "enter", function(p) p:removeFromParent() end)
  S.at(1, function() scene:addChild(p) end)
  S.at(2, function() p:release() end)
end

-- Particles added in frame 2 live no time: the real loop's update of frame
-- 3, the frame whose timer ends the game, retires them and removes the system.
shapes.auto_removed_in_the_last_frame = function(scene, name)
  local p = S.track(name, S.system("quick"), "exit", S.letGo)
  scene:addChild(p)
  S.at(2, function() p:addParticles(5) end)
end

-- The same removal by the script's own update call, just before the end.
shapes.auto_removed_by_hand_at_the_end = function(scene, name)
  local p = S.track(name, S.system("quick"), "exit", S.letGo)
  scene:addChild(p)
  S.at(3, function()
    p:addParticles(5)
    p:update(0.1)
  end)
end

-- Particles added in the last frame: no update retires them, the end takes
-- the system down.
shapes.auto_removal_pending_at_the_end = function(scene, name)
  local p = S.track(name, S.system("quick"), "exit", removeAndLetGo)
  scene:addChild(p)
  S.at(3, function() p:addParticles(5) end)
end

-- Removed automatically in frame 3; its exit handler ends the game.
shapes.auto_removal_ends_the_game = function(scene, name)
  local p = S.track(name, S.system("quick"), "exit", function(p, r)
    S.letGo(p, r)
    H.director:endToLua()
  end)
  scene:addChild(p)
  S.at(2, function() p:addParticles(5) end)
end

-- The exit handler asks for the end again while the end is under way.
shapes.exit_ends_again = function(scene, name)
  scene:addChild(S.track(name, S.system("fire"), "exit", function(p, r)
    H.director:endToLua()
    removeAndLetGo(p, r)
  end))
end

-- Frame 2 pushes a scene with a system over this one; frame 3 replaces it by
-- a slow transition to a third scene with one, under way when the game ends.
shapes.scenes_and_a_transition = function(scene, name)
  scene:addChild(S.track(name .. "_below", S.system("fire"), "exit", removeAndLetGo))
  S.at(2, function()
    local top = cc.Scene:create()
    top:addChild(S.track(name .. "_pushed", S.system("fire"), "exit", removeAndLetGo))
    H.director:pushScene(top)
  end)
  S.at(3, function()
    local incoming = cc.Scene:create()
    incoming:addChild(S.track(name .. "_incoming", S.system("fire"), "exit", removeAndLetGo))
    H.director:replaceScene(cc.TransitionFade:create(5, incoming))
  end)
end

return shapes
