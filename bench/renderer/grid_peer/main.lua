-- N images of a 32 x 32 picture drawn every frame into a canvas of the
-- window's size, and the canvas drawn through a mesh of a grid over the
-- window whose vertices move every frame by the grid benchmark's formula:
--   "waves":   a 32 x 24 grid, each vertex lifted by
--              sin(pi * t * 5 * 2 + (x + y) * 0.01) * 40 (5 waves, amplitude 40),
--              shown with a perspective around the window's centre;
--   "shuffle": a 16 x 12 grid of separate tiles, each sliding towards the
--              place of another tile (a fixed shuffle) by t.
-- t is the time through a 100 s effect at 60 frames a second. Prints the
-- milliseconds per frame and the draw calls of the last frame.
-- Arguments: N, measured frames, effect.
-- The loop is the stock one without its per-frame sleep, as in the benchmark.
function love.run()
    local args = love.arg.parseGameArguments(arg)
    local n = tonumber(args[1]) or 1000
    local frames = tonumber(args[2]) or 200
    local effect = args[3] or "waves"
    local warmup = 20
    local width, height, duration, step = 960, 640, 100, 1 / 60
    local data = love.image.newImageData(32, 32)
    data:mapPixel(function(x, y)
        if x == 0 or y == 0 then return 1, 1, 1, 1 end
        return 0xC0 / 255, 0x40 / 255, 0x80 / 255, 1
    end)
    local image = love.graphics.newImage(data)
    local canvas = love.graphics.newCanvas(width, height)
    local xs, ys = {}, {}
    for i = 0, n - 1 do
        xs[i + 1] = (i % 40) * 24
        ys[i + 1] = math.floor(i / 40) * 25
    end

    local columns, rows = 32, 24
    if effect == "shuffle" then columns, rows = 16, 12 end
    local sx, sy = width / columns, height / rows
    local vertices, map = {}, {}
    local mesh, move
    if effect == "waves" then
        -- Shared vertices, (columns + 1) x (rows + 1), two triangles a cell.
        local rest = {}
        for i = 0, columns do
            for j = 0, rows do
                local x, y = i * sx, j * sy
                rest[#rest + 1] = {x, y}
                vertices[#vertices + 1] = {x, y, x / width, y / height, 1, 1, 1, 1}
            end
        end
        for i = 0, columns - 1 do
            for j = 0, rows - 1 do
                local a = i * (rows + 1) + j + 1
                local b, c, d = a + rows + 1, a + 1, a + rows + 2
                for _, k in ipairs({a, b, c, b, d, c}) do map[#map + 1] = k end
            end
        end
        local eye = height / 1.1566
        move = function(t)
            for k = 1, #rest do
                local x, y = rest[k][1], rest[k][2]
                local z = math.sin(math.pi * t * 5 * 2 + (x + y) * 0.01) * 40
                local scale = eye / (eye - z)
                local v = vertices[k]
                v[1] = width / 2 + (x - width / 2) * scale
                v[2] = height / 2 + (y - height / 2) * scale
            end
        end
    else
        -- Four vertices a tile; each tile slides by its shuffled offset.
        local order = {}
        for k = 1, columns * rows do order[k] = k - 1 end
        love.math.setRandomSeed(25)
        for k = #order, 2, -1 do
            local r = love.math.random(1, k)
            order[k], order[r] = order[r], order[k]
        end
        local tiles = {}
        for i = 0, columns - 1 do
            for j = 0, rows - 1 do
                local target = order[i * rows + j + 1]
                local dx, dy = math.floor(target / rows) - i, target % rows - j
                local x0, y0 = i * sx, j * sy
                tiles[#tiles + 1] = {x0, y0, dx, dy, #vertices + 1}
                for _, corner in ipairs({{0, 0}, {1, 0}, {0, 1}, {1, 1}}) do
                    local x, y = x0 + corner[1] * sx, y0 + corner[2] * sy
                    vertices[#vertices + 1] = {x, y, x / width, y / height, 1, 1, 1, 1}
                end
                local a = #vertices - 3
                for _, k in ipairs({a, a + 1, a + 2, a + 1, a + 3, a + 2}) do map[#map + 1] = k end
            end
        end
        move = function(t)
            for k = 1, #tiles do
                local tile = tiles[k]
                local ox = math.floor(sx * tile[3] * t)
                local oy = math.floor(sy * tile[4] * t)
                local first = tile[5]
                local v = vertices[first]
                v[1], v[2] = tile[1] + ox, tile[2] + oy
                v = vertices[first + 1]
                v[1], v[2] = tile[1] + sx + ox, tile[2] + oy
                v = vertices[first + 2]
                v[1], v[2] = tile[1] + ox, tile[2] + sy + oy
                v = vertices[first + 3]
                v[1], v[2] = tile[1] + sx + ox, tile[2] + sy + oy
            end
        end
    end
    mesh = love.graphics.newMesh(vertices, "triangles", "stream")
    mesh:setVertexMap(map)
    mesh:setTexture(canvas)

    local start
    local calls = 0
    for frame = 1, warmup + frames do
        if frame == warmup + 1 then
            start = love.timer.getTime()
        end
        love.event.pump()
        love.graphics.origin()
        love.graphics.setCanvas(canvas)
        love.graphics.clear(0, 0, 0, 0)
        for i = 1, n do
            love.graphics.draw(image, xs[i], ys[i])
        end
        love.graphics.setCanvas()
        love.graphics.clear(0, 0, 0, 1)
        move(frame * step / duration)
        mesh:setVertices(vertices)
        love.graphics.draw(mesh)
        calls = love.graphics.getStats().drawcalls
        love.graphics.present()
    end
    local elapsed = love.timer.getTime() - start
    io.write(string.format("peer n=%d ms_per_frame=%.4f drawcalls=%d\n", n, elapsed * 1000 / frames, calls))
    io.flush()
    return function() return 0 end
end
