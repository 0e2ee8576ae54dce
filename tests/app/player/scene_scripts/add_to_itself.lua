-- A node added as its own child, and as the child of its own child: both
-- refused, the tree unchanged.
local H = require("frames")
local scene = cc.Scene:create()
local a, b = H.named("a"), H.named("b")
a:addChild(b)
scene:addChild(a)
H.run(scene, {
  [2] = function()
    a:addChild(a)
    b:addChild(a)
    H.say("a", H.names(a), "b", H.names(b), "a parent", a:getParent() == scene)
  end,
  last = 3,
})
