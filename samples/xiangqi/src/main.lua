-- The sample project's entry: a game of Xiangqi against the computer.
-- Any error here stops the start-up, so the player reports it and exits.

local App = require("xiangqi.app")
App.start()
