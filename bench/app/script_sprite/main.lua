-- The player's side of script_sprite_bench: N sprites of one 4x4 picture,
-- each moved by a script function scheduled every frame, the animation
-- interval at 1/1000 s (no frame waits). Read from the environment:
-- STAGE2D_BENCH_SPRITES (N), STAGE2D_BENCH_SHAPE ("move": the x position
-- only; "spin": also the rotation and the tint), STAGE2D_BENCH_WARMUP and
-- STAGE2D_BENCH_FRAMES. Prints "bench start" after the warm-up frames and
-- "bench end" after the measured ones, then ends; the benchmark times the
-- lines.
local n = tonumber(os.getenv("STAGE2D_BENCH_SPRITES")) or 1000
local spin = os.getenv("STAGE2D_BENCH_SHAPE") == "spin"
local warmup = tonumber(os.getenv("STAGE2D_BENCH_WARMUP")) or 30
local frames = tonumber(os.getenv("STAGE2D_BENCH_FRAMES")) or 200

local director = cc.Director:getInstance()
director:setAnimationInterval(1 / 1000)
local scene = cc.Scene:create()
local sprites = {}
for i = 0, n - 1 do
    local sprite = cc.Sprite:create("white.png")
    -- The peer's positions (top-left origin there, bottom-left here).
    sprite:setAnchorPoint({ x = 0, y = 0 })
    sprite:setPosition((i * 37) % 956, 636 - (i * 53) % 636)
    scene:addChild(sprite)
    sprites[i + 1] = sprite
end
-- The tints the spinning sprites go through, made once.
local tints = {}
for k = 0, 7 do
    tints[k + 1] = { r = 128 + 16 * k, g = 255 - 16 * k, b = 64 + 24 * k }
end

local frame = 0
local off = 1
local function step()
    frame = frame + 1
    -- Back and forth by a pixel: every sprite moves every frame and stays on screen.
    off = -off
    if spin then
        for i = 1, n do
            local s = sprites[i]
            s:setPositionX(s:getPositionX() + off)
            s:setRotation(s:getRotation() + 1)
            s:setColor(tints[(i + frame) % 8 + 1])
        end
    else
        for i = 1, n do
            local s = sprites[i]
            s:setPositionX(s:getPositionX() + off)
        end
    end
    if frame == warmup then
        io.stdout:write("bench start\n")
        io.stdout:flush()
    elseif frame == warmup + frames then
        io.stdout:write("bench end\n")
        io.stdout:flush()
        director:endToLua()
    end
end
director:getScheduler():scheduleScriptFunc(step, 0, false)
director:runWithScene(scene)
