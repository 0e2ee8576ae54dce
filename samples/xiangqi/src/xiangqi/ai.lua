-- The computer's search runs on a luaproc worker, so the frame loop never
-- waits for it. A request starts one worker process that searches the
-- position (through its handle) and sends the request's number and the move
-- on a channel; poll takes the answer without blocking, with the level it was
-- searched at. An answer to an older request (the game was restarted
-- meanwhile) is dropped.

local Ai = {}
Ai.__index = Ai

local CHANNEL = "xiangqi.ai"

function Ai.new(luaproc)
    local self = setmetatable({ luaproc = luaproc, serial = 0, pending = nil }, Ai)
    luaproc.newchannel(CHANNEL)
    return self
end

function Ai:request(position, level)
    self.serial = self.serial + 1
    self.pending = self.serial
    self.pendingLevel = level
    local code = string.format("luaproc.send(%q, %d, exeOneMove(%d, %d))", CHANNEL, self.serial,
                               position:getLight(), level)
    local ok, message = self.luaproc.newproc(code)
    if not ok then
        self.pending = nil
        error("cannot start the search: " .. tostring(message))
    end
    return self.serial
end

function Ai:isThinking() return self.pending ~= nil end

-- Forgets the pending request; its answer will be dropped.
function Ai:cancel() self.pending = nil end

-- The move of the pending request and the level it was searched at once it
-- has arrived, else nil.
function Ai:poll()
    while true do
        local serial, move = self.luaproc.receive(CHANNEL, true)
        if type(serial) ~= "number" then return nil end -- nobody is sending yet
        if serial == self.pending then
            self.pending = nil
            return move, self.pendingLevel
        end
    end
end

return Ai
