-- Real clicks on the player's window, each a mouse press and the touch of the
-- left button: the scene hears both at the same GL point, at the middle and
-- near the corners of the window, under the 3D projection (which sees 0.998
-- of the window at depth 0). The view is 800 x 600 points, one a pixel.
local H = require("frames")
H.director:getOpenGLView():setDesignResolutionSize(800, 600, 2)
local scene = cc.Scene:create()
local downs, begins = {}, {}
local dispatcher = H.director:getEventDispatcher()
local mouse = cc.EventListenerMouse:create()
mouse:registerScriptHandler(function(e) downs[#downs + 1] = {e:getCursorX(), e:getCursorY()} end, 48)
dispatcher:addEventListenerWithSceneGraphPriority(mouse, scene)
local touches = cc.EventListenerTouchOneByOne:create()
touches:registerScriptHandler(function(t)
  local at = t:getLocation()
  begins[#begins + 1] = {at.x, at.y}
  return true
end, 40)
dispatcher:addEventListenerWithSceneGraphPriority(touches, scene)

-- Window points from the top left.
local clicks = {{400, 300}, {2, 2}, {797, 597}, {2, 597}}
local index = 1
local function click(point)
  local pid = io.open("/proc/self/stat"):read("n")
  os.execute(string.format("xdotool search --all --pid %d --name '^AppTitle$' mousemove --window %%1 %d %d click 1",
                           pid, point[1], point[2]))
end

H.run(scene, function(frame)
  if frame == 2 then click(clicks[1]) end
  if #begins == index and #downs == index then
    local point, down, begin = clicks[index], downs[index], begins[index]
    local agree = down[1] == begin[1] and down[2] == begin[2]
    local near = math.abs(down[1] - point[1]) < 1.5 and math.abs(down[2] - (600 - point[2])) < 1.5
    H.say("click", index, "agree", agree, "near", near)
    index = index + 1
    if index > #clicks then return true end
    click(clicks[index])
  end
  return frame == 900
end)
