-- Each case prints "<name> <values>"; the test compares the lines.
local base = ...

local function exchange(name, method, path, prepare, report)
  local xhr = cc.XMLHttpRequest:new()
  xhr:open(method, base .. path)
  if prepare then prepare(xhr) end
  xhr:registerScriptHandler(function(event)
    print(name .. " " .. report(xhr, event))
  end)
  return xhr
end

exchange("json", "GET", "/files/data.json", nil, function(x)
  return string.format("%d %d %d %s", x.responseType, x.readyState, x.status, x.response)
end):send()

exchange("accept", "GET", "/echo", function(x)
  x:setRequestHeader("Accept", "a")
  x:setRequestHeader("Accept", "b")
end, function(x)
  return x.responseText:match('%["Accept", "([^"]*)"%]')
end):send()

exchange("notfound", "GET", "/status/404", nil, function(x, event)
  return string.format("%d [%s] %d %s [%s]", x.status, x.statusText, x.readyState, x.responseText, event)
end):send()

exchange("bytes", "GET", "/files/bytes.bin", function(x) x.responseType = 1 end, function(x)
  local t = x.response
  return string.format("%d %d %d", #t, t[1], t[2])
end):send()

local aborted = exchange("abort", "GET", "/slow?ms=30000", nil, function() return "handler called" end)
aborted:send()
aborted:abort()
print("abort readyState " .. aborted.readyState)

-- Nothing of a POST exchange reaches the next one on the same object.
local reused = cc.XMLHttpRequest:new()
reused:open("POST", base .. "/echo")
reused:setRequestHeader("X-One", "1")
reused:registerScriptHandler(function()
  local first = reused.responseText
  reused:registerScriptHandler(function()
    local second = reused.responseText
    print(string.format("reuse %s %s %s %s", first:match('"method": "(%u+)"'), first:match('"body": "(%w*)"'),
      tostring(second:find("X-One", 1, true)), second:match('"method": "(%u+)"') .. "/" .. second:match('"body": "(%w*)"') .. "/"))
  end)
  reused:open("GET", base .. "/echo")
  reused:send()
end)
reused:send("payload")

print("new " .. select(2, pcall(cc.XMLHttpRequest.new, cc.XMLHttpRequest, 1)))
print("crlf " .. tostring(pcall(reused.setRequestHeader, reused, "X-Evil", "a\r\nInjected: 1")))
print("crlfname " .. tostring(pcall(reused.setRequestHeader, reused, "X\nY", "a")))
print("count " .. select(2, pcall(reused.open, reused, "GET")))

-- Numbers a script may hand the properties: NaN and values beyond the
-- property's integer keep their defined conversions.
local numbers = cc.XMLHttpRequest:new()
local seen = {}
for _, value in ipairs({0 / 0, 1 / 0, -1 / 0, 1e300, -5, 2 ^ 32 + 7}) do
  numbers.timeout = value
  numbers.responseType = value
  seen[#seen + 1] = string.format("%d/%d", numbers.timeout, numbers.responseType)
end
print("numbers " .. table.concat(seen, " "))
