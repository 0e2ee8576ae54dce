-- An N x N map of 32-pixel tiles from an 8 x 8 tile set, cell (x, y) holding
-- tile (x * 7 + y * 13) % 64 (the tile map benchmark's map), put once into one
-- sprite batch and drawn every frame moved 3 pixels right and 2 up (wrapping),
-- as the benchmark scrolls its map. Prints the milliseconds per frame and the
-- draw calls of the last frame. Arguments: N, measured frames.
-- The loop is the stock one without its per-frame sleep, as in the benchmark.
function love.run()
    local args = love.arg.parseGameArguments(arg)
    local n = tonumber(args[1]) or 256
    local frames = tonumber(args[2]) or 300
    local warmup = 20
    local width, height = 960, 640
    local data = love.image.newImageData(256, 256)
    data:mapPixel(function(x, y)
        local k = math.floor(y / 32) * 8 + math.floor(x / 32)
        local shade = (x % 32 == 0 or y % 32 == 0) and 2 or 1
        return (k * 37 % 256) / shade / 255, (k * 91 % 256) / shade / 255, (k * 53 % 256) / shade / 255, 1
    end)
    local image = love.graphics.newImage(data)
    local quads = {}
    for k = 0, 63 do
        quads[k] = love.graphics.newQuad((k % 8) * 32, math.floor(k / 8) * 32, 32, 32, 256, 256)
    end
    local batch = love.graphics.newSpriteBatch(image, n * n, "static")
    for y = 0, n - 1 do
        for x = 0, n - 1 do
            batch:add(quads[(x * 7 + y * 13) % 64], x * 32, y * 32)
        end
    end
    local mapPixels = n * 32

    local start
    local calls = 0
    for frame = 1, warmup + frames do
        if frame == warmup + 1 then
            start = love.timer.getTime()
        end
        love.event.pump()
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        -- The benchmark's map rises from its bottom row: the same view.
        local ox = (frame * 3) % (mapPixels - width)
        local oy = (frame * 2) % (mapPixels - height)
        love.graphics.draw(batch, -ox, -(mapPixels - height - oy))
        calls = love.graphics.getStats().drawcalls
        love.graphics.present()
    end
    local elapsed = love.timer.getTime() - start
    io.write(string.format("peer n=%d ms_per_frame=%.4f drawcalls=%d\n", n, elapsed * 1000 / frames, calls))
    io.flush()
    return function() return 0 end
end
