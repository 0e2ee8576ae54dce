"""A small HTTP/HTTPS server for the network tests and benchmarks.

Binds 127.0.0.1 on an ephemeral port, prints the port on its first output
line, and stops by itself when its standard input closes (the test that
started it ended or died). Routes:

  /files/<path>          a file below the document root; honours Range and
                         If-Range, and sends ETag (a digest of the content)
                         and Last-Modified
  /noifrange/<path>      like /files/, but ignores If-Range as some servers
                         do (a Range is served whatever the validator)
  /flaky/<path>          the first request sends half the file and drops the
                         connection; later ones behave like /files/ (Range too)
  /nolength/<path>       the file without a Content-Length (its end is the
                         end of the connection), so the size is unknown
  /status/<code>         that status with the body "error page <code>"
  /echo                  the method, the request headers and the body as JSON
  /redirect?to=<path>    302 to the path (or URL); each cookie=<k>=<v> adds a
                         Set-Cookie header to the redirecting answer
  /slow?ms=<n>&id=<x>    waits n milliseconds, then answers "slow <x>"
  /gate?id=<x>           holds its answer ("gate <x>") until /open?id=<x>
                         comes (or a minute passes)
  /open?id=<x>           lets gate <x> answer, and answers itself ("opened
                         <x>") once that answer has gone out (or a minute
                         passes): the client of the gate has it from then on
  /setcookie?<k>=<v>&…   one Set-Cookie header per pair, value used verbatim
  /zeros?bytes=<n>       n zero bytes without a Content-Length, or endless
                         without bytes; &announce=1 sends the Content-Length,
                         &status=<code> answers with that status
  /log                   the paths received so far, one a line, and the most
                         requests that were in progress at once
"""
import email.utils
import hashlib
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

LOCK = threading.Lock()
LOG = []
ACTIVE = [0, 0]  # in progress, most at once
DROPPED = set()
TAGS = {}  # path -> (what identifies the file's version, its ETag)
GATES = {}  # id -> (opened, answered)
GATE_LIMIT = 60.0  # seconds; only a test that never opens its gate waits that long


def gate(name):
    with LOCK:
        return GATES.setdefault(name, (threading.Event(), threading.Event()))


def content_tag(path):
    """A strong ETag: a digest of the content, kept while the file is unchanged."""
    status = os.stat(path)
    key = (status.st_ino, status.st_size, status.st_mtime_ns, status.st_ctime_ns)
    with LOCK:
        known = TAGS.get(path)
    if known and known[0] == key:
        return known[1]
    digest = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    tag = '"%s"' % digest.hexdigest()
    with LOCK:
        TAGS[path] = (key, tag)
    return tag


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def serve_file(self, relative, drop_once, honour_if_range=True):
        path = os.path.realpath(os.path.join(self.root, relative))
        if not path.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(path):
            self.send_body(404, b"error page 404")
            return
        size = os.path.getsize(path)
        etag = content_tag(path)
        modified = email.utils.formatdate(os.path.getmtime(path), usegmt=True)
        start = 0
        ranged = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if ranged and honour_if_range and if_range is not None and if_range not in (etag, modified):
            ranged = None  # the client's part is of another version: send the whole
        if ranged and ranged.startswith("bytes="):
            start = int(ranged[6:].split("-")[0] or 0)
            if start >= size:
                self.send_body(416, b"", extra=[("Content-Range", "bytes */%d" % size)])
                return
        with LOCK:
            drop = drop_once and relative not in DROPPED
            if drop:
                DROPPED.add(relative)
        if start:
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        else:
            self.send_response(200)
        self.send_header("Content-Length", str(size - start))
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(start)
            remaining = size - start
            limit = remaining // 2 if drop else remaining
            while limit > 0:
                chunk = f.read(min(1 << 20, limit))
                if not chunk:
                    break
                self.wfile.write(chunk)
                limit -= len(chunk)
        if drop:
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)

    def serve_unsized(self, relative):
        path = os.path.realpath(os.path.join(self.root, relative))
        if not path.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(path):
            self.send_body(404, b"error page 404")
            return
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        with open(path, "rb") as f:
            self.wfile.write(f.read())
        self.close_connection = True

    def serve_zeros(self, params):
        count = int(params["bytes"]) if "bytes" in params else None
        self.send_response(int(params.get("status", "200")))
        if count is not None and params.get("announce") == "1":
            self.send_header("Content-Length", str(count))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        chunk = bytes(1 << 16)
        while count is None or count > 0:
            part = chunk if count is None or count >= len(chunk) else chunk[:count]
            self.wfile.write(part)
            if count is not None:
                count -= len(part)

    def handle_any(self):
        parsed = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qsl(parsed.query, keep_blank_values=True)
        with LOCK:
            LOG.append(self.path)
            ACTIVE[0] += 1
            ACTIVE[1] = max(ACTIVE[1], ACTIVE[0])
        active = [True]

        def leave():
            # A request stops counting as active before its answer goes out: the client
            # may start its next transfer as soon as the answer arrives, sooner than this
            # thread gets back to a finally clause on a loaded machine.
            if active[0]:
                active[0] = False
                with LOCK:
                    ACTIVE[0] -= 1
        try:
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            route = parsed.path
            if route.startswith("/files/"):
                self.serve_file(urllib.parse.unquote(route[7:]), False)
            elif route.startswith("/noifrange/"):
                self.serve_file(urllib.parse.unquote(route[11:]), False, False)
            elif route == "/zeros":
                self.serve_zeros(dict(query))
            elif route.startswith("/nolength/"):
                self.serve_unsized(urllib.parse.unquote(route[10:]))
            elif route.startswith("/flaky/"):
                self.serve_file(urllib.parse.unquote(route[7:]), True)
            elif route.startswith("/status/"):
                code = int(route[8:])
                self.send_body(code, b"error page %d" % code)
            elif route == "/echo":
                answer = {
                    "method": self.command,
                    "headers": [[k, v] for k, v in self.headers.items()],
                    "body": body.decode("latin-1"),
                }
                self.send_body(200, json.dumps(answer).encode(), "application/json")
            elif route == "/redirect":
                target = dict(query).get("to", "/echo")
                cookies = [("Set-Cookie", v) for k, v in query if k == "cookie"]
                self.send_body(302, b"moved", extra=[("Location", target)] + cookies)
            elif route == "/slow":
                params = dict(query)
                time.sleep(int(params.get("ms", "100")) / 1000.0)
                leave()
                self.send_body(200, ("slow %s" % params.get("id", "")).encode())
            elif route == "/gate":
                name = dict(query).get("id", "")
                opened, answered = gate(name)
                try:
                    opened.wait(GATE_LIMIT)
                    leave()
                    self.send_body(200, ("gate %s" % name).encode())
                finally:
                    answered.set()
            elif route == "/open":
                name = dict(query).get("id", "")
                opened, answered = gate(name)
                opened.set()
                answered.wait(GATE_LIMIT)
                self.send_body(200, ("opened %s" % name).encode())
            elif route == "/setcookie":
                self.send_body(200, b"cookies", extra=[("Set-Cookie", "%s=%s" % (k, v)) for k, v in query])
            elif route == "/log":
                with LOCK:
                    text = "\n".join(LOG[:-1]) + "\nmax-active %d\n" % (ACTIVE[1] - 0)
                self.send_body(200, text.encode())
            else:
                self.send_body(404, b"error page 404")
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            leave()

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 256


def main():
    args = sys.argv[1:]
    Handler.root = args[0] if args else "."
    server = Server(("127.0.0.1", 0), Handler)
    if len(args) >= 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[1], args[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # ends when the test closes the pipe or dies
    server.shutdown()


if __name__ == "__main__":
    main()
