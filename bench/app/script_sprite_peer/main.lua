-- The peer's side of script_sprite_bench, written against its own API: N
-- images of one 4x4 white picture, each moved from the script every frame
-- ("move": the x position only; "spin": also the rotation and the tint),
-- in love.update, and drawn one by one in love.draw. Arguments: N, the
-- shape, the warm-up and the measured frames. Prints "bench start" after the
-- warm-up frames and "bench end" after the measured ones, then quits; the
-- benchmark times the lines. The loop is the stock one without its
-- per-frame sleep (the player's does not wait either: its interval is
-- 1/1000 s and a frame is longer).
local n, spin, warmup, frames
local image
local xs, ys, angles = {}, {}, {}
local tints = {}
local frame = 0
local off = 1

function love.load(args)
    n = tonumber(args[1]) or 1000
    spin = args[2] == "spin"
    warmup = tonumber(args[3]) or 30
    frames = tonumber(args[4]) or 200
    local data = love.image.newImageData(4, 4)
    data:mapPixel(function() return 1, 1, 1, 1 end)
    image = love.graphics.newImage(data)
    for i = 0, n - 1 do
        xs[i + 1] = (i * 37) % 956
        ys[i + 1] = (i * 53) % 636
        angles[i + 1] = 0
    end
    for k = 0, 7 do
        tints[k + 1] = { (128 + 16 * k) / 255, (255 - 16 * k) / 255, (64 + 24 * k) / 255 }
    end
end

function love.update()
    frame = frame + 1
    off = -off
    for i = 1, n do
        xs[i] = xs[i] + off
    end
    if spin then
        for i = 1, n do
            angles[i] = angles[i] + 0.017453292519943295
        end
    end
end

function love.draw()
    local draw = love.graphics.draw
    if spin then
        local setColor = love.graphics.setColor
        for i = 1, n do
            local tint = tints[(i + frame) % 8 + 1]
            setColor(tint[1], tint[2], tint[3])
            draw(image, xs[i], ys[i], angles[i])
        end
        setColor(1, 1, 1)
    else
        for i = 1, n do
            draw(image, xs[i], ys[i])
        end
    end
    if frame == warmup then
        io.write("bench start\n")
        io.flush()
    elseif frame == warmup + frames then
        io.write("bench end\n")
        io.flush()
        love.event.quit()
    end
end

function love.run()
    love.load(love.arg.parseGameArguments(arg))
    love.timer.step()
    return function()
        love.event.pump()
        for name, a, b, c, d, e, f in love.event.poll() do
            if name == "quit" then
                return a or 0
            end
            love.handlers[name](a, b, c, d, e, f)
        end
        love.timer.step()
        love.update(love.timer.getDelta())
        love.graphics.origin()
        love.graphics.clear(love.graphics.getBackgroundColor())
        love.draw()
        love.graphics.present()
    end
end
