-- The game's sound effects through the audio engine: one short tone for a
-- move, a capture and a check (res/*.wav, written by tools/make_sounds.py).
-- Off stops whatever plays and plays nothing until turned on again. There is
-- no music. The engine starts a sound on its workers, so whether it really
-- plays is read back frame by frame (poll) and logged. A short tone can start
-- and end between two frames on a busy machine; the engine's finish callback
-- tells that case apart from a sound that never played.

local Sound = {}
Sound.__index = Sound

local FILES = { move = "move.wav", capture = "capture.wav", check = "check.wav" }
local PLAYING, FAILED = 1, -1

-- The makeMove status codes that have a sound of their own; others sound as a move.
local KIND_OF_STATUS = { [2] = "capture", [3] = "check" }
local NO_MOVE_LEFT = 4

function Sound.new(engine, log)
    return setmetatable({ engine = engine, log = log, enabled = true, pending = {} }, Sound)
end

-- A move that leaves the other side without a move sounds as a check when it
-- mates (`mated`), as a move when it stalemates.
function Sound.kindOf(status, mated)
    if status == NO_MOVE_LEFT then return mated and "check" or "move" end
    return KIND_OF_STATUS[status] or "move"
end

function Sound:setEnabled(enabled)
    self.enabled = enabled
    if not enabled then
        self.engine:stopAll()
        self.pending = {}
    end
    self.log("sound %s", enabled and "on" or "off")
end

-- Plays the sound of `kind`; `tag` names it in the log (the move it sounds for).
function Sound:play(kind, tag)
    if not self.enabled then
        -- What the engine still plays: turning the sound off stopped everything.
        self.log("sound %s %s muted playing %d", kind, tag, self.engine:getPlayingAudioCount())
        return nil
    end
    local id = self.engine:play2d(FILES[kind], false, 1.0)
    if id < 0 then
        self.log("sound %s %s failed", kind, tag)
        return nil
    end
    local sound = { id = id, kind = kind, tag = tag }
    self.pending[#self.pending + 1] = sound
    if self.engine.setFinishCallback then
        self.engine:setFinishCallback(id, function() sound.finished = true end)
    end
    return id
end

-- Logs each started sound once the engine reports it playing (or failed).
function Sound:poll()
    local waiting = {}
    for _, sound in ipairs(self.pending) do
        local state = self.engine:getState(sound.id)
        if state == PLAYING or sound.finished then
            self.log("sound %s %s playing", sound.kind, sound.tag)
        elseif state == FAILED then
            self.log("sound %s %s ended before playing", sound.kind, sound.tag)
        else
            waiting[#waiting + 1] = sound
        end
    end
    self.pending = waiting
end

return Sound
