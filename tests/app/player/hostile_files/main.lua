-- Hostile data files and numbers, as a game whose players replace its maps,
-- particle systems and texts would meet them: each is refused or loaded, the
-- game goes on, and the next frames run. Every case prints one line.
local director = cc.Director:getInstance()
local writable = cc.FileUtils:getInstance():getWritablePath()

local function say(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  release_print(table.concat(parts, " "))
end

local function write(name, text)
  local file = assert(io.open(writable .. name, "wb"))
  file:write(text)
  file:close()
  return writable .. name
end

local function map(width, height, data, tileset)
  return ([[<?xml version="1.0" encoding="UTF-8"?>
<map version="1.0" orientation="orthogonal" width="%d" height="%d" tilewidth="32" tileheight="32">
 %s
 <layer name="ground" width="%d" height="%d">%s</layer>
</map>]]):format(width, height, tileset or [[<tileset firstgid="1" name="t" tilewidth="32" tileheight="32"><image source="tiles.png" width="32" height="32"/></tileset>]], width, height, data)
end

local function particles(count)
  return ([[<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>maxParticles</key><real>%s</real>
<key>duration</key><real>-1</real>
<key>emitterType</key><real>0</real>
<key>particleLifespan</key><real>1</real>
<key>startParticleSize</key><real>4</real>
<key>speed</key><real>10</real>
</dict></plist>]]):format(count)
end

local scene = cc.Scene:create()
director:runWithScene(scene)

local files = {
  huge_classic = write("huge.tmx", map(4000, 4000, [[<data encoding="csv">1</data>]])),
  huger_classic = write("huger.tmx", map(20000, 20000, [[<data encoding="csv">1</data>]])),
  short_base64 = write("short.tmx", map(64, 64, [[<data encoding="base64">AQAAAA==</data>]])),
  huge_tile_id = write("tileid.tmx", map(2, 2, [[<data encoding="csv">2,2,2,2</data>]],
    [[<tileset firstgid="2" name="t" tilewidth="32" tileheight="32"><image source="tiles.png" width="32" height="32"/><tile id="2147483647"><properties><property name="a" value="b"/></properties></tile></tileset>]])),
  particles = write("many.plist", particles(20000000)),
}
local whole = map(8, 8, [[<data encoding="csv">]] .. string.rep("1,", 63) .. "1</data>")
files.truncated_map = write("truncated.tmx", whole:sub(1, #whole // 2))
local plist = particles(100)
files.truncated_particles = write("truncated.plist", plist:sub(1, #plist // 2))

local cases = {
  {"huge_classic", function() return cc.TMXTiledMap:create(files.huge_classic) end},
  {"huge_fast", function() return ccexp.TMXTiledMap:create(files.huge_classic) end},
  {"huger_classic", function() return cc.TMXTiledMap:create(files.huger_classic) end},
  {"huger_fast", function() return ccexp.TMXTiledMap:create(files.huger_classic) end},
  {"short_base64", function() return cc.TMXTiledMap:create(files.short_base64) end},
  {"huge_tile_id", function() return cc.TMXTiledMap:create(files.huge_tile_id) end},
  {"truncated_map", function() return ccexp.TMXTiledMap:create(files.truncated_map) end},
  {"particles", function() return cc.ParticleSystemQuad:create(files.particles) end},
  {"truncated_particles", function() return cc.ParticleSystemQuad:create(files.truncated_particles) end},
  {"deep_markup", function()
    return ccui.RichText:createWithXML(string.rep("<b>", 30000) .. "x" .. string.rep("</b>", 30000))
  end},
  {"huge_font", function() return ccui.RichText:createWithXML('<font size="100000">x</font>') end},
  {"huge_outline", function() return ccui.RichText:createWithXML('<outline size="100000">x</outline>') end},
  {"nan_wrap", function()
    local text = ccui.RichText:createWithXML("some words that would wrap")
    if text then
      text:ignoreContentAdaptWithSize(false)
      text:setContentSize({width = 0 / 0, height = 100})
      text:formatText()
    end
    return text
  end},
  {"huge_grid_effect", function()
    local node = cc.Node:create()
    node:runAction(cc.ShuffleTiles:create(1, {width = 60000, height = 60000}, 1))
    node:runAction(cc.Waves3D:create(1, {width = 60000, height = 60000}, 1, 1))
    return node
  end},
  {"huge_table", function()
    local view = cc.TableView:create({width = 100, height = 100})
    view:registerScriptHandler(function() return 10, 10 end, 6) -- cell size
    view:registerScriptHandler(function(v) return v:dequeueCell() or cc.TableViewCell:create() end, 7) -- cell
    view:registerScriptHandler(function() return 2 ^ 40 end, 8) -- count
    view:reloadData()
    return view
  end},
  {"nan_menu", function()
    local item = cc.MenuItemFont:create("x")
    item:setContentSize({width = 0 / 0, height = 3e9})
    local menu = cc.Menu:create(item, cc.MenuItemFont:create("y"))
    menu:alignItemsInColumns(1, 1)
    return menu
  end},
}

for _, case in ipairs(cases) do
  local ok, result = pcall(case[2])
  if ok and result then scene:addChild(result) end
  say("case", case[1], ok and "ran" or "raised")
end

local frames = 0
director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames == 5 then
    say("frames ran", frames)
    director:endToLua()
  end
end, 0, false)
