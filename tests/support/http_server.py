#!/usr/bin/env python3
"""HTTP(S) server for the tests, standard library only.

Binds 127.0.0.1 on a free port, prints the port on a line of its own on
stdout, then serves until stdin reaches end of file (the test process went
away), SIGTERM, or --lifetime seconds, whichever comes first.

Routes (any other path: 404 "no route"):
  GET  /hello          200 "hello, world\\n"
  GET  /missing        404 "<error>not found</error>"
  GET  /empty          200 with an empty body
  GET  /status/N       status N, body "status N" (also POST)
  GET  /big?n=N        200, N bytes, byte i = (i * 31 + 7) % 251 (also POST);
                       &length=none: no Content-Length, ended by closing;
                       &length=chunked: chunked; &length=M: Content-Length M
                       whatever N is; &stall=1: after the N bytes the reply
                       neither ends nor closes for --slow seconds
  GET  /until-close    200 without Content-Length, ended by closing
  GET  /chain/N        302 to /chain/N-1; /chain/0 is 200 "end of chain"
  GET  /goto?to=URL    302 to URL (also POST, reply 302 without following)
  GET  /truncated      Content-Length 1000, 100 bytes sent, then closed
  GET  /slow           sleeps --slow seconds before a 200 reply
  POST /echo           200, body = received Content-Type, "\\n", received body
  GET  /text?body=B&status=N
                       status N (default 200), body B (percent-decoded bytes)
  GET  /requests       the paths (with queries) of the requests served so far,
                       one per line, this route's own requests left out
"""

import argparse
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse


# Paths of the requests served so far (see /requests).
served = []
served_lock = threading.Lock()


def big_body(n):
    return bytes((i * 31 + 7) % 251 for i in range(n))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    slow_seconds = 60

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def big(self, query):
        body = big_body(int(query.get("n", ["0"])[0]))
        length = query.get("length", [str(len(body))])[0]
        self.send_response(200)
        if length == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        elif length == "none":
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", length)
        self.end_headers()
        step = 65536
        for at in range(0, len(body), step):
            piece = body[at:at + step]
            if length == "chunked":
                piece = b"%x\r\n" % len(piece) + piece + b"\r\n"
            self.wfile.write(piece)
        self.wfile.flush()
        if query.get("stall", ["0"])[0] == "1":
            time.sleep(self.slow_seconds)
            self.close_connection = True
        elif length == "chunked":
            self.wfile.write(b"0\r\n\r\n")

    def common(self, url):
        path = url.path
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self.reply(code, b"status %d" % code)
            return True
        if path == "/big":
            self.big(urllib.parse.parse_qs(url.query))
            return True
        if path == "/goto":
            target = urllib.parse.parse_qs(url.query).get("to", ["/hello"])[0]
            self.reply(302, b"moved", [("Location", target)])
            return True
        return False

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if path == "/requests":
            with served_lock:
                listing = "".join(p + "\n" for p in served)
            self.reply(200, listing.encode("latin-1"))
            return
        with served_lock:
            served.append(self.path)
        if self.common(url):
            return
        if path == "/text":
            query = urllib.parse.parse_qs(url.query, keep_blank_values=True, encoding="latin-1")
            body = query.get("body", [""])[0].encode("latin-1")
            self.reply(int(query.get("status", ["200"])[0]), body)
        elif path == "/hello":
            self.reply(200, b"hello, world\n")
        elif path == "/missing":
            self.reply(404, b"<error>not found</error>")
        elif path == "/empty":
            self.reply(200, b"")
        elif path == "/until-close":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"read until the server closes")
            self.close_connection = True
        elif path.startswith("/chain/"):
            n = int(path[len("/chain/"):])
            if n <= 0:
                self.reply(200, b"end of chain")
            else:
                self.reply(302, b"next", [("Location", "/chain/%d" % (n - 1))])
        elif path == "/truncated":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 100)
            self.wfile.flush()
            self.close_connection = True
        elif path == "/slow":
            time.sleep(self.slow_seconds)
            self.reply(200, b"too late")
        else:
            self.reply(404, b"no route")

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        body = self.read_body()
        with served_lock:
            served.append(self.path)
        if self.common(url):
            return
        if url.path == "/echo":
            kind = self.headers.get("Content-Type", "").encode("latin-1")
            self.reply(200, kind + b"\n" + body)
        else:
            self.reply(404, b"no route")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # Clients that refuse the certificate or time out are part of the
        # tests; their broken connections are not worth a traceback.
        pass


def watch_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except OSError:
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--slow", type=float, default=60.0)
    args = parser.parse_args()

    Handler.slow_seconds = min(args.slow, args.lifetime)
    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    threading.Thread(target=watch_stdin, daemon=True).start()
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()

    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
