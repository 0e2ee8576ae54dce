-- The player's rating, kept in the preferences, and the search level it asks
-- for. The computer plays at the middle rating of its level.

local Rating = {}
Rating.__index = Rating

Rating.KEY = "xiangqi.rating"
Rating.DEFAULT = 1200

-- `store` offers getIntegerForKey(key, default), setIntegerForKey(key, value)
-- and flush (cc.UserDefault's instance); `elo` is the EloRate module.
function Rating.new(store, elo)
    local self = setmetatable({ store = store, elo = elo }, Rating)
    self.value = store:getIntegerForKey(Rating.KEY, Rating.DEFAULT)
    return self
end

function Rating:level() return self.elo.getLevelRank(self.value) end

-- The computer's rating when it plays at `level` (by default the player's own).
function Rating:computerRating(level) return 1000 + 175 * (level or self:level()) + 87 end

-- Records a finished game (1 win, 0 draw, -1 loss for the player) against the
-- computer at `level` (by default the player's own) and stores the new rating at once.
function Rating:record(result, level)
    local player = self.elo.updateResult(self.value, self:computerRating(level), result)
    self.value = player
    self.store:setIntegerForKey(Rating.KEY, player)
    self.store:flush()
    return player
end

-- Puts back a rating recorded before (a result taken back) and stores it.
function Rating:restore(value)
    self.value = value
    self.store:setIntegerForKey(Rating.KEY, value)
    self.store:flush()
end

return Rating
