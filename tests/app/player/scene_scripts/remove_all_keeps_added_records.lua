-- While every child goes, the first child's exit handler adds a child to the
-- same parent, on each class that keeps records of its children: the new
-- child stays, with its record (a parallax ratio, a batch slot, a particle
-- range), and the next frames draw and step it.
local H = require("frames")
local scene = cc.Scene:create()
local fire = cc.ParticleFire:createWithTotalParticles(10)
local texture = fire:getTexture()
local added = {}

local parallax = cc.ParallaxNode:create()
local batch = cc.SpriteBatchNode:createWithTexture(texture)
local particles = cc.ParticleBatchNode:createWithTexture(texture, 10)

local kinds = {
  { name = "parallax", node = parallax,
    fill = function() for _ = 1, 2 do parallax:addChild(cc.Node:create(), 0, { x = 1, y = 1 }, { x = 0, y = 0 }) end end,
    add = function() local n = cc.Node:create(); parallax:addChild(n, 0, { x = 2, y = 1 }, { x = 5, y = 0 }); return n end,
    check = function(n) return n:getPositionX() end },
  { name = "batch", node = batch,
    fill = function() for _ = 1, 2 do batch:addChild(cc.Sprite:createWithTexture(texture)) end end,
    add = function() local s = cc.Sprite:createWithTexture(texture); batch:addChild(s); return s end,
    check = function(s) return s:getBatchNode() == batch end },
  { name = "particles", node = particles,
    fill = function() for _ = 1, 2 do particles:addChild(cc.ParticleFire:createWithTotalParticles(3)) end end,
    add = function() local p = cc.ParticleFire:createWithTotalParticles(4); particles:addChild(p); return p end,
    check = function(p) return p:getBatchNode() == particles end },
}

for _, kind in ipairs(kinds) do
  scene:addChild(kind.node)
  kind.fill()
  local first = kind.node:getChildren()[1]
  first:registerScriptHandler(function(event)
    if event == "exit" and not added[kind.name] then added[kind.name] = kind.add() end
  end)
end

H.run(scene, {
  [2] = function()
    for _, kind in ipairs(kinds) do kind.node:removeAllChildren() end
    parallax:setPositionX(10)
    collectgarbage()
  end,
  [4] = function()
    for _, kind in ipairs(kinds) do
      local child = added[kind.name]
      local kept = child ~= nil and kind.node:getChildrenCount() == 1 and kind.node:getChildren()[1] == child
      H.say(kind.name, kept, kept and kind.check(child))
    end
  end,
  last = 4,
})
