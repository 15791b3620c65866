#!/usr/bin/env python3
"""A small HTTP(S) server for the file-transfer tests.

transfer_server.py PORT ROOT LOG [CERT KEY]   (PORT 0: one the kernel picks)
  GET /file/NAME   ROOT/NAME with a strong ETag; Range and If-Range honoured
  GET /flaky/NAME  the same, but the first full answer stops halfway
  GET /cut/NAME    announces the whole length, always stops halfway
  GET /slow/NAME   the same file, 16 KiB every 50 ms
  GET /badrange/NAME  a Range is answered from 100 bytes before where it asked
  GET /sized/N     announces N bytes and sends zeros, slowly after the first MiB
  GET /endless     zeros without an announced length, until the client goes
  GET|POST /redirect/CODE/URL  answers CODE with Location URL (percent-decoded)
  GET|POST /redirect-endless/CODE/URL  the same, with an endless body
  POST /endless-answer  answers with an endless body
  POST /upload     answers the request body as it came
Every request is written to LOG as: METHOD PATH range=... if-range=... token=...
Once listening it writes "ready PORT" to its output.
"""
import hashlib, os, ssl, sys, threading, time, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port, root, log = int(sys.argv[1]), sys.argv[2], sys.argv[3]
flaky_done = set()
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def note(self):
        with lock, open(log, "a") as out:
            out.write("%s %s range=%s if-range=%s token=%s\n" % (self.command, self.path,
                      self.headers.get("Range"), self.headers.get("If-Range"), self.headers.get("X-Token")))

    def redirect(self):
        endless = self.path.startswith("/redirect-endless/")
        code, _, target = self.path.partition("/")[2].partition("/")[2].partition("/")
        self.send_response(int(code))
        self.send_header("Location", urllib.parse.unquote(target))
        if endless:
            self.send_header("Connection", "close")
            self.end_headers()
            return self.zeros(None)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def zeros(self, count):
        chunk = b"\0" * 65536
        sent = 0
        try:
            while count is None or sent < count:
                part = chunk if count is None else chunk[: min(len(chunk), count - sent)]
                self.wfile.write(part)
                sent += len(part)
                if sent > (1 << 20):
                    time.sleep(0.001)
        except OSError:
            pass
        self.close_connection = True

    def do_GET(self):
        self.note()
        if self.path.startswith("/redirect"):
            return self.redirect()
        if self.path == "/endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            return self.zeros(None)
        kind, _, name = self.path.lstrip("/").partition("/")
        if kind == "sized":
            self.send_response(200)
            self.send_header("Content-Length", name)
            self.end_headers()
            return self.zeros(int(name))
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        data = open(path, "rb").read()
        etag = '"%s"' % hashlib.sha1(data).hexdigest()
        start = 0
        wanted = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if wanted and wanted.startswith("bytes=") and (if_range is None or if_range == etag):
            start = int(wanted[6:].split("-")[0])
        if start and kind == "badrange":
            start = max(0, start - 100)
        body = data[start:]
        self.send_response(206 if wanted and start else 200)
        self.send_header("ETag", etag)
        self.send_header("Content-Length", str(len(body)))
        if wanted and start:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        self.end_headers()
        cut = kind == "cut" or (kind in ("flaky", "badrange") and not start and name not in flaky_done)
        if kind in ("flaky", "badrange"):
            flaky_done.add(name)
        if cut:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if kind == "slow":
            import time
            for at in range(0, len(body), 16384):
                self.wfile.write(body[at:at + 16384])
                self.wfile.flush()
                time.sleep(0.05)
            return
        self.wfile.write(body)

    def do_POST(self):
        self.note()
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path == "/endless-answer":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            return self.zeros(None)
        if self.path.startswith("/redirect"):
            return self.redirect()
        self.send_response(201)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body) + len(self.headers.get("Content-Type", "")) + 1))
        self.end_headers()
        self.wfile.write(self.headers.get("Content-Type", "").encode() + b"\n" + body)


class Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a client that hangs up midway is what some cases do


server = Server(("127.0.0.1", port), Handler)
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
open(log, "a").close()
sys.stdout.write("ready %d\n" % server.server_address[1])
sys.stdout.flush()
server.serve_forever()
