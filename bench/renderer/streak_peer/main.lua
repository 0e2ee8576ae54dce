-- N ribbons behind heads moving on small circles, as the streak benchmark
-- moves them: every frame each ribbon's points age by 1/60 (a point lives 60
-- frames), the faded ones drop, the head is appended with its two strip
-- vertices (stroke 8, across the last segment), and the ribbon's mesh (a
-- triangle strip, textured along its length, alpha from the points' ages) is
-- rewritten and drawn. Prints the milliseconds per frame and the draw calls of
-- the last frame. Arguments: N, measured frames.
-- The loop is the stock one without its per-frame sleep, as in the benchmark.
function love.run()
    local args = love.arg.parseGameArguments(arg)
    local n = tonumber(args[1]) or 1000
    local frames = tonumber(args[2]) or 150
    local warmup = 70
    local maxPoints, stroke, radius, step = 62, 8, 25, 1 / 60
    local data = love.image.newImageData(4, 4)
    data:mapPixel(function() return 1, 1, 1, 1 end)
    local image = love.graphics.newImage(data)
    local r, g, b = 1, 200 / 255, 100 / 255

    local ribbons = {}
    for i = 0, n - 1 do
        local mesh = love.graphics.newMesh(maxPoints * 2, "strip", "stream")
        mesh:setTexture(image)
        local vertices = {}
        for v = 1, maxPoints * 2 do vertices[v] = {0, 0, 0, 0, r, g, b, 0} end
        ribbons[i + 1] = {mesh = mesh, vertices = vertices, xs = {}, ys = {}, ages = {}, count = 0,
                          cx = 30 + (i * 37) % 900, cy = 640 - (30 + (i * 53) % 580), phase = i}
    end

    local function advance(ribbon, frame)
        local xs, ys, ages, vertices = ribbon.xs, ribbon.ys, ribbon.ages, ribbon.vertices
        -- Age; drop the faded points, keeping their vertices with them.
        local kept = 0
        for p = 1, ribbon.count do
            local age = ages[p] - step
            if age > 0 then
                kept = kept + 1
                xs[kept], ys[kept], ages[kept] = xs[p], ys[p], age
                if kept ~= p then
                    vertices[kept * 2 - 1], vertices[p * 2 - 1] = vertices[p * 2 - 1], vertices[kept * 2 - 1]
                    vertices[kept * 2], vertices[p * 2] = vertices[p * 2], vertices[kept * 2]
                end
            end
        end
        -- Append the head with its two vertices across the last segment.
        local angle = frame * 0.1 + ribbon.phase
        local x = ribbon.cx + radius * math.cos(angle)
        local y = ribbon.cy - radius * math.sin(angle)
        if kept < maxPoints then
            kept = kept + 1
            xs[kept], ys[kept], ages[kept] = x, y, 1
            local nx, ny = 0, 0
            if kept > 1 then
                local dx, dy = x - xs[kept - 1], y - ys[kept - 1]
                local length = math.sqrt(dx * dx + dy * dy)
                if length > 0 then nx, ny = -dy / length * stroke / 2, dx / length * stroke / 2 end
            end
            local a, b2 = vertices[kept * 2 - 1], vertices[kept * 2]
            a[1], a[2], b2[1], b2[2] = x - nx, y - ny, x + nx, y + ny
        end
        ribbon.count = kept
        -- Texture along the length, alpha from the age.
        local t = 1 / kept
        for p = 1, kept do
            local a, b2 = vertices[p * 2 - 1], vertices[p * 2]
            local v = t * (p - 1)
            a[3], a[4], a[8] = 0, v, ages[p]
            b2[3], b2[4], b2[8] = 1, v, ages[p]
        end
        ribbon.mesh:setVertices(vertices)
        ribbon.mesh:setDrawRange(1, kept * 2)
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
            local ribbon = ribbons[i]
            advance(ribbon, frame)
            if ribbon.count > 1 then love.graphics.draw(ribbon.mesh) end
        end
        calls = love.graphics.getStats().drawcalls
        love.graphics.present()
    end
    local elapsed = love.timer.getTime() - start
    io.write(string.format("peer n=%d ms_per_frame=%.4f drawcalls=%d\n", n, elapsed * 1000 / frames, calls))
    io.flush()
    return function() return 0 end
end
