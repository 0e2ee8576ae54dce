-- Restart, then show the title: the game's "director_reset" listener runs a
-- title scene that only the director holds; it runs after the restart.
local H = require("frames")
local dispatcher = H.director:getEventDispatcher()
local listener = cc.EventListenerCustom:create("director_reset", function()
  local title = cc.Scene:create()
  title:addChild(H.named("title child"))
  title:registerScriptHandler(function(event)
    if event ~= "enter" then return end
    H.say("title entered", H.names(title))
    -- The restart dropped every schedule: the title keeps its own.
    local frames = 0
    H.director:getScheduler():scheduleScriptFunc(function()
      frames = frames + 1
      if frames == 2 then
        H.say("running title", H.director:getRunningScene() == title)
        H.say("done")
        H.director:endToLua()
      end
    end, 0, false)
  end)
  H.director:runWithScene(title)
end)
dispatcher:addEventListenerWithFixedPriority(listener, 1)
H.run(cc.Scene:create(), {[2] = function() H.director:restart() end, last = 100})
