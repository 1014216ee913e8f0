#!/usr/bin/env python3
"""Phone messages end to end, as a seller away from the PC gets them.

The real program (zanoki_demo) in a real X window, with real headless Chromium, against
the test marketplace; notify.txt names a Discord webhook on this machine, where a
receiver of the test's own takes its POSTs (plain http, which the tool allows to this
machine alone). A bought item is to be relisted while the sell page shows the
listing-limit notice: its message must reach the receiver within a minute of the day
log's entry, and the message of its end once the notice is gone. Then no file the tool
wrote, and nothing it printed, holds the webhook's secret, and notify.txt is the
owner's alone.

  notify_e2e_test.py --zanoki ZANOKI_DEMO --server FAKE_MARKET_SERVER --driver E2E_DRIVER
                     --port DEMO_PORT --out FOLDER
"""
import argparse
import http.server
import json
import os
import stat
import sys
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import SAMPLE_IDS, Run, check, run_and_report, wait_for  # noqa: E402

SECRET = "e2e-webhook-token-7f3a9c"


class Receiver(http.server.ThreadingHTTPServer):
    """Discord's webhook as its documentation gives it: a JSON body {"content": ...},
    answered 204."""

    def __init__(self):
        self.messages = []  # (arrival time, content)
        self.lock = threading.Lock()
        receiver = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with receiver.lock:
                    receiver.messages.append((time.time(), self.path,
                                              self.headers.get("Content-Type", ""),
                                              json.loads(body)))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def url(self):
        return "http://127.0.0.1:%d/api/webhooks/1/%s" % (self.server_address[1], SECRET)

    def contents(self):
        with self.lock:
            return list(self.messages)


class NotifyRun(Run):
    def set_listing_limit(self, shown):
        request = urllib.request.Request(
            self.market + "/demo/listing_limit/" + ("on" if shown else "off"),
            method="POST", data=b"")
        urllib.request.urlopen(request, timeout=10).read()

    def with_text(self, text):
        return [m for m in self.receiver.contents() if text in m[3].get("content", "")]

    def step_phone(self):
        self.set_listing_limit(True)
        self.edit_book({SAMPLE_IDS[0]: ("1500", "1")})
        self.buy(SAMPLE_IDS[0])
        self.click("mroopstartButton")
        self.buttons_are("disabled", "loop_started")
        begun = "メルカリに出品制限か出品数上限のお知らせが表示されています"
        wait_for(lambda: self.log_times(begun), "the loop holds for the listing-limit notice", 120)
        got = wait_for(lambda: self.with_text(begun), "its message reaches the Discord receiver",
                       60)
        logged = self.log_times(begun)[0]
        arrived, path, content_type, body = got[0]
        self.took = arrived - logged
        check(self.took < 60, "within a minute of the day log's entry (%.2f s)" % self.took)
        check(path == "/api/webhooks/1/" + SECRET and content_type.startswith("application/json")
              and list(body) == ["content"], "posted as Discord's webhook takes it")
        content = body["content"]
        check(content.startswith("【ザノキ】対応が必要です") and
              "→ メルカリの出品ページのお知らせを確認して下さい" in content,
              "the message says what happened and what to do: %r" % content)
        self.shot("phone_message")
        self.set_listing_limit(False)
        ended = wait_for(lambda: self.with_text("出品制限のお知らせが消えたため"),
                         "the message of its end reaches the receiver", 240)
        check(ended[0][3]["content"].startswith("【ザノキ】解消しました"), "it says it is over")
        wait_for(lambda: len(self.shop()["listings"]) >= 1,
                 "the loop goes on and relists the bought item", 120)
        check(len(self.with_text("対応が必要です")) == 1,
              "the notice was sent once while it lasted, though rechecked")

    def step_no_secret(self):
        notify = os.path.join(self.data, "notify.txt")
        mode = stat.S_IMODE(os.stat(notify).st_mode)
        check(mode & 0o077 == 0, "notify.txt is readable by its owner alone (%o)" % mode)
        holding = []
        for folder in [self.work, self.out]:
            for root, _, files in os.walk(folder):
                for name in files:
                    path = os.path.join(root, name)
                    if path == notify or os.path.islink(path):
                        continue
                    try:
                        with open(path, "rb") as f:
                            if SECRET.encode() in f.read():
                                holding.append(path)
                    except OSError:
                        pass
        check(not holding, "no file the tool wrote or printed holds the secret: %r" % holding)

    def run(self):
        self.receiver = Receiver()
        os.makedirs(self.data)
        with open(os.path.join(self.data, "notify.txt"), "w") as f:
            f.write("discord_webhook = %s\n" % self.receiver.url())
        os.chmod(os.path.join(self.data, "notify.txt"), 0o600)
        self.start_display()
        self.start_market()
        self.start_tool()
        self.step_start()
        self.step_login()
        self.step_build_book()
        self.step_phone()
        self.step_close()
        self.step_no_secret()
        print("figure: listing-limit notice to the Discord receiver: %.2f s" % self.took)
        print("notify e2e: passed in %.0f s" % (time.monotonic() - self.started))


def main():
    parser = argparse.ArgumentParser()
    for name in ["--zanoki", "--server", "--driver", "--out"]:
        parser.add_argument(name, required=True)
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()
    args.figures = False
    run = NotifyRun(args)
    try:
        return run_and_report(run, ["zanoki.log", "market.log"])
    finally:
        run.receiver.shutdown()


if __name__ == "__main__":
    sys.exit(main())
