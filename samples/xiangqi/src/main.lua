-- The sample project's entry: a game of Xiangqi against the computer.
-- Any error here stops the start-up, so the player reports it and exits.

-- The engine calls this with the error of any script callback (touch, menu,
-- frame): without it such an error would pass without a word. It logs the
-- message and where it came from; the game goes on.
function __G__TRACKBACK__(message)
    local text = "[xiangqi] error: " .. tostring(message) .. "\n" .. debug.traceback("", 2)
    ;(release_print or print)(text)
    return message
end

-- First the script update: an update installed earlier goes in front of the
-- search paths before any other module of the game loads.
local Update = require("xiangqi.update")
local update = Update.start(function(format, ...)
    ;(release_print or print)("[xiangqi] " .. string.format(format, ...))
end)

local App = require("xiangqi.app")
App.start(update)
