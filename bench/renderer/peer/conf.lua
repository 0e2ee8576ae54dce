-- The peer of the renderer and sprite benchmarks: the same 960x640 window, no vsync.
function love.conf(t)
    t.window.title = "renderer peer"
    t.window.width = 960
    t.window.height = 640
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
end
