#!/usr/bin/python3
"""The automation platform as the recorder's sign-in and upload see it, on a
loopback port, for command-line tests.

usage: fake_platform.py TOKEN UPLOAD_LOG
Prints its port; serves the login-URL endpoint, a stand-in for Microsoft's
sign-in and the front end (each redirecting to the next, ending at the
recorder's returnUrl with the token), and POST /api/automations, whose
requests (headers and body) are appended to UPLOAD_LOG as JSON lines.

A platform address with a first path segment plays a hostile platform:
  /login-url-is/B64URL/...  the login-URL endpoint answers that loginUrl
  /endless/...              every answer is an endless body
  /error-lines/...          uploads fail with a body of several lines
"""
import base64
import http.server
import json
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    def _redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _hostile(self):
        """The path without a hostile prefix, and what the prefix asks for."""
        path = urllib.parse.urlsplit(self.path).path
        for prefix in ("/endless/", "/error-lines/"):
            if path.startswith(prefix):
                return "/" + path[len(prefix):], prefix.strip("/"), None
        if path.startswith("/login-url-is/"):
            encoded, _, rest = path[len("/login-url-is/"):].partition("/")
            forced = base64.urlsafe_b64decode(encoded + "=" * (-len(encoded) % 4)).decode()
            return "/" + rest, "login-url-is", forced
        return path, None, None

    def _endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.end_headers()
        chunk = b"[" * (1 << 20)
        try:
            while True:
                self.wfile.write(chunk)
        except OSError:
            pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        path, hostile, forced = self._hostile()
        if hostile == "endless":
            self._endless()
        elif path == "/api/auth/microsoft/login-url":
            login = forced if hostile == "login-url-is" else (
                base + "/microsoft?" + urllib.parse.urlencode({"returnUrl": query["returnUrl"]}))
            body = json.dumps({"loginUrl": login}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif url.path == "/microsoft":
            self._redirect(base + "/auth/callback?" +
                           urllib.parse.urlencode({"token": sys.argv[1], "returnUrl": query["returnUrl"]}))
        elif url.path == "/auth/callback":
            self._redirect(query["returnUrl"] + "?" + urllib.parse.urlencode({"token": query["token"]}))
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("content-length", 0)))
        path, hostile, _ = self._hostile()
        if hostile == "endless":
            self._endless()
            return
        if hostile == "error-lines":
            data = "primeira linha\r\nX-Forjada: sim\nsegunda".encode()
            self.send_response(500)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        with open(sys.argv[2], "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": self.path, "authorization": self.headers.get("Authorization"),
                                  "body": json.loads(body)}) + "\n")
        data = json.dumps({"id": "auto-7"}).encode()
        self.send_response(201)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
