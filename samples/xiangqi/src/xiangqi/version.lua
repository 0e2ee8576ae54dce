-- The version of the game's scripts, shown on the title. An update from the
-- server replaces this file with its own.
return "1.0"
