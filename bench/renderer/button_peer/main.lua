-- N buttons of 88 x 28 drawn every frame as nine quads of a 24 x 24 picture
-- (8-pixel corners kept, edges and middle stretched) and a centred title
-- ("Button 1" ... "Button N") in the given font at 14, at the button
-- benchmark's places. Prints the milliseconds per frame and the draw calls of
-- the last frame. Arguments: N, measured frames, font file.
-- The loop is the stock one without its per-frame sleep, as in the benchmark.
function love.run()
    local args = love.arg.parseGameArguments(arg)
    local n = tonumber(args[1]) or 1000
    local frames = tonumber(args[2]) or 100
    local fontPath = args[3] or "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    local warmup = 20
    local data = love.image.newImageData(24, 24)
    data:mapPixel(function(x, y)
        local frame = x < 8 or x >= 16 or y < 8 or y >= 16
        local level = frame and 200 or 90
        return level / 255, level / 255, (level + 40) / 255, 1
    end)
    local image = love.graphics.newImage(data)
    local file = io.open(fontPath, "rb")
    local font = love.graphics.newFont(love.filesystem.newFileData(file:read("*a"), "title.ttf"), 14)
    file:close()
    love.graphics.setFont(font)

    -- The nine parts: source quads, and where and how large each goes.
    local width, height, cap = 88, 28, 8
    local parts = {}
    local columns = {{0, cap, 0, cap}, {cap, 8, cap, width - 2 * cap}, {16, cap, width - cap, cap}}
    local rows = {{0, cap, 0, cap}, {cap, 8, cap, height - 2 * cap}, {16, cap, height - cap, cap}}
    for _, row in ipairs(rows) do
        for _, column in ipairs(columns) do
            parts[#parts + 1] = {
                quad = love.graphics.newQuad(column[1], row[1], column[2], row[2], 24, 24),
                x = column[3], y = row[3], sx = column[4] / column[2], sy = row[4] / row[2]}
        end
    end
    local buttons = {}
    for i = 0, n - 1 do
        local title = "Button " .. (i + 1)
        buttons[i + 1] = {x = (i % 10) * 96 + math.floor(i / 200) * 2, y = 2 + (math.floor(i / 10) % 20) * 32,
                          title = title, tx = (width - font:getWidth(title)) / 2,
                          ty = (height - font:getHeight()) / 2}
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
        for i = 1, n do
            local button = buttons[i]
            for k = 1, 9 do
                local part = parts[k]
                love.graphics.draw(image, part.quad, button.x + part.x, button.y + part.y, 0, part.sx, part.sy)
            end
            love.graphics.print(button.title, button.x + button.tx, button.y + button.ty)
        end
        calls = love.graphics.getStats().drawcalls
        love.graphics.present()
    end
    local elapsed = love.timer.getTime() - start
    io.write(string.format("peer n=%d ms_per_frame=%.4f drawcalls=%d\n", n, elapsed * 1000 / frames, calls))
    io.flush()
    return function() return 0 end
end
