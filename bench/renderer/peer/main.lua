-- Draws N quads of one 4x4 image per frame at the positions the renderer and
-- sprite benchmarks use (auto-batched draws), then prints the milliseconds per
-- frame and the draw calls of the last frame. Arguments: N, measured frames,
-- and "move" to move each image one pixel to the right every frame (wrapping
-- at the window's edge), as the sprite benchmark moves its sprites.
-- The loop is the stock one without its per-frame sleep, as in the benchmarks.
function love.run()
    local args = love.arg.parseGameArguments(arg)
    local n = tonumber(args[1]) or 1000
    local frames = tonumber(args[2]) or 200
    local moving = args[3] == "move"
    local warmup = 20
    local data = love.image.newImageData(4, 4)
    data:mapPixel(function() return 1, 1, 1, 1 end)
    local image = love.graphics.newImage(data)
    local xs, ys = {}, {}
    for i = 0, n - 1 do
        xs[i + 1] = (i * 37) % 956
        ys[i + 1] = (i * 53) % 636
    end
    local start
    local calls = 0
    for frame = 1, warmup + frames do
        if frame == warmup + 1 then
            start = love.timer.getTime()
        end
        love.event.pump()
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        if moving then
            for i = 1, n do
                love.graphics.draw(image, (xs[i] + frame) % 956, ys[i])
            end
        else
            for i = 1, n do
                love.graphics.draw(image, xs[i], ys[i])
            end
        end
        calls = love.graphics.getStats().drawcalls
        love.graphics.present()
    end
    local elapsed = love.timer.getTime() - start
    io.write(string.format("peer n=%d ms_per_frame=%.4f drawcalls=%d\n", n, elapsed * 1000 / frames, calls))
    io.flush()
    return function() return 0 end
end
