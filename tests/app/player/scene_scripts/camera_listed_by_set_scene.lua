-- Cameras listed by setScene that are no children. One that nobody holds is
-- freed with the autorelease pool at the end of its frame while the running
-- scene still lists it; the next frames render the scene's cameras. Another,
-- kept, outlives the scene it was listed in, is given a depth and joins the
-- running scene, which renders it until it leaves.
local H = require("frames")
local scene = cc.Scene:create()
local size = H.director:getWinSize()
local function camera()
  return cc.Camera:createOrthographic(size.width, size.height, -1024, 1024)
end
local kept
H.run(scene, {
  [1] = function()
    camera():setScene(scene)
    kept = camera()
    kept:retain()
    kept:setScene(cc.Scene:create())
  end,
  [3] = function()
    kept:setDepth(3)
    kept:setScene(scene)
    H.say("kept depth", kept:getDepth())
  end,
  [5] = function()
    kept:setScene(nil)
    kept:release()
    kept = nil
    H.say("children", H.names(scene))
  end,
  last = 6,
})
