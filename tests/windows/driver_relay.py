#!/usr/bin/env python3
"""The Linux side of chromedriver.exe under Wine (driver_standin.cpp).

  driver_relay.py --stand-in-port=PORT CHROMEDRIVER [ChromeDriver's arguments...]

Starts the Linux ChromeDriver with the arguments zanoki.exe gave and relays WebDriver's
HTTP between zanoki.exe and it. zanoki.exe names files as Windows does, by the drive that
Wine maps to them (Z:\\tmp\\... is /tmp/...); a Windows ChromeDriver would take those
names, a Linux one needs the Linux names: the relay turns every Windows path in a
request (the profile folder Chrome starts on, the photos given to the sell form) into
the Linux path Wine maps it to, and changes nothing else. It says its own port as
ChromeDriver does. It holds a loopback connection to the stand-in at PORT: it ends
ChromeDriver and its Chrome when the connection ends (the stand-in was ended), and ends,
closing it, when ChromeDriver has ended.
"""
import http.client
import http.server
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading

WINDOWS_PATH = re.compile(r"(^|=)([A-Za-z]):([\\/].*)$")
STARTED = re.compile(rb"started successfully on port (\d+)")


def drive_root(letter):
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    return os.path.realpath(os.path.join(prefix, "dosdevices", letter.lower() + ":"))


def unix_line(line):
    match = WINDOWS_PATH.search(line)
    if not match:
        return line
    rest = match.group(3).replace("\\", "/").lstrip("/")
    # Joined, not concatenated: drive Z: is "/", and "/" + "/tmp" gives "//tmp", a name
    # whose meaning POSIX leaves to the system.
    return line[:match.start()] + match.group(1) + os.path.normpath(
        os.path.join(drive_root(match.group(2)), rest))


def unix_paths(value):
    if isinstance(value, str):
        return "\n".join(unix_line(line) for line in value.split("\n"))
    if isinstance(value, list):
        return [unix_paths(v) for v in value]
    if isinstance(value, dict):
        return {k: unix_paths(v) for k, v in value.items()}
    return value


class Relay(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    driver_port = 0

    def relay(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        headers = {}
        if body:
            try:
                body = json.dumps(unix_paths(json.loads(body))).encode()
            except ValueError:
                pass
            headers["Content-Type"] = "application/json; charset=utf-8"
        driver = http.client.HTTPConnection("127.0.0.1", self.driver_port, timeout=600)
        try:
            driver.request(self.command, self.path, body, headers)
            reply = driver.getresponse()
            data = reply.read()
        except OSError:
            self.send_error(502)
            return
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.getheader("Content-Type", "application/json"))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_POST = do_DELETE = relay

    def log_message(self, *args):
        pass


def main():
    out = sys.stdout.buffer
    stand_in = socket.create_connection(
        ("127.0.0.1", int(sys.argv[1].removeprefix("--stand-in-port="))))
    driver = subprocess.Popen(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, start_new_session=True)

    def end_driver():
        try:
            os.killpg(driver.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    port = None
    for line in driver.stdout:
        found = STARTED.search(line)
        if found:
            port = int(found.group(1))
            break
        out.write(line)
        out.flush()
    if port is None:
        sys.exit(driver.wait())
    Relay.driver_port = port
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Relay)
    server.daemon_threads = True
    out.write(b"ChromeDriver was started successfully on port %d.\n" % server.server_address[1])
    out.flush()

    def copy_output():
        for line in driver.stdout:
            out.write(line)
            out.flush()

    def watch_stand_in():
        while stand_in.recv(64):
            pass
        end_driver()

    threading.Thread(target=copy_output, daemon=True).start()
    threading.Thread(target=watch_stand_in, daemon=True).start()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    code = driver.wait()
    end_driver()  # what ChromeDriver left of its group
    sys.exit(code)


if __name__ == "__main__":
    main()
