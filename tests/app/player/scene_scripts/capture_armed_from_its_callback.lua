-- A capture read while an earlier one is still being saved fails at once,
-- from inside its render command, and its handler arms the next capture from
-- there. The director stays paused until the last read, so the first save's
-- completion (run by the scheduler) cannot come before the later reads.
local H = require("frames")
local scene = cc.Scene:create()
local dispatcher = H.director:getEventDispatcher()
local draws = 0
local saved = false
-- The second frame's end arms a capture whose handler arms a third.
local function armFromHandlers()
  draws = draws + 1
  if draws ~= 2 then return end
  cc.utils:captureScreen(function(ok, name)
    H.say("second", ok, name)
    cc.utils:captureScreen(function(again, last)
      H.say("third", again, last)
      H.director:resume()
    end, "third.png")
  end, "second.png")
end
H.run(scene, function(frame)
  if frame == 1 then
    H.director:pause()
    cc.utils:captureScreen(function(ok, path)
      H.say("first", ok, path:match("[^/]*$"))
      saved = true
    end, "first.png")
    local listener = cc.EventListenerCustom:create("director_after_draw", armFromHandlers)
    dispatcher:addEventListenerWithFixedPriority(listener, 1)
  end
  return saved
end)
