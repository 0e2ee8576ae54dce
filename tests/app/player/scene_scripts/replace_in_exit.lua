-- A node of the departing scene replaces the scene again from its "exit"
-- handler, while the first replacement is being set.
local H = require("frames")
local first = cc.Scene:create()
local guard = H.named("guard")
first:addChild(guard)
-- Kept by the script until the exit handler uses it.
local third = cc.Scene:create()
third:retain()
third:addChild(H.named("third child"))
local exits = 0
guard:registerScriptHandler(function(event)
  if event == "exit" then
    exits = exits + 1
    H.director:replaceScene(third)
  end
end)
H.run(first, {
  [2] = function() H.director:replaceScene(cc.Scene:create()) end,
  [4] = function()
    H.say("exits", exits, "running third", H.director:getRunningScene() == third, "children", H.names(third))
    third:release()
  end,
  last = 4,
})
