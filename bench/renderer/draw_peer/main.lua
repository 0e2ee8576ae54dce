-- Draws N filled triangles and N lines per frame at the positions the draw
-- benchmark uses (moving one pixel to the right every frame); prints the
-- milliseconds per frame. Arguments: N, measured frames.
-- The loop is the stock one without its per-frame sleep, as in the benchmark.
function love.run()
    local args = love.arg.parseGameArguments(arg)
    local n = tonumber(args[1]) or 1000
    local frames = tonumber(args[2]) or 200
    local warmup = 20
    local start
    love.graphics.setLineWidth(1)
    love.graphics.setColor(1, 1, 1, 1)
    for frame = 1, warmup + frames do
        if frame == warmup + 1 then
            start = love.timer.getTime()
        end
        love.event.pump()
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        for i = 0, n - 1 do
            local x = (i * 37 + frame) % 950
            local y = (i * 53) % 630
            love.graphics.polygon("fill", x, y, x + 8, y, x, y + 8)
            love.graphics.line(x, y + 9, x + 9, y + 9)
        end
        love.graphics.present()
    end
    local elapsed = love.timer.getTime() - start
    io.write(string.format("peer n=%d ms_per_frame=%.4f\n", n, elapsed * 1000 / frames))
    io.flush()
    return function() return 0 end
end
