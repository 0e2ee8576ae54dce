-- The View menu over a game whose design size is DESIGN ({width, height}, set
-- by the test before this script): the pointer rests on the menu bar's strip,
-- a click on "View" opens the menu, and once the window shows it (its
-- background where the game is green) the window is captured to SHOT.
local H = require("frames")
H.director:getOpenGLView():setDesignResolutionSize(DESIGN[1], DESIGN[2], 2)  -- shown whole
local scene = cc.Scene:create()
scene:addChild(cc.LayerColor:create({r = 40, g = 90, b = 40, a = 255}))

local search = "xdotool search --all --pid " .. io.open("/proc/self/stat"):read("n") .. " --name '^AppTitle$'"

local function xdotool(actions) os.execute(search .. " " .. actions) end

-- The red channel of a pixel of the last capture, in the window's pixels from the top left.
local function capturedRed(x, y)
  os.execute("import -window \"$(" .. search .. " | head -n 1)\" '" .. SHOT .. "'")
  local probe = io.popen("convert '" .. SHOT .. "' -format '%[fx:int(255*p{" .. x .. "," .. y .. "}.r)]' info:")
  local red = tonumber(probe:read("a"))
  probe:close()
  return red
end

H.run(scene, function(frame)
  if frame == 3 then
    xdotool("mousemove --window %1 24 10")
  elseif frame == 30 then
    xdotool("click 1")
  elseif frame > 30 and frame % 5 == 0 and (capturedRed(10, 40) or 0) > 200 then
    H.say("menu captured")
    return true
  end
  return frame == 900
end)
