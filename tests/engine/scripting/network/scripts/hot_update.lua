-- The generated hot-update classes: manifests and the manager's accessors.
local folder = ...
local manager = cc.AssetsManagerEx:new(folder .. "/app/project.manifest", folder .. "/storage")
local manifest = manager:getLocalManifest()
print("local " .. manifest:getVersion() .. " " .. tostring(manifest:isLoaded()) .. " " ..
      tostring(manifest:isVersionLoaded()) .. " " .. manifest:getPackageUrl())
local paths = manifest:getSearchPaths()
print("paths " .. #paths .. " " .. paths[2]:sub(-4))
print("remote " .. tostring(manager:getRemoteManifest():isLoaded()))
print("state " .. manager:getState() .. " " .. manager:getStoragePath():sub(-8))
print("max " .. manager:setMaxConcurrentTask(0):getMaxConcurrentTask())
print("verify " .. tostring(manager:setVerifyCallback(function() return false end) == manager))
print("create " .. select(2, pcall(cc.AssetsManagerEx.create, cc.AssetsManagerEx, "only one")))
print("new " .. select(2, pcall(cc.AssetsManagerEx.new, cc.AssetsManagerEx)))
print("created " .. tolua.type(cc.AssetsManagerEx:create(folder .. "/missing.manifest", folder .. "/other")))
