-- Refresh (Ctrl+R) relaunches the player with the same project. The first
-- instance notes that it ran and presses Ctrl+R in its window; the instance
-- that starts then finds the note, writes its frame size and command line
-- next to it and ends. Notes go to the folder in STAGE2D_TEST_MARKS.
local H = require("frames")
local marks = os.getenv("STAGE2D_TEST_MARKS")

local function write(name, text)
  local file = assert(io.open(marks .. "/" .. name, "w"))
  file:write(text)
  file:close()
end

local first = io.open(marks .. "/first")
if first then
  first:close()
  local size = H.director:getOpenGLView():getFrameSize()
  local line = io.open("/proc/self/cmdline"):read("a"):gsub("%z", " ")
  write("relaunched", string.format("%dx%d\n%s", size.width, size.height, line))
  H.run(cc.Scene:create(), function(frame) return frame == 2 end)
  return
end

write("first", "ran")
local function xdotool(actions)
  local pid = io.open("/proc/self/stat"):read("n")
  os.execute("xdotool search --all --pid " .. pid .. " --name '^AppTitle$' " .. actions)
end
H.run(cc.Scene:create(), function(frame)
  if frame == 3 then xdotool("windowfocus --sync %1 key ctrl+r") end
  return frame == 900
end)
