-- Stencils whose own handlers let go of them: the clipping node is their only
-- owner, and the handler gives its hold back (setStencil(nil)) while the
-- stencil's event is still running. One stencil does it on entering (set on a
-- running clipping node), the others on leaving, when the director ends and
-- the scene is torn down. Kinds whose leaving does more after the handlers:
-- a layout, a scroll view, an auto-removing particle system.
local H = require("frames")
local scene = cc.Scene:create()
local let = {}

local function stencil(kind)
  if kind == "layout" then return ccui.Layout:create() end
  if kind == "scroll" then return ccui.ScrollView:create() end
  local fire = cc.ParticleFire:createWithTotalParticles(10)
  fire:setAutoRemoveOnFinish(true)
  return fire
end

local function clipWith(kind, event)
  local clip = cc.ClippingNode:create()
  clip:setName(kind .. " " .. event)
  scene:addChild(clip)
  local node = stencil(kind)
  node:registerScriptHandler(function(e)
    if e == event then
      clip:setStencil(nil)
      collectgarbage()
      let[#let + 1] = kind .. " " .. event
      if event == "exit" then H.say("let go on exit", kind, clip:getStencil()) end
    end
  end)
  clip:setStencil(node)
end

H.run(scene, {
  [1] = function()
    for _, kind in ipairs({"layout", "scroll", "particle"}) do clipWith(kind, "exit") end
  end,
  [2] = function()
    for _, kind in ipairs({"layout", "scroll", "particle"}) do clipWith(kind, "enter") end
    H.say("let go on enter", table.concat(let, ","))
  end,
  last = 3,
})
