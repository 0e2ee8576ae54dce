-- Draws N images of one 4x4 picture into a 1024x1024 canvas every frame (at
-- the positions the draw benchmark uses, moving one pixel every frame), then
-- shows the canvas; prints the milliseconds per frame. Arguments: N, measured
-- frames. The loop is the stock one without its per-frame sleep.
function love.run()
    local args = love.arg.parseGameArguments(arg)
    local n = tonumber(args[1]) or 1000
    local frames = tonumber(args[2]) or 200
    local warmup = 20
    local data = love.image.newImageData(4, 4)
    data:mapPixel(function() return 1, 1, 1, 1 end)
    local image = love.graphics.newImage(data)
    local canvas = love.graphics.newCanvas(1024, 1024)
    local start
    for frame = 1, warmup + frames do
        if frame == warmup + 1 then
            start = love.timer.getTime()
        end
        love.event.pump()
        love.graphics.origin()
        love.graphics.setCanvas(canvas)
        love.graphics.clear(0, 0, 0, 1)
        for i = 0, n - 1 do
            love.graphics.draw(image, (i * 37 + frame) % 1020, (i * 53) % 1020)
        end
        love.graphics.setCanvas()
        love.graphics.clear(0, 0, 0, 1)
        love.graphics.draw(canvas, 0, 0)
        love.graphics.present()
    end
    local elapsed = love.timer.getTime() - start
    io.write(string.format("peer n=%d ms_per_frame=%.4f\n", n, elapsed * 1000 / frames))
    io.flush()
    return function() return 0 end
end
