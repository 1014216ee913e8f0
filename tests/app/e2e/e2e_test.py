#!/usr/bin/env python3
"""The real program end to end, as a seller uses it.

zanoki_demo (the program built for the demo marketplace on 127.0.0.1, with waits
shortened) runs in an empty working directory, in a real X window on Xvfb, with real
headless Chromium, against the test marketplace run as its own process. The test clicks
the window's widgets where e2e_driver says they are (xdotool), types into the setting
fields, logs in through the login check's browser, runs the three jobs, edits the
listing book as a spreadsheet would (code page 932 with characters that JIS Shift_JIS lacks,
such as circled digits and 髙 in its IBM code), buys items on the marketplace, lets the relisting
loop run several rounds, and closes the window. Then it starts the program again on the
same data folder for an item that does not sell, whose row asks for price cuts and fresh
copies, and lets the loop cut its price and then list a fresh copy and delete the old
listing. It checks the files, the marketplace's listings, the day log, the button states
in screenshots, the title, and that no process is left. Screenshots of the main steps
land in the output folder.

  e2e_test.py --zanoki ZANOKI_DEMO --server FAKE_MARKET_SERVER --driver E2E_DRIVER
              --port DEMO_PORT --out FOLDER [--figures]

--figures adds the benchmark's readings (bench/app/loop_figures.sh): the program's
resident memory while the loop runs, and ChromeDriver's command log.
"""
import argparse
import csv
import glob
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

CHROME_ARGS = ("--headless=new --no-sandbox --disable-gpu --disable-dev-shm-usage "
               "--no-first-run --disable-background-networking --disable-component-update "
               "--disable-sync")
JOB_BUTTONS = ["mcheckButton", "chromesaveButton", "mcrecsvButton", "mroopstartButton"]
BOOK_HEADER = ("ナンバー,商品ID,タイトル,いいね数,現在価格,[設定]自動出品価格,現在の商品ID,"
               "商品ID履歴,[設定]自動出品回数,自動出品実績,自動出品日時,データ追加日時,"
               "再出品商品判定,自由メモ,[設定]値下げ額,[設定]最低価格,[設定]値下げ間隔日数,"
               "[設定]再出品日数")
SAMPLE_IDS = ["m10000000001", "m10000000002", "m10000000003", "m10000000004", "m10000000005"]
COLUMN = {name: n for n, name in enumerate(BOOK_HEADER.split(","))}
# Typed into the book by the seller: code page 932 characters that JIS Shift_JIS lacks.
MEMO = "①まとめ買い㈱髙島屋～"
TITLE_ADDED = " №1 﨑 Ⅲ"
# The code Windows writes for a character that code page 932 has twice, the IBM one
# (Python's cp932 writes the NEC-selected one).
IBM_CODES = {"髙": b"\xfb\xfc", "﨑": b"\xfa\xb1"}


def spreadsheet_bytes(text):
    """text as a spreadsheet on a Japanese Windows saves it: code page 932."""
    return b"".join(IBM_CODES.get(ch) or ch.encode("cp932") for ch in text)
DAY = 24 * 3600


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)
    print("ok:", what, flush=True)


def wait_for(condition, what, timeout=60.0):
    """Polls condition in real time: the program, its browser and the marketplace run
    in real time, only the program's own waits are shortened."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            print("ok:", what, flush=True)
            return value
        if time.monotonic() > end:
            raise Failed("timed out: " + what)
        time.sleep(0.2)


class Run:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.work = tempfile.mkdtemp(prefix="zanoki-e2e-")
        self.data = os.path.join(self.work, "zanoki_datas")
        self.procs = []
        self.started = None
        self.shots = 0
        self.last_tag = None
        self.market = "http://127.0.0.1:%d" % args.port

    # ---- processes -------------------------------------------------------------------

    def start(self, argv, log_name, env=None, cwd=None):
        log = open(os.path.join(self.out, log_name), "wb")
        p = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env, cwd=cwd,
                             stdin=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def start_display(self):
        read, write = os.pipe()
        p = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "640x560x24",
                              "-nolisten", "tcp"], pass_fds=[write],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise Failed("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)

    def start_market(self):
        p = self.start([self.args.server, "--port", str(self.args.port), "--login-by-itself"],
                       "market.log")
        wait_for(lambda: "ready" in self.read(os.path.join(self.out, "market.log")) or
                 p.poll() is not None, "the test marketplace starts", 20)
        check(p.poll() is None, "the test marketplace listens on port %d" % self.args.port)

    def tool_env(self):
        # The desktop's file manager is a stand-in that notes what it was asked to open.
        stubs = os.path.join(self.work, "bin")
        os.makedirs(stubs, exist_ok=True)
        self.opened = os.path.join(self.work, "opened.txt")
        with open(os.path.join(stubs, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\necho "$@" >> "%s"\n' % self.opened)
        os.chmod(os.path.join(stubs, "xdg-open"), 0o755)
        if self.args.figures:
            self.driver_log = os.path.join(self.out, "chromedriver.log")
            real = shutil.which("chromedriver")
            with open(os.path.join(stubs, "chromedriver"), "w") as f:
                f.write('#!/bin/sh\ncase "$*" in *--version*) exec "%s" "$@";; esac\n'
                        'exec "%s" --log-level=INFO --log-path="%s" --append-log "$@"\n'
                        % (real, real, self.driver_log))
            os.chmod(os.path.join(stubs, "chromedriver"), 0o755)
        return dict(self.env, PATH=stubs + os.pathsep + self.env["PATH"],
                    ZANOKI_CHROME_BINARY=shutil.which("chromium") or "/usr/bin/chromium",
                    ZANOKI_CHROME_ARGS=CHROME_ARGS)

    def start_tool(self, log_name="zanoki.log"):
        if self.started is None:
            self.started = time.monotonic()
        self.tool = self.start([self.args.zanoki], log_name, env=self.tool_env(),
                               cwd=self.work)
        self.window = wait_for(lambda: self.visible_window(), "the window shows", 30)
        geometry = self.xdotool("getwindowgeometry", self.window)
        position = geometry.split("Position: ")[1].split(" ")[0].split(",")
        size = geometry.split("Geometry: ")[1].strip().split("x")
        self.at = (int(position[0]), int(position[1]))
        self.widgets = {}
        for line in subprocess.run([self.args.driver, "geometry"], env=self.env, check=True,
                                   capture_output=True, text=True).stdout.splitlines():
            name, x, y, w, h = line.split()
            self.widgets[name] = (int(x), int(y), int(w), int(h))
        check([int(size[0]), int(size[1])] == list(self.widgets["zanoki_window"][2:]),
              "the window is as large as the driver's copy of it (%sx%s)" % tuple(size))

    def visible_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.tool.pid)], env=self.env, capture_output=True,
                               text=True).stdout.split()
        return found[0] if found else None

    def xdotool(self, *argv):
        return subprocess.run(["xdotool", *argv], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    # ---- the seller's hands and eyes --------------------------------------------------

    def centre(self, name):
        x, y, w, h = self.widgets[name]
        return self.at[0] + x + w // 2, self.at[1] + y + h // 2

    def click(self, name):
        x, y = self.centre(name)
        # The pointer leaves the window afterwards, so that no button shows as hovered.
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1",
                     "mousemove", "--sync", "630", "550")

    def type_into(self, name, text):
        x, y = self.centre(name)
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
        self.xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        if text:
            self.xdotool("type", "--delay", "30", text)
        self.xdotool("mousemove", "--sync", "630", "550")

    def shot(self, tag):
        """Saves a picture of the window and returns the job buttons' states read from
        it; the pictures of one step replace each other."""
        if tag != self.last_tag:
            self.shots += 1
            self.last_tag = tag
        path = os.path.join(self.out, "%02d_%s.png" % (self.shots, tag))
        lines = subprocess.run([self.args.driver, "shot", path, str(self.at[0]),
                                str(self.at[1])], env=self.env, check=True,
                               capture_output=True, text=True).stdout.split("\n")
        return dict(line.split() for line in lines if line)

    def buttons_are(self, state, tag, timeout=30):
        wait_for(lambda: set(self.shot(tag).values()) == {state},
                 "all four job buttons %s (%s)" % (state, tag), timeout)

    def title(self):
        return self.xdotool("getwindowname", self.window).rstrip("\n")

    # ---- the program's files and the marketplace --------------------------------------

    @staticmethod
    def read(path, encoding="utf-8"):
        try:
            with open(path, "rb") as f:
                return f.read().decode(encoding)
        except FileNotFoundError:
            return ""

    def day_log(self):
        return "".join(self.read(p) for p in sorted(glob.glob(
            os.path.join(self.data, "log", "log_*.txt"))))

    def logged(self, text):
        return text in self.day_log()

    def log_count(self, text):
        return self.day_log().count(text)

    def shop(self):
        with urllib.request.urlopen(self.market + "/demo/api/shop", timeout=10) as r:
            return json.load(r)

    def buy(self, product_id):
        request = urllib.request.Request(self.market + "/demo/buy/%s/" % product_id,
                                          method="POST", data=b"")
        urllib.request.urlopen(request, timeout=10).read()

    def book(self):
        with open(os.path.join(self.data, "shuppin.csv"), "rb") as f:
            raw = f.read()
        return raw, list(csv.reader(io.StringIO(raw.decode("cp932"), newline="")))

    def history(self):
        return [r for r in csv.reader(io.StringIO(
            self.read(os.path.join(self.data, "history.csv"), "cp932"), newline=""))
            if r]

    # ---- the steps --------------------------------------------------------------------

    def step_start(self):
        wait_for(lambda: self.logged("ツールを起動しました"), "the start-up message is logged")
        self.buttons_are("enabled", "start")
        self.idle_memory = self.resident_memory()
        check(self.title() == "ザノキ ", "the title is the name and one space")
        for folder in ["log", "img", "drivers", "chrome_profile"]:
            check(os.path.isdir(os.path.join(self.data, folder)), "start-up made " + folder)
        check(os.path.isfile(os.path.join(self.data, "history.csv")), "start-up made history.csv")
        # The seller's settings: rounds about a second apart, no quiet hours, a daily cap
        # that the test reaches.
        for field, text in [("txt_nspan", "20"), ("txt_nyuragi", "0"), ("txt_roop_stoph", ""),
                            ("txt_sspan", "10"), ("txt_smax", "3")]:
            self.type_into(field, text)

    def step_login(self):
        self.click("mcheckButton")
        wait_for(lambda: self.shop()["logins"] >= 1,
                 "the seller logs in on the login check's browser page")
        wait_for(lambda: self.logged("メルカリにログインしているか確認して下さい"),
                 "the login check's message is logged")
        self.buttons_are("enabled", "login_checked")

    def step_backup(self):
        self.click("chromesaveButton")
        self.buttons_are("disabled", "backup_running")
        self.buttons_are("enabled", "backup_done", 90)
        backup = os.path.join(self.data, "chrome_profile_backup")
        check(os.path.isdir(backup) and os.listdir(backup), "the profile backup holds files")
        lines = self.read(os.path.join(self.data, "user_info.txt")).split("\n")
        check(lines[:6] == ["20", "0", "", "10", "3", "ザノキデモ商店"],
              "the job saved the typed settings and the account name: %r" % lines[:6])
        check(self.title() == "ザノキ ", "the title stays as at start-up after a job")

    def step_build_book(self):
        self.click("mcrecsvButton")
        self.buttons_are("disabled", "book_running")
        self.buttons_are("enabled", "book_built", 90)
        check(self.logged("出品用CSVの生成が完了しました"), "the builder finished")
        raw, rows = self.book()
        check(raw.startswith(BOOK_HEADER.encode("shift_jis") + b"\n"),
              "the book starts with its header line, in Shift_JIS")
        check([r[1] for r in rows[1:]] == SAMPLE_IDS, "one row per item on sale, in order")
        check(all(r[6] == r[1] and r[8] == "0" and r[12] == "初回取り込みデータ"
                  for r in rows[1:]), "each new row points at its item and wants no relisting")
        check(self.read(self.opened).strip().endswith("zanoki_datas/"),
              "the data folder was opened for the seller")

    def edit_book(self, wanted):
        """wanted: product ID -> (relisting price, relistings wanted)."""
        self.edit_book_columns({product_id: {"[設定]自動出品価格": price, "[設定]自動出品回数": count}
                                for product_id, (price, count) in wanted.items()})

    def edit_book_columns(self, wanted):
        """Saves the book as LibreOffice on a Japanese Windows does: code page 932, LF,
        every row, written beside it and then put in its place, so that a loop that reads
        it meanwhile reads it whole. wanted: product ID -> {column name: text}."""
        raw, rows = self.book()
        for row in rows[1:]:
            for name, text in wanted.get(row[1], {}).items():
                row[COLUMN[name]] = text
        text = io.StringIO(newline="")
        csv.writer(text, lineterminator="\n").writerows(rows)
        saved = os.path.join(self.data, "shuppin.csv.saving")
        with open(saved, "wb") as f:
            f.write(spreadsheet_bytes(text.getvalue()))
        os.replace(saved, os.path.join(self.data, "shuppin.csv"))

    def step_book_held_open(self):
        lock = os.path.join(self.data, ".~lock.shuppin.csv#")
        with open(lock, "w") as f:
            f.write("seller,desktop,localhost,15.12.2024 10:00,file:///tmp/user;")
        title = {r[1]: r for r in self.book()[1][1:]}[SAMPLE_IDS[1]][COLUMN["タイトル"]]
        self.edit_book_columns({
            SAMPLE_IDS[0]: {"[設定]自動出品価格": "1500", "[設定]自動出品回数": "2",
                            "自由メモ": MEMO},
            SAMPLE_IDS[1]: {"[設定]自動出品価格": "3000", "[設定]自動出品回数": "1",
                            "タイトル": title + TITLE_ADDED}})
        self.saved_book = self.book()[0]
        check(b"\xfb\xfc" in self.saved_book and b"\x87\x40" in self.saved_book,
              "the seller's book holds 髙 as FB FC and ① as 87 40")
        self.click("mroopstartButton")
        wait_for(lambda: self.logged("CSVファイルを閉じてからやり直して下さい"),
                 "a book held open by a spreadsheet stops the job")
        self.buttons_are("enabled", "book_held_open")
        os.remove(lock)

    def step_loop(self):
        for product_id in SAMPLE_IDS[:3]:  # the third has no relistings wanted
            self.buy(product_id)
        self.click("mroopstartButton")
        if self.args.figures:
            self.sampler = threading.Thread(target=self.sample_memory, daemon=True)
            self.sampler.start()
        self.buttons_are("disabled", "loop_started")
        wait_for(lambda: self.logged("画像を入力します"), "the sell form is being filled", 90)
        self.shot("relisting")  # the README's picture
        wait_for(lambda: len(self.shop()["listings"]) >= 2,
                 "round 1 relists the two bought items that want it", 90)
        first_copy = self.shop()["listings"][0]["id"]
        self.buy(first_copy)
        wait_for(lambda: self.logged("今日の出品数が上限(3)に達しました"),
                 "the copy is relisted in a later round, and the daily cap then holds", 90)
        if self.args.figures:
            self.looping = False
            self.sampler.join()
        check(self.log_count("回目のループ処理を開始します") >= 2, "several rounds ran")
        states = self.shot("daily_cap")
        check(set(states.values()) == {"disabled"}, "the buttons stay disabled while it loops")
        self.check_relistings(first_copy)

    def check_relistings(self, first_copy):
        shop = self.shop()
        listings = shop["listings"]
        check(len(listings) == 3, "three fresh listings in all: %r" %
              [(l["id"], l["title"]) for l in listings])
        check(sorted(l["price"] for l in listings) == ["1500", "1500", "3000"],
              "each at the seller's relisting price")
        original = {i["id"]: i for i in shop["items"]}
        check(original[SAMPLE_IDS[0]]["title"] == listings[0]["title"] and
              listings[0]["category"] == ["レディース", "トップス",
                                          "Tシャツ/カットソー(半袖/袖なし)"] and
              listings[0]["size"] == "M" and listings[0]["brand"] == "ユニクロ" and
              listings[0]["shipping_from"] == "東京都",
              "the copy has the item's title, category, size, brand and shipping")
        photo = os.path.join(os.path.dirname(__file__), "../../fake_market/demo/tshirt.jpg")
        check(listings[0]["photos"] == [os.path.getsize(photo)],
              "the copy has the item's photo, byte for byte as large")
        raw, rows = self.book()
        check(b"\r" not in raw, "the rewritten book keeps the spreadsheet's LF lines")
        saved_lines, lines = self.saved_book.split(b"\n"), raw.split(b"\n")
        check(lines[0] == saved_lines[0] and lines[3:] == saved_lines[3:],
              "the rows the loop did not relist keep their bytes")
        row = {r[1]: r for r in rows[1:]}
        check(row[SAMPLE_IDS[0]][COLUMN["自由メモ"]] == MEMO and
              row[SAMPLE_IDS[1]][COLUMN["タイトル"]].endswith(TITLE_ADDED) and
              b"\xfb\xfc" in raw and b"\xfa\xb1" in raw,
              "the memo and the title typed in code page 932 survive the rewrites, 髙 as FB FC")
        second_copy = listings[2]["id"]
        check(row[SAMPLE_IDS[0]][6] == second_copy and
              row[SAMPLE_IDS[0]][7] == ",".join([SAMPLE_IDS[0], first_copy, second_copy]) and
              row[SAMPLE_IDS[0]][9] == "2",
              "the first item's row names its second copy, its ID history and count 2")
        check(row[SAMPLE_IDS[1]][9] == "1" and row[SAMPLE_IDS[2]][9] == "0",
              "the second item was relisted once, the third never")
        today = time.strftime("%Y%m%d")
        history = [r for r in self.history() if r[0] == today]
        check(sorted(r[2] for r in history) == sorted(l["id"] for l in listings),
              "the history holds today's three fresh listings")
        check(self.log_count("自動出品が成功しました") == 3, "three successes in the day log")

    def step_report(self):
        """The report link opens the report in the default browser; the report shows each
        fresh listing with its photo, the only photos kept; a picture of it as a browser
        shows it lands beside the window's."""
        report = os.path.join(self.data, "report.html")
        self.click("reportButton")
        wait_for(lambda: os.path.isfile(self.opened) and
                 "zanoki_datas/report.html" in self.read(self.opened),
                 "the report opens in the default web browser", 30)
        page = self.read(report)
        listings = [l["id"] for l in self.shop()["listings"]]
        for product_id in listings:
            check('<img src="img/%s.jpg"' % product_id in page,
                  "the report shows %s with its photo" % product_id)
        kept = sorted(os.listdir(os.path.join(self.data, "img")))
        check(kept == sorted(i + ".jpg" for i in listings),
              "only the first photo of each fresh listing is kept: %r" % kept)
        chromium = shutil.which("chromium") or "/usr/bin/chromium"
        subprocess.run([chromium, *CHROME_ARGS.split(), "--hide-scrollbars",
                        "--window-size=900,1000",
                        "--user-data-dir=" + os.path.join(self.work, "report_shot"),
                        "--screenshot=" + os.path.join(self.out, "report.png"),
                        "file://" + report], env=self.env, capture_output=True, timeout=120,
                       check=True)

    def step_close(self):
        descendants = self.descendants(self.tool.pid)
        check(descendants, "the loop's browser runs under the program")
        subprocess.run([self.args.driver, "close", self.window], env=self.env, check=True)
        try:
            code = self.tool.wait(60)
        except subprocess.TimeoutExpired:
            raise Failed("the program did not end after its window closed")
        check(code == 0, "the program ended with status 0 when its window closed")
        wait_for(lambda: not [p for p in descendants if self.alive(p)],
                 "no ChromeDriver or Chrome is left", 20)
        check(not self.processes_using(self.work), "no process holds the working directory")

    def write_unsold_record(self, item, on_sale_days, last_cut_days):
        """relist_unsold.csv as an earlier run would have left it: the item on sale since
        on_sale_days ago, its price last cut last_cut_days ago. The days of a cut's
        interval and a fresh copy's cycle cannot pass in a real run; the dates can lie
        in the past, as they do when the seller starts the program on a later day."""
        now = int(time.time())
        with open(os.path.join(self.data, "relist_unsold.csv"), "wb") as f:
            f.write(b"listing,%s,%s,%d,%d\r\n" % (item.encode(), item.encode(),
                                                   now - on_sale_days * DAY,
                                                   now - last_cut_days * DAY))

    def step_unsold(self):
        """The next start of the program, for an item nobody buys: its row asks for a cut
        of 500 yen every day down to 3,000 yen and a fresh copy after 60 days; it has been
        on sale for 45 days. The loop cuts its price in place; the seller then shortens
        the cycle to 30 days, and the loop lists a fresh copy at the price the cut reached
        and, in its next round, deletes the old listing, leaving one copy on sale."""
        item = SAMPLE_IDS[3]
        self.write_unsold_record(item, 45, 2)
        care = {"[設定]値下げ額": "500", "[設定]最低価格": "3000", "[設定]値下げ間隔日数": "1",
                "[設定]再出品日数": "60"}
        self.edit_book_columns({item: care})
        made_before = {r[1]: r for r in self.book()[1][1:]}[item][COLUMN["自動出品実績"]]
        starts = self.log_count("ツールを起動しました")
        self.start_tool("zanoki_again.log")
        wait_for(lambda: self.log_count("ツールを起動しました") > starts,
                 "the program starts again on the same data folder")
        self.buttons_are("enabled", "unsold_start")
        # Room in the daily cap beside today's three relistings, for a cut and a copy.
        self.type_into("txt_smax", "6")
        self.click("mroopstartButton")
        self.buttons_are("disabled", "unsold_loop")
        def price():
            return {i["id"]: i for i in self.shop()["items"]}[item]["price"]
        wait_for(lambda: price() == "¥4,000", "the listing's price is cut in place", 90)
        wait_for(lambda: self.logged("値下げしました:%s 4500円→4000円" % item) and
                 self.logged("値下げ1件、再出品0件を実行しました"),
                 "the cut is logged with both prices, and the round's count")
        self.shot("price_cut")
        shop = self.shop()
        check(len(shop["listings"]) == 3 and not shop["deleted"],
              "a cut lists nothing and deletes nothing")
        self.edit_book_columns({item: {"[設定]再出品日数": "30"}})
        wait_for(lambda: self.logged("値下げ0件、再出品1件を実行しました"),
                 "a fresh copy is listed, and the round's count of fresh copies logged", 90)
        # The old listing goes in the next round, once its tabs show the copy.
        wait_for(lambda: self.logged("古い出品を削除しました:%s" % item),
                 "the old listing deleted in the next round", 120)
        self.shot("refreshed")
        self.check_refresh(item, care, made_before)
        self.step_close()

    def check_refresh(self, item, care, made_before):
        shop = self.shop()
        copy = shop["listings"][-1]
        check(len(shop["listings"]) == 4 and
              copy["title"] == "ランニングシューズ 26.5cm ブルー" and copy["price"] == "4000",
              "one fresh copy, of the item, at the price the cut reached")
        photo = os.path.join(os.path.dirname(__file__), "../../fake_market/demo/sneaker.jpg")
        check(copy["photos"] == [os.path.getsize(photo)], "the copy has the item's photo")
        check(shop["deleted"] == [item], "the old listing alone was deleted")
        on_sale = [i["id"] for i in shop["items"] if i["status"] == "on_sale"]
        check(copy["id"] in on_sale and item not in on_sale, "the copy alone is on sale")
        check(self.logged("売れていない商品を新しく出品し直しました:%s→%s" % (item, copy["id"])) and
              self.logged("古い出品を削除しました:%s(新しい出品:%s)" % (item, copy["id"])),
              "the day log names the old listing and its copy")
        row = {r[1]: r for r in self.book()[1][1:]}[item]
        check(row[COLUMN["現在の商品ID"]] == copy["id"] and
              row[COLUMN["商品ID履歴"]] == item + "," + copy["id"] and
              row[COLUMN["自動出品日時"]] and row[COLUMN["自動出品実績"]] == made_before,
              "the row names the copy and its ID history, and counts no relisting")
        check(all(row[COLUMN[name]] == text for name, text in dict(care, **{
            "[設定]再出品日数": "30"}).items()), "the row keeps the seller's settings")
        today = time.strftime("%Y%m%d")
        check([r[2] for r in self.history() if r[0] == today][-1] == copy["id"],
              "the history holds the copy as today's last fresh listing")
        record = self.read(os.path.join(self.data, "relist_unsold.csv")).split("\r\n")
        check(record[0].startswith("listing,%s,%s," % (item, copy["id"])) and
              "cuts,%s,1" % today in record and not [l for l in record if "delete" in l],
              "the record follows the copy, counts today's cut and awaits no delete: %r"
              % record)

    # ---- processes left behind ---------------------------------------------------------

    @staticmethod
    def stat(pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return fields[0], int(fields[1])  # state, parent
        except (FileNotFoundError, ProcessLookupError, IndexError):
            return None

    def alive(self, pid):
        s = self.stat(pid)
        return s is not None and s[0] != "Z"

    def descendants(self, root):
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit() and (s := self.stat(int(entry))):
                parents[int(entry)] = s[1]
        found, frontier = [], [root]
        while frontier:
            pid = frontier.pop()
            children = [p for p, parent in parents.items() if parent == pid]
            found += children
            frontier += children
        return found

    def processes_using(self, folder):
        using = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or not self.alive(int(entry)):
                continue
            try:
                cmdline = self.read("/proc/%s/cmdline" % entry).replace("\0", " ")
                cwd = os.readlink("/proc/%s/cwd" % entry)
            except OSError:
                continue
            if folder in cmdline or cwd.startswith(folder):
                using.append(entry + " " + cmdline)
        return using

    # ---- the benchmark's readings ------------------------------------------------------

    def sample_memory(self):
        """Resident memory of the program alone (Chrome and ChromeDriver excluded) from
        the loop's start to the daily cap."""
        samples = []
        self.looping = True
        while self.looping:
            samples.append(self.resident_memory())
            time.sleep(0.1)
        self.memory = samples

    def resident_memory(self):
        for line in self.read("/proc/%d/status" % self.tool.pid).splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        return 0

    def log_times(self, text):
        """Times (seconds since the epoch) of the day log entries that hold text."""
        times = []
        for line in self.day_log().splitlines():
            if text in line and len(line) > 26 and line[4] == "-":
                stamp = time.mktime(time.strptime(line[:19], "%Y-%m-%d %H:%M:%S"))
                times.append(stamp + float("0" + line[19:26].split(",")[0]))
        return times

    def driver_commands(self, begin, end):
        count = 0
        for line in self.read(self.driver_log).splitlines():
            if "] COMMAND " in line and line.startswith("["):
                stamp = float(line[1:line.index("]")])
                count += begin <= stamp <= end
        return count

    def print_figures(self):
        memory = sorted(self.memory)
        print("figure: zanoki resident memory from the loop's start to the daily cap "
              "(Chrome and ChromeDriver excluded): median %d KiB, max %d KiB, %d samples; "
              "%.2f times the idle window's %d KiB at start-up"
              % (memory[len(memory) // 2], memory[-1], len(memory),
                 memory[len(memory) // 2] / self.idle_memory, self.idle_memory))
        # The last relisting: a round of its own, the in-progress tab read, then one
        # item's page, its photo and the sell form up to the new listing's link.
        success = self.log_times("自動出品が成功しました")[-1]
        listed = max(t for t in self.log_times("商品リスト取得完了") if t < success)
        round_start = max(t for t in self.log_times("自動出品処理を開始します") if t < success)
        round_end = min(t for t in self.log_times("自動出品処理が完了しました") if t > success)
        print("figure: one relisting (item page, photo, sell form): %d WebDriver commands, "
              "%.2f s" % (self.driver_commands(listed, success), success - listed))
        print("figure: its whole round (book, in-progress tab, relisting, record): "
              "%d WebDriver commands, %.2f s" % (self.driver_commands(round_start, round_end),
                                                 round_end - round_start))

    # ---- the whole run -----------------------------------------------------------------

    def run(self):
        self.start_display()
        self.start_market()
        self.start_tool()
        self.step_start()
        self.step_login()
        self.step_backup()
        self.step_build_book()
        self.step_book_held_open()
        self.step_loop()
        self.step_report()
        self.step_close()
        self.step_unsold()
        if self.args.figures:
            self.print_figures()
        print("e2e: passed in %.0f s; screenshots in %s" % (time.monotonic() - self.started,
                                                            self.out))

    def stop_all(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.copytree(os.path.join(self.data, "log"), os.path.join(self.out, "day_log"),
                        dirs_exist_ok=True) if os.path.isdir(os.path.join(self.data, "log")) \
            else None
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for name in ["--zanoki", "--server", "--driver", "--out"]:
        parser.add_argument(name, required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--figures", action="store_true")
    return run_and_report(Run(parser.parse_args()), ["zanoki.log", "zanoki_again.log", "market.log"])


def run_and_report(run, logs, day_log_lines=40):
    """Runs run's steps; on a failure prints it with a screenshot and the tails of the logs
    named and of the day log. Returns the process status; every process is ended."""
    try:
        run.run()
        return 0
    except Failed as failure:
        print("FAILED:", failure, flush=True)
        try:
            run.shot("failure")
        except Exception:
            pass
        for name in logs:
            print("---- tail of", name)
            print("\n".join(run.read(os.path.join(run.out, name)).splitlines()[-40:]))
        print("---- day log")
        print("\n".join(run.day_log().splitlines()[-day_log_lines:]))
        return 1
    finally:
        run.stop_all()


if __name__ == "__main__":
    sys.exit(main())
