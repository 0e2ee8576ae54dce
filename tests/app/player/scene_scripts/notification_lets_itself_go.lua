-- The director's notification node, held by the director alone, lets itself
-- go from its own exit handler (the director gives its reference back) when
-- the director ends and tears everything down; its clean-up still comes.
local H = require("frames")
local note = cc.Node:create()
note:registerScriptHandler(function(event)
  if event == "exit" then
    H.director:setNotificationNode(nil)
    collectgarbage()
    H.say("note let go", tostring(H.director:getNotificationNode()))
  elseif event == "cleanup" then
    H.say("note cleaned")
  end
end)
H.director:setNotificationNode(note)
note = nil
H.run(cc.Scene:create(), {last = 2})
