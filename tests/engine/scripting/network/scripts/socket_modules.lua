-- The socket library's modules come from the program, not from files.
package.path = ""
package.cpath = ""
local url = require "socket.url"
local parsed = url.parse("http://user@example.com:8080/a/b?c=d#e")
print(parsed.host, parsed.port, parsed.path, parsed.query)
for _, name in ipairs({"ltn12", "mime", "socket", "socket.http", "socket.headers", "socket.tp", "socket.ftp",
                       "socket.smtp", "socket.mbox"}) do
  assert(type(require(name)) == "table", name)
end
print(type(package.loaded["socket.core"]), type(_G["socket.core"]), type(_G["mime.core"]))
print((require("mime").b64("stage")))
