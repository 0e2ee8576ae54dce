-- The script-facing behaviour of Xiangqi, EloRate and luaproc, as the game's
-- scripts see it. Exits with an error (and the runner with status 1) at the
-- first difference; prints "ok" at the end.

local function sq(row, column) return 16 * row + column end
local function mv(fromRow, fromColumn, toRow, toColumn)
    return sq(fromRow, fromColumn) + 256 * sq(toRow, toColumn)
end
local function check(label, ...)
    local got = table.pack(...)
    return function(...)
        local want = table.pack(...)
        assert(got.n == want.n, label .. ": " .. got.n .. " results, expected " .. want.n)
        for i = 1, want.n do
            assert(got[i] == want[i] and math.type(got[i]) == math.type(want[i]),
                   label .. ": result " .. i .. " is " .. tostring(got[i]) .. ", expected " .. tostring(want[i]))
        end
    end
end

-- Xiangqi
local ok, message = pcall(Xiangqi.new, 1)
assert(not ok and message:find("Illegal param num for Xiangqi.new, required 0, provided 1", 1, true), message)
local p = Xiangqi.new()
local count = 0
for _ in pairs(p:getPieces()) do count = count + 1 end
check("pieces", count, p:getPieces()[199], p:getPieces()[55])(32, 8, 16)
check("empty square", p:makeMove(mv(7, 7, 6, 7)))(false)
check("opponent's piece", p:makeMove(mv(3, 4, 5, 5)))(false)
check("cannon takes knight", p:makeMove(mv(10, 4, 3, 4)))(true, 2)

local q = Xiangqi.new()
local cycle = {mv(12, 4, 10, 5), mv(3, 4, 5, 5), mv(10, 5, 12, 4), mv(5, 5, 3, 4)}
for ply = 1, 11 do check("ply " .. ply, q:makeMove(cycle[(ply - 1) % 4 + 1]))(true, 1) end
check("fourth occurrence", q:makeMove(cycle[4]))(true, 10)

-- EloRate
check("updateResult", EloRate.updateResult(1500, 1500, 1))(1515, 1485)
check("levels", EloRate.getLevelRank(1174), EloRate.getLevelRank(1350), EloRate.getLevelRank(2750))(1, 2, 10)

-- luaproc
check("workers", luaproc.getnumworkers())(1.0)
check("newproc(42)", luaproc.newproc(42))(nil, "cannot use 'number' to create a new process")
luaproc.newchannel("c")
check("async", luaproc.receive("c", true))(nil, "no senders waiting on channel 'c'")
luaproc.newproc("luaproc.send('c', {})")
check("table", luaproc.receive("c"))(nil, "failed to receive value of unsupported type 'table'")

-- A worker search while the main state goes on; its move is one the position allows.
local start = Xiangqi.new()
luaproc.newchannel("move")
luaproc.newproc("luaproc.send('move', exeOneMove(" .. start:getLight() .. ", 4))")
local reply
repeat reply = luaproc.receive("move", true) until reply ~= nil
assert(math.type(reply) == "integer" and start:isLegalMove(reply), "worker move " .. tostring(reply))

print("ok")
