-- Restart, then show the title, from the exit handler of the director's
-- notification node: the title scene, which only the director holds, runs
-- after the restart.
local H = require("frames")
local note = cc.Node:create()
note:registerScriptHandler(function(event)
  if event ~= "exit" then return end
  local title = cc.Scene:create()
  title:addChild(H.named("title child"))
  title:registerScriptHandler(function(titleEvent)
    if titleEvent ~= "enter" then return end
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
  H.director:pushScene(title)
end)
H.director:setNotificationNode(note)
note = nil
H.run(cc.Scene:create(), {[2] = function() H.director:restart() end, last = 100})
