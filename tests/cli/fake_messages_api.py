#!/usr/bin/python3
"""A stand-in for the Messages API on a loopback port, for command-line tests.

usage: fake_messages_api.py ANSWER_FILE REQUEST_LOG [endless]
Prints the port it listens on, then answers every POST /v1/messages with the
text of ANSWER_FILE as the first content block, and appends each request body
to REQUEST_LOG (one JSON document per line). With "endless" the answer is a
body that never ends.
"""
import http.server
import json
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("content-length", 0)))
        with open(sys.argv[2], "ab") as log:
            log.write(body + b"\n")
        if sys.argv[3:] == ["endless"]:
            self.send_response(200)
            self.send_header("content-type", "application/json")
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b" " * (1 << 20))
            except OSError:
                return
        with open(sys.argv[1], encoding="utf-8") as f:
            text = f.read()
        answer = {"id": "msg_1", "type": "message", "role": "assistant",
                  "content": [{"type": "text", "text": text}], "stop_reason": "end_turn"}
        data = json.dumps(answer).encode()
        self.send_response(200)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
