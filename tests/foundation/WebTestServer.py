#!/usr/bin/env python3
"""The local HTTPS server of the web tests: 127.0.0.1 only, on a free port
that it writes to the port file once it listens. It ends by itself after ten
idle minutes, in case nobody stops it.

Routes:
  /hello                   200 "hello"
  /echo                    200: method, Content-Type, Accept, User-Agent, then the body, one per line
  /status/<code>           that status with the body "status <code>"
  /redirect/abs            302 to http://127.0.0.1/hello (no port: the client keeps its own)
  /redirect/rel            302 to /hello
  /redirect/contentloc     301 with Content-Location /hello?from=cl (it wins over Location)
  /redirect/httpself       302 to this URL with http://
  /redirect/self           302 to this very URL
  /redirect/loop/<n>       302 to /redirect/loop/<n+1>
  /nolength                20000 bytes without Content-Length, then the connection closes
  /big/<n>                 n bytes of a pattern
  /silent                  never answers (the client's time-out ends it)
  /hangup                  closes the connection without an answer
  /drip                    Content-Length 200000, 8192 bytes, then a pause of up to 20 s (with hold=<key> in the
                           query: until the test releases the key)
  /files/...               200 "file <path>"
  /png/<w>x<h>             200, an opaque red PNG picture of that size (at most 64 x 64)
  /xml                     200, an XML answer: a count of /xml calls, a non-ASCII text, the request's length
  /update/<kind>, /update?patch=<kind>
                           the update service: with program, program_version and program_language in the
                           query, <kind> good, unsigned, foreign (a patch so signed, its right hash), badhash
                           (the good patch, a wrong hash) or slow (a patch that trickles) is offered; none
                           and anything else offer nothing
  /update/patch/<file>     a patch program of the files folder
  /installer/<file>        the installer probe of the files folder (installer_probe.exe) under any file
                           name; with trickle in the query it comes 16384 bytes every tenth of a second, and with
                           hold=<key> as well the first piece comes at once and each further one only when the
                           test steps the key (all the rest once it releases it)
  /news/<name>             the news service: 200 with web-test/news/<name>.xml of the files folder, which
                           the test writes, as the answer; 404 when there is none
  /calls/<tag>             200, the number of requests so far whose query held tag=<tag>
  /driver/<name>           the driver database: the request's body is kept as web-test/driver/<name>.received,
                           and web-test/driver/<name>.xml of the files folder, which the test writes, is the
                           answer (404 when there is none)
  /softdb/<name>           the software database: the request's body is kept as web-test/softdb/<name>.request.xml,
                           and web-test/softdb/<name>.xml of the files folder, which the test writes, is the
                           answer (500 when there is none); with hold=<key> in the query the answer waits
                           until the test releases the key
  /collect/<tag>           200 "ok": a usage collector; the request's query (and its body, after a tab,
                           when it has one) is kept as one line under the tag
  /collected/<tag>         200, the lines kept under the tag, one per line, in arrival order
  /collected-headers/<tag> 200, the header lines of each request kept under the tag as the server parsed
                           them, "name: value" joined by tabs, one request per line, in arrival order
  /collected-parsed/<tag>  200, the same requests as a collector reads them: each line holds the
                           parameters of its query and then of its body, decoded by the standard library
                           (parse_qsl, UTF-8 strictly), as hex(name)=hex(value) of their UTF-8 bytes joined
                           by "&"; a request that is not well-formed UTF-8 is a line "!" and the error
  /release/<key>           200: every request held under the key goes on, and none is held under it again
  /step/<key>              200: one more piece of a trickle held under the key goes
  /held/<key>              200, the number of requests waiting under the key now
A held request that the test never lets go (it failed half way) goes on after five minutes, far beyond
any wait of a test.
"""
import argparse
import hashlib
import http.server
import os
import ssl
import struct
import threading
import time
import urllib.parse
import zlib

IDLE_LIMIT = 600
HOLD_LIMIT = 300
last_request = time.monotonic()
xml_calls = 0
xml_lock = threading.Lock()
tagged_calls = {}
collected = {}
collected_headers = {}
files_folder = None
holds = {}
hold_change = threading.Condition()
PATCHES = {"good": "update_patch.exe", "unsigned": "trust_probe_update_patch_unsigned.exe",
           "foreign": "trust_probe_update_patch_foreign.exe", "badhash": "update_patch.exe", "slow": "update_patch.exe"}


def patch_bytes(name):
    if files_folder is None or name not in PATCHES.values():
        return None
    try:
        with open(os.path.join(files_folder, name), "rb") as patch:
            return patch.read()
    except OSError:
        return None


def parsed_line(line):
    """A kept request as its parameters, decoded as a collector decodes them."""
    query, _, body = line.partition("\t")
    try:
        pairs = []
        for text in (query, body):
            pairs += urllib.parse.parse_qsl(text, keep_blank_values=True, encoding="utf-8", errors="strict")
    except UnicodeDecodeError as error:
        return "!" + str(error)
    return "&".join(name.encode("utf-8").hex() + "=" + value.encode("utf-8").hex() for name, value in pairs)


def hold_state(key):
    """The hold of a key, made when first asked for; only with hold_change held."""
    return holds.setdefault(key, {"released": False, "steps": 0, "waiting": 0})


def pattern(n):
    return bytes((i * 7 + 3) % 256 for i in range(n))


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, status, location, extra=()):
        self.answer(status, b"moved", (("Location", location),) + tuple(extra))

    def hold_key(self):
        return urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("hold", [""])[0]

    def wait_while_held(self, step=False):
        """Waits while the request's hold key holds it: until the key is released, or for a
        step of a trickle until the test lets one more piece go."""
        key = self.hold_key()
        if not key:
            return
        deadline = time.monotonic() + HOLD_LIMIT
        with hold_change:
            state = hold_state(key)
            state["waiting"] += 1
            while not state["released"] and not (step and state["steps"] > 0):
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                hold_change.wait(left)
            if step and not state["released"] and state["steps"] > 0:
                state["steps"] -= 1
            state["waiting"] -= 1

    def change_hold(self, key, release):
        with hold_change:
            state = hold_state(key)
            if release:
                state["released"] = True
            else:
                state["steps"] += 1
            hold_change.notify_all()
        self.answer(200, b"ok")

    def handle_any(self):
        global last_request
        last_request = time.monotonic()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?")[0] if not self.path.startswith("/files/") else self.path
        tag = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("tag", [""])[0]
        if tag:
            with xml_lock:
                tagged_calls[tag] = tagged_calls.get(tag, 0) + 1
        if path.startswith("/collect/"):
            query = urllib.parse.urlsplit(self.path).query
            line = query + ("\t" + body.decode("utf-8", "replace") if body else "")
            headers = "\t".join(name + ": " + value for name, value in self.headers.items())
            with xml_lock:
                collected.setdefault(path[len("/collect/"):], []).append(line)
                collected_headers.setdefault(path[len("/collect/"):], []).append(headers)
            self.answer(200, b"ok")
        elif path.startswith("/collected/"):
            with xml_lock:
                lines = list(collected.get(path[len("/collected/"):], []))
            self.answer(200, "".join(line + "\n" for line in lines).encode())
        elif path.startswith("/collected-headers/"):
            with xml_lock:
                lines = list(collected_headers.get(path[len("/collected-headers/"):], []))
            self.answer(200, "".join(line + "\n" for line in lines).encode())
        elif path.startswith("/collected-parsed/"):
            with xml_lock:
                lines = list(collected.get(path[len("/collected-parsed/"):], []))
            self.answer(200, "".join(parsed_line(line) + "\n" for line in lines).encode())
        elif path.startswith("/release/"):
            self.change_hold(path[len("/release/"):], True)
        elif path.startswith("/step/"):
            self.change_hold(path[len("/step/"):], False)
        elif path.startswith("/held/"):
            with hold_change:
                waiting = hold_state(path[len("/held/"):])["waiting"]
            self.answer(200, str(waiting).encode())
        elif path.startswith("/calls/"):
            with xml_lock:
                count = tagged_calls.get(path[len("/calls/"):], 0)
            self.answer(200, str(count).encode())
        elif path.startswith("/news/"):
            self.news_answer(path[len("/news/"):])
        elif path.startswith("/driver/"):
            self.driver_answer(path[len("/driver/"):], body)
        elif path.startswith("/softdb/"):
            self.softdb_answer(path[len("/softdb/"):], body)
        elif path == "/update" or (path.startswith("/update/") and not path.startswith("/update/patch/")):
            self.update_answer(path)
        elif path.startswith("/update/patch/"):
            name = path[len("/update/patch/"):]
            data = patch_bytes(name)
            if data is None:
                self.answer(404, b"unknown")
            elif "slow" in self.path:
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                for start in range(0, len(data), 16384):
                    self.wfile.write(data[start:start + 16384])
                    self.wfile.flush()
                    time.sleep(0.1)
            else:
                self.answer(200, data)
        elif path.startswith("/installer/"):
            self.installer_answer()
        elif path == "/hello":
            self.answer(200, b"hello")
        elif path == "/echo":
            lines = [self.command, self.headers.get("Content-Type", ""), self.headers.get("Accept", ""),
                     self.headers.get("User-Agent", "")]
            self.answer(200, "\n".join(lines).encode() + b"\n" + body)
        elif path.startswith("/status/"):
            code = int(path.split("/")[2])
            self.answer(code, b"status %d" % code)
        elif path == "/redirect/abs":
            self.redirect(302, "http://127.0.0.1/hello")
        elif path == "/redirect/rel":
            self.redirect(302, "/hello")
        elif path == "/redirect/contentloc":
            self.redirect(301, "/elsewhere", (("Content-Location", "/hello?from=cl"),))
        elif path == "/redirect/httpself":
            self.redirect(302, "http://127.0.0.1/redirect/httpself")
        elif path == "/redirect/self":
            self.redirect(302, "https://127.0.0.1/redirect/self")
        elif path.startswith("/redirect/loop/"):
            self.redirect(302, "/redirect/loop/%d" % (int(path.split("/")[3]) + 1))
        elif path == "/nolength":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(pattern(20000))
            self.close_connection = True
        elif path.startswith("/big/"):
            self.answer(200, pattern(int(path.split("/")[2])))
        elif path == "/silent":
            time.sleep(20)
            self.close_connection = True
        elif path == "/hangup":
            self.close_connection = True
        elif path == "/drip":
            self.send_response(200)
            self.send_header("Content-Length", "200000")
            self.end_headers()
            self.wfile.write(pattern(8192))
            self.wfile.flush()
            if self.hold_key():
                self.wait_while_held()
            else:
                time.sleep(20)
            self.close_connection = True
        elif path == "/xml":
            global xml_calls
            with xml_lock:
                xml_calls += 1
                count = xml_calls
            answer = ('<?xml version="1.0" encoding="UTF-8"?>\n<answer>\n\t<count>%d</count>\n'
                      '\t<text>gr\u00fc\u00dfe</text>\n\t<got>%d</got>\n</answer>\n' % (count, len(body)))
            self.answer(200, answer.encode("utf-8"), (("Content-Type", "text/xml; charset=utf-8"),))
        elif path.startswith("/png/"):
            width, height = (min(max(int(n), 1), 64) for n in path[len("/png/"):].split("x"))
            self.answer(200, png(width, height), (("Content-Type", "image/png"),))
        elif path.startswith("/files/"):
            self.answer(200, b"file " + path.encode())
        else:
            self.answer(404, b"unknown")

    def news_answer(self, name):
        data = None
        if files_folder is not None and name and all(c.isalnum() or c in "-_" for c in name):
            try:
                with open(os.path.join(files_folder, "web-test", "news", name + ".xml"), "rb") as answer:
                    data = answer.read()
            except OSError:
                data = None
        if data is None:
            self.answer(404, b"no news")
        else:
            self.answer(200, data, (("Content-Type", "text/xml; charset=utf-8"),))

    def recorded_answer(self, kind, name, body, received_suffix):
        """The answer file web-test/<kind>/<name>.xml, keeping the request's body beside it."""
        data = None
        if files_folder is not None and name and all(c.isalnum() or c in "-_" for c in name):
            folder = os.path.join(files_folder, "web-test", kind)
            try:
                with open(os.path.join(folder, name + received_suffix), "wb") as received:
                    received.write(body)
                with open(os.path.join(folder, name + ".xml"), "rb") as answer:
                    data = answer.read()
            except OSError:
                data = None
        return data

    def driver_answer(self, name, body):
        data = self.recorded_answer("driver", name, body, ".received")
        if data is None:
            self.answer(404, b"no driver answer")
        else:
            self.answer(200, data, (("Content-Type", "text/xml; charset=utf-8"),))

    def installer_answer(self):
        data = None
        if files_folder is not None:
            try:
                with open(os.path.join(files_folder, "installer_probe.exe"), "rb") as probe:
                    data = probe.read()
            except OSError:
                data = None
        if data is None:
            self.answer(404, b"no installer probe")
            return
        if "trickle" not in urllib.parse.urlsplit(self.path).query:
            self.answer(200, data)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        held = bool(self.hold_key())
        try:
            for start in range(0, len(data), 16384):
                if held and start > 0:
                    self.wait_while_held(step=True)
                self.wfile.write(data[start:start + 16384])
                self.wfile.flush()
                if not held:
                    time.sleep(0.1)
        except OSError:
            pass  # the client cancelled

    def softdb_answer(self, name, body):
        data = self.recorded_answer("softdb", name, body, ".request.xml")
        self.wait_while_held()
        if data is None:
            self.answer(500, b"no softdb answer")
        else:
            self.answer(200, data, (("Content-Type", "text/xml; charset=utf-8"),))

    def update_answer(self, path):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        kind = query.get("patch", [""])[0] if path == "/update" else path[len("/update/"):]
        asked = all(query.get(key, [""])[0] for key in ("program", "program_version", "program_language"))
        name = PATCHES.get(kind)
        data = patch_bytes(name) if name and asked else None
        if data is None:
            body = '<?xml version="1.0" encoding="UTF-8"?>\n<update/>\n'
        else:
            digest = hashlib.sha256(data).hexdigest()
            if kind == "badhash":
                digest = hashlib.sha256(data + b"x").hexdigest()
            url = "https://127.0.0.1:%d/update/patch/%s%s" % (self.server.server_address[1], name,
                                                              "?slow" if kind == "slow" else "")
            body = ('<?xml version="1.0" encoding="UTF-8"?>\n<update>\n\t<patch url="%s" version="9.1.0.%s" '
                    'sha256hash="%s"></patch>\n</update>\n' % (url, kind, digest))
        self.answer(200, body.encode("utf-8"), (("Content-Type", "text/xml; charset=utf-8"),))

    do_GET = do_POST = do_DELETE = do_PUT = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--files", help="the folder of the patch programs")
    args = parser.parse_args()
    global files_folder
    files_folder = args.files

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)

    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)

    def watchdog():
        while time.monotonic() - last_request < IDLE_LIMIT:
            time.sleep(5)
        server.shutdown()

    threading.Thread(target=watchdog, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
