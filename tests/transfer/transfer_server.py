#!/usr/bin/env python3
"""A small HTTP(S) server for the file-transfer tests.

transfer_server.py PORT ROOT LOG [CERT KEY]
  GET /file/NAME   ROOT/NAME with a strong ETag; Range and If-Range honoured
  GET /flaky/NAME  the same, but the first full answer stops halfway
  GET /cut/NAME    announces the whole length, always stops halfway
  GET /slow/NAME   the same file, 16 KiB every 50 ms
  POST /upload     answers the request body as it came
Every request is written to LOG as: METHOD PATH range=... if-range=...
"""
import hashlib, os, ssl, sys, threading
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
            out.write("%s %s range=%s if-range=%s\n" % (self.command, self.path,
                      self.headers.get("Range"), self.headers.get("If-Range")))

    def do_GET(self):
        self.note()
        kind, _, name = self.path.lstrip("/").partition("/")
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
        body = data[start:]
        self.send_response(206 if start else 200)
        self.send_header("ETag", etag)
        self.send_header("Content-Length", str(len(body)))
        if start:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        self.end_headers()
        cut = kind == "cut" or (kind == "flaky" and not start and name not in flaky_done)
        if kind == "flaky":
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
        self.send_response(201)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body) + len(self.headers.get("Content-Type", "")) + 1))
        self.end_headers()
        self.wfile.write(self.headers.get("Content-Type", "").encode() + b"\n" + body)


server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
open(log, "a").close()
sys.stdout.write("ready\n")
sys.stdout.flush()
server.serve_forever()
