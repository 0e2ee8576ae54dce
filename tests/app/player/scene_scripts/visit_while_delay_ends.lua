-- A draw handler takes a scroll view and a colour layer out of the tree while
-- the render runs: both wait for the render's end to be deleted. The scroll
-- view goes first and cleans up its inner container as it goes; the
-- container's clean-up handler visits the layer, still waiting, which queues
-- its command from inside that end. The layer must outlive the render that
-- draws the command (the director's next one).
local H = require("frames")
local scene = cc.Scene:create()
local scroll, layer
local armed = false
local visits = 0

H.run(scene, {
  [1] = function()
    scroll = ccui.ScrollView:create()
    layer = cc.LayerColor:create({r = 200, g = 40, b = 40, a = 255}, 16, 16)
    scene:addChild(scroll)
    scene:addChild(layer)
    scroll:getInnerContainer():registerScriptHandler(function(event)
      if event == "cleanup" and not tolua.isnull(layer) then
        layer:visit()
        visits = visits + 1
      end
    end)
    local draw = cc.GLNode:create()
    draw:registerScriptDrawHandler(function()
      if armed and scroll ~= nil then
        -- Left uncleaned: its clean-up comes with its deletion.
        scroll:removeFromParent(false)
        layer:removeFromParent()
        scroll = nil
      end
    end)
    scene:addChild(draw)
  end,
  -- A frame later, when only their parents hold them.
  [2] = function() armed = true end,
  [4] = function() H.say("visits", visits, "layer gone", tolua.isnull(layer)) end,
  last = 4,
})
