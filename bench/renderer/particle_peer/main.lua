-- One particle system of N particles of a 4x4 picture, size 4, alpha blend:
-- particles live 2 s, N / 2 are emitted per second, each starts at the centre
-- with a speed of 100 +- 50 in any direction and falls under gravity. Every
-- frame steps it by 1/60 s and draws it. Two seconds are simulated before the
-- clock starts, so about N particles are alive throughout. Prints the
-- milliseconds per frame and the live particles. Arguments: N, measured frames.
-- The loop is the stock one without its per-frame sleep, as in the benchmark.
function love.run()
    local args = love.arg.parseGameArguments(arg)
    local n = tonumber(args[1]) or 1000
    local frames = tonumber(args[2]) or 200
    local warmup = 20
    local data = love.image.newImageData(4, 4)
    data:mapPixel(function() return 1, 1, 1, 1 end)
    local image = love.graphics.newImage(data)
    local system = love.graphics.newParticleSystem(image, n)
    system:setEmissionRate(n / 2)
    system:setParticleLifetime(2, 2)
    system:setSpeed(50, 150)
    system:setDirection(0)
    system:setSpread(2 * math.pi)
    system:setLinearAcceleration(0, 30, 0, 30)
    system:setColors(1, 1, 1, 1)
    system:start()
    for _ = 1, 120 do system:update(1 / 60) end
    local start
    for frame = 1, warmup + frames do
        if frame == warmup + 1 then
            start = love.timer.getTime()
        end
        love.event.pump()
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        system:update(1 / 60)
        love.graphics.draw(system, 480, 320)
        love.graphics.present()
    end
    local elapsed = love.timer.getTime() - start
    io.write(string.format("peer n=%d ms_per_frame=%.4f live=%d\n", n, elapsed * 1000 / frames, system:getCount()))
    io.flush()
    return function() return 0 end
end
