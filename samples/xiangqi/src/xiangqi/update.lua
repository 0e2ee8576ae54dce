-- Updates the game's scripts (and pictures) from a server through the
-- hot-update manager. The server is a setting of the project, never built in:
-- config.json's "update": { "manifest": "https://host/path/project.manifest" }
-- names the server's manifest; without it no update is attempted. What an
-- update installs lies in the writable folder and is used from the next start:
-- the manager, made before the game's modules load, puts it first among the
-- search paths. A broken or unreachable manifest leaves the installed game as
-- it was.
--
-- The manager is told the running version by the project's own manifest
-- ("project.manifest", with the server's address added from the setting).

local cjson = require("cjson")

local Update = {}
Update.__index = Update

local FOLDER = "xiangqi-update/"
-- Event codes of cc.EventAssetsManagerEx.
local MISSING, DOWNLOAD_FAILED, PARSE_FAILED, FOUND, UP_TO_DATE = 0, 1, 2, 3, 4
local ASSET_UPDATED, ASSET_FAILED, FINISHED, FAILED, DECOMPRESS_FAILED = 6, 7, 8, 9, 10
local FAILURES = { [MISSING] = "no local manifest", [DOWNLOAD_FAILED] = "manifest not downloaded",
                   [PARSE_FAILED] = "manifest not readable", [ASSET_FAILED] = "a file not downloaded",
                   [FAILED] = "not installed", [DECOMPRESS_FAILED] = "an archive not extracted" }

-- The server manifest's URL from the project's config.json, or nil.
function Update.setting(files)
    local ok, config = pcall(cjson.decode, files:getStringFromFile("config.json"))
    if not ok or type(config) ~= "table" or type(config.update) ~= "table" then return nil end
    local url = config.update.manifest
    if type(url) ~= "string" or url == "" then return nil end
    return url
end

-- Whether scripts may come from `url`: what the update installs runs as the
-- game, so it comes over https (the peer checked), or over plain http only
-- from this machine.
function Update.acceptable(url)
    if url:match("^https://[^/]") then return true end
    local authority = url:match("^http://([^/?#]*)")
    if not authority or authority:find("@", 1, true) then return false end
    local host, port = authority:match("^%[(.-)%](.*)$")
    if not host then host, port = authority:match("^([^:]*)(.*)$") end
    if port ~= "" and not port:match("^:%d+$") then return false end
    return host == "127.0.0.1" or host == "localhost" or host == "::1"
end

-- Applies an installed update and, when the setting names a server, starts
-- looking for a newer one. `log` is the game's log function.
function Update.start(log)
    local files = cc.FileUtils:getInstance()
    local self = setmetatable({ log = log, text = "", onChange = nil }, Update)
    local url = Update.setting(files)
    local folder = files:getWritablePath() .. FOLDER
    local installed = folder .. "installed/"
    if url and not Update.acceptable(url) then
        log("update refused: scripts come over https, or plain http from this machine")
        url = nil
    end
    if not url and not files:isFileExist(installed .. "project.manifest") then
        log("update off")
        return self
    end

    -- The project's manifest with the server's address, where the manager reads it.
    local ok, manifest = pcall(cjson.decode, files:getStringFromFile("project.manifest"))
    if not ok or type(manifest) ~= "table" then
        log("update off: the project's manifest is not readable")
        return self
    end
    manifest.remoteManifestUrl = url or ""
    files:createDirectory(folder .. "app/")
    files:writeStringToFile(cjson.encode(manifest), folder .. "app/project.manifest")
    self.manager = cc.AssetsManagerEx:create(folder .. "app/project.manifest", installed)
    self.version = self.manager:getLocalManifest():getVersion()
    log("update current version %s", self.version)
    if not url then return self end

    local listener = cc.EventListenerAssetsManagerEx:create(self.manager, function(event) self:onEvent(event) end)
    cc.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)
    self:set("检查更新……")
    self.manager:update()
    return self
end

-- The running scene keeps the manager (its root holds it), so it lives while
-- it works and goes with the last scene.
function Update:keepWith(node)
    if self.manager then node:setUserObject(self.manager) end
end

function Update:set(text)
    self.text = text
    if self.onChange then self.onChange(text) end
end

function Update:onEvent(event)
    local code = math.tointeger(event:getEventCode())
    if code == FOUND then
        self.log("update found")
    elseif code == ASSET_UPDATED then
        self.log("update file %s", event:getAssetId())
    elseif code == UP_TO_DATE then
        self.log("update none: version %s is the newest", self.version)
        self:set("")
    elseif code == FINISHED then
        local version = self.manager:getLocalManifest():getVersion() -- the installed one now
        self.log("update finished version %s, used at the next start", version)
        self:set("已更新到 " .. version .. "，下次启动时使用")
    elseif FAILURES[code] then
        self.log("update failed: %s %s", FAILURES[code], event:getMessage())
        -- A file's failure is followed by the batch's own.
        if code ~= ASSET_FAILED then self:set("更新失败") end
    end
end

return Update
