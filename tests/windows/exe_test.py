#!/usr/bin/env python3
"""zanoki.exe under Wine, started as the seller starts it.

The Windows package (the ZIP the seller gets) is unpacked into a fresh folder with a
Japanese name, in a fresh Wine prefix, and zanoki.exe is started from its own folder on
an Xvfb display, as a double click starts it. The test looks at its window (a
screenshot kept in the output folder: Japanese labels drawn with a CJK font, the four
job buttons where the Linux window has them), the data folder it makes with CR LF line
breaks, and its settings read back at the next start.

Then zanoki_demo.exe (the same program built for the test marketplace on 127.0.0.1,
its DLLs those of the package) runs the seller's jobs through its WebDriver client (the
Windows libcurl): the login check, the listing book built from the items on sale, and
a relisting round for an item bought on the marketplace, from a listing book saved as a
spreadsheet saves it (Shift_JIS, CR LF); the book is rewritten as the Linux program
rewrites it. The driver manager finds the ChromeDriver kept for the installed Chrome's
version (its registry key, set in the prefix), which is driver_standin.exe: Wine cannot
put a Linux program in a job object, so that Windows program stands in for
chromedriver.exe and runs the Linux ChromeDriver and headless Chromium through
driver_relay.py. The window is driven as the Linux end-to-end test drives it (its
e2e_driver and xdotool).

  exe_test.py [--zip ZIP --demo ZANOKI_DEMO_EXE [--setup SETUP_EXE]]
              [--webdriver-test WEBDRIVER_WIN_TEST_EXE]
              --standin DRIVER_STANDIN_EXE --wine WINE --server FAKE_MARKET_SERVER
              --driver E2E_DRIVER --port DEMO_PORT --out FOLDER

Around those: zanoki.exe's resources (its manifest, version and icon, which its window
shows), its refusal to start from a temporary folder such as the one Explorer runs a
program in a ZIP from, its warning for a data folder OneDrive synchronises, and, when
--setup is given, the per-user installer run silently, the program started through its
Start-menu shortcut and the uninstaller that keeps the data.

First, when given, webdriver_win_test.exe (tests/windows: the program's WebDriver layers
linked with the Windows libcurl, without Qt) runs the login check's browser start and a
photo download the same way.
"""
import argparse
import glob
import os
import struct
import re
import shutil
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "e2e"))
import e2e_test  # noqa: E402
from e2e_test import CHROME_ARGS, SAMPLE_IDS, Failed, check, run_and_report, wait_for  # noqa: E402

FOLDER = "ザノキ 出品ツール"
JAPANESE_UI_FONTS = ["MS UI Gothic", "MS Gothic", "MS PGothic", "Meiryo", "Meiryo UI",
                     "Yu Gothic", "Yu Gothic UI"]
TITLE = "ザノキ "
# How far Wine's fonts may move a job button from its place in the Linux window.
BUTTON_SLACK = 30


class WineRun(e2e_test.Run):
    def __init__(self, args):
        super().__init__(args)
        self.figures = {}

    # ---- Wine -------------------------------------------------------------------------

    def start_wine(self):
        self.prefix = os.path.join(self.work, "wine")
        self.wine_env = dict(self.env, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                             WINEDLLOVERRIDES="mscoree,mshtml=")
        # Qt on Windows has its own platform; the Linux tests' choice is not for it.
        self.wine_env.pop("QT_QPA_PLATFORM")
        self.wineserver = os.path.join(os.path.dirname(self.args.wine), "wineserver")
        # One Wine server for the whole test, so that each start finds it running.
        os.makedirs(self.prefix)
        subprocess.run([self.wineserver, "-p"], env=self.wine_env, check=True)
        started = time.monotonic()
        subprocess.run([self.args.wine, "wineboot", "--init"], env=self.wine_env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        print("figure: a fresh Wine prefix in %.1f s" % (time.monotonic() - started))
        # A Japanese Windows has its Japanese UI fonts; this prefix gets Debian's Noto CJK
        # under their names. And the installed Chrome's version, where Chrome keeps it.
        printed = subprocess.run([shutil.which("chromium") or "/usr/bin/chromium", "--version"],
                                 capture_output=True, text=True).stdout
        self.chrome_version = re.search(r"\d+\.\d+\.\d+\.\d+", printed).group(0)
        keys = os.path.join(self.work, "zanoki_test.reg")
        with open(keys, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n")
            for name in JAPANESE_UI_FONTS:
                f.write('"%s"="Noto Sans CJK JP"\r\n' % name)
            f.write("\r\n[HKEY_CURRENT_USER\\Software\\Google\\Chrome\\BLBeacon]\r\n"
                    '"version"="%s"\r\n' % self.chrome_version)
            # Xvfb has no window manager: Wine waits up to 2 s for one to withdraw each
            # managed window it hides (the program's window as it closes, and Wine's own
            # tray window as the tray icon goes), 4 s before the program could end. A
            # seller's desktop, Windows or one with a window manager, has no such wait.
            # zanoki.exe's windows are left unmanaged, so that its own time to end shows;
            # zanoki_demo.exe's stay managed, as typing into its fields needs.
            f.write("\r\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\zanoki.exe\\"
                    'X11 Driver]\r\n"Managed"="N"\r\n')
        self.wine("regedit", "/S", "Z:" + keys.replace("/", "\\"))
        # The user's folders in a fresh prefix are links to the Linux home: folders of
        # the prefix's own instead, so that the installer's data folder stays in it.
        self.user = glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData"))
        self.user = os.path.dirname(self.user[0])
        for name in ["Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos"]:
            folder = os.path.join(self.user, name)
            if os.path.islink(folder):
                os.unlink(folder)
            os.makedirs(folder, exist_ok=True)

    def wine(self, *argv):
        subprocess.run([self.args.wine, *argv], env=self.wine_env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def unpack(self):
        with zipfile.ZipFile(self.args.zip) as z:
            z.extractall(os.path.join(self.work, FOLDER))
            top = {n.split("/")[0] for n in z.namelist()}
        check(len(top) == 1, "the ZIP holds one folder: %s" % sorted(top))
        self.folder = os.path.join(self.work, FOLDER, top.pop())
        self.data = os.path.join(self.folder, "zanoki_datas")
        names = set(os.listdir(self.folder))
        check({"zanoki.exe", "platforms", "styles"} <= names and
              os.listdir(os.path.join(self.folder, "platforms")) == ["qwindows.dll"],
              "zanoki.exe, platforms/qwindows.dll and the style plugin are in the package")
        print("package: %s" % " ".join(sorted(names)))

    # ---- the program ------------------------------------------------------------------

    def start_exe(self, exe, log_name, extra_env=None):
        env = dict(self.chrome_env(), **(extra_env or {}))
        self.started = time.monotonic()
        self.tool = self.start([self.args.wine, exe], log_name, env=env, cwd=self.folder)
        self.window = wait_for(self.visible_window, "the window of %s shows" % exe, 120)
        shown = time.monotonic() - self.started
        wait_for(lambda: self.logged("ツールを起動しました"), "the start-up message is logged")
        self.figures.setdefault("start", []).append(shown)
        geometry = self.xdotool("getwindowgeometry", self.window)
        position = geometry.split("Position: ")[1].split(" ")[0].split(",")
        self.size = [int(v) for v in geometry.split("Geometry: ")[1].strip().split("x")]
        self.at = (int(position[0]), int(position[1]))
        self.widgets = {}
        for line in subprocess.run([self.args.driver, "geometry"], env=self.env, check=True,
                                   capture_output=True, text=True).stdout.splitlines():
            name, x, y, w, h = line.split()
            self.widgets[name] = (int(x), int(y), int(w), int(h))
        self.locate_buttons()

    # ---- where Wine's fonts put the buttons ---------------------------------------------

    def locate_buttons(self):
        """The job buttons as Wine lays them out. The same layout with Wine's fonts puts
        rows a few pixels higher or lower than on Linux, so each button is found by its
        label: the lines of dark text down the middle of the buttons, below the entries,
        taken in order, each within BUTTON_SLACK pixels of the Linux button's place."""
        picture = os.path.join(self.out, "layout.png")
        wait_for(lambda: self.label_lines(picture) is not None,
                 "the four job buttons' labels are drawn", 30)
        for button, (top, bottom) in zip(e2e_test.JOB_BUTTONS, self.label_lines(picture)):
            x, y, w, h = self.widgets[button]
            shift = (top + bottom) // 2 - (y + h // 2)
            check(abs(shift) <= BUTTON_SLACK, "%s lies %d px from its Linux place" % (button, shift))
            self.widgets[button] = (x, y + shift, w, h)

    def label_lines(self, picture):
        subprocess.run([self.args.driver, "shot", picture, str(self.at[0]), str(self.at[1])],
                       env=self.env, check=True, capture_output=True)
        first = self.widgets[e2e_test.JOB_BUTTONS[0]]
        # Columns every label covers and no entry's text reaches.
        left, width = first[0] + first[2] * 52 // 100, first[2] * 17 // 100
        top = first[1] - BUTTON_SLACK
        bands = subprocess.run([self.args.driver, "bands", picture, str(left), str(top),
                                str(width), str(self.size[1] - top)], env=self.env, check=True,
                               capture_output=True, text=True).stdout.split("\n")
        lines = []
        for band in (b.split() for b in bands if b):
            start, end = int(band[0]), int(band[1])
            # The strokes of one line of text leave gaps of a few rows between them.
            if lines and start - lines[-1][1] <= 4:
                lines[-1][1] = end
            else:
                lines.append([start, end])
        return lines[:4] if len(lines) >= len(e2e_test.JOB_BUTTONS) else None

    def shot(self, tag):
        """The picture as the Linux test saves it; the buttons' states read at their places
        under Wine: an enabled button's label is dark, a disabled one's grey."""
        super().shot(tag)
        picture = os.path.join(self.out, "%02d_%s.png" % (self.shots, tag))
        return {button: "enabled" if self.glyph_columns(picture, button) >= 8 else "disabled"
                for button in e2e_test.JOB_BUTTONS}

    def glyph_columns(self, picture, button):
        x, y, w, h = self.widgets[button]
        return int(subprocess.run(
            [self.args.driver, "glyphs", picture, str(x + 4), str(y + 4), str(w - 8),
             str(h - 8)], env=self.env, check=True, capture_output=True, text=True).stdout)

    def visible_window(self):
        if self.tool.poll() is not None:
            raise Failed("the program ended at start-up with status %d" % self.tool.returncode)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^ザノキ"],
                               env=self.env, capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def folder_windows(self):
        """Windows other than the program's and Wine's own tray (which shows once the
        program's tray icon does)."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                               env=self.env, capture_output=True, text=True).stdout.split()
        return [w for w in found if w != self.window and
                self.xdotool("getwindowname", w).strip() != "Wine System Tray"]

    def close(self, what, within=None):
        subprocess.run([self.args.driver, "close", self.window], env=self.env, check=True)
        asked = time.monotonic()
        try:
            code = self.tool.wait(90)
        except subprocess.TimeoutExpired:
            raise Failed("the program did not end after its window closed")
        took = time.monotonic() - asked
        self.figures.setdefault("end", []).append(took)
        check(code == 0, "%s ended with status 0 when its window closed" % what)
        # Without Wine's waits for a window manager (start_wine), whatever held the end
        # would show here.
        if within:
            check(took < within, "%s ended %.1f s after its window closed" % (what, took))

    def data_file(self, name):
        with open(os.path.join(self.data, name), "rb") as f:
            return f.read()

    @staticmethod
    def crlf_only(raw):
        return raw.endswith(b"\r\n") and b"\n" not in raw.replace(b"\r\n", b"")

    # ---- the steps --------------------------------------------------------------------

    def step_window(self):
        self.start_exe("zanoki.exe", "zanoki.log")
        linux = self.widgets["zanoki_window"][2:]
        print("window: %dx%d under Wine, %dx%d on Linux" % (*self.size, *linux))
        check(all(x + w <= self.size[0] and y + h <= self.size[1]
                  for x, y, w, h in (self.widgets[b] for b in e2e_test.JOB_BUTTONS)),
              "the four job buttons lie inside the window, in the Linux window's order")
        self.shot("wine_window")
        picture = os.path.join(self.out, "window.png")
        shutil.copy(os.path.join(self.out, "%02d_wine_window.png" % self.shots), picture)
        for button in e2e_test.JOB_BUTTONS:
            columns = self.glyph_columns(picture, button)
            # Empty boxes in place of Japanese glyphs give two or three different columns
            # (a box's sides, its inside); Wine's lighter strokes leave fewer dark pixels
            # than Linux draws, 11 for the shortest label here.
            check(columns >= 8, "%s's label is drawn in glyphs (%d different columns)"
                  % (button, columns))
        check(self.title() == TITLE, "the title is the name and one space")

    def windows_path(self, path):
        return "Z:" + path.replace("/", "\\")

    def step_resources(self):
        """The manifest, the version information and the icon in zanoki.exe; the
        window shows the icon."""
        with open(os.path.join(self.folder, "zanoki.exe"), "rb") as f:
            exe = f.read()
        for text in [b'level="asInvoker"', b"PerMonitorV2", b"<longPathAware", b"Common-Controls"]:
            check(text in exe, "the manifest in zanoki.exe has %s" % text.decode())
        at = exe.find(struct.pack("<I", 0xFEEF04BD), exe.find("VS_VERSION_INFO".encode("utf-16-le")))
        check(at > 0, "zanoki.exe has version information")
        ms, ls = struct.unpack("<II", exe[at + 8:at + 16])
        version = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        check(version == "21.4.18.0", "its file version is the version text's: %s" % version)
        check("ザノキ.21.04.18(win)".encode("utf-16-le") in exe,
              "its product version is the version text")
        printed = subprocess.run(["xprop", "-id", self.window, "-notype", "32c", "_NET_WM_ICON"],
                                 env=self.env, capture_output=True, text=True).stdout
        numbers = [int(n) for n in re.findall(r"\d+", printed.split("=", 1)[-1])]
        check(len(numbers) > 2, "the window has an icon: %r" % printed[:80])
        width, height = numbers[0], numbers[1]
        pixels = numbers[2:2 + width * height]
        blue = sum(1 for p in pixels if abs(((p >> 16) & 255) - 30) < 40 and
                   abs(((p >> 8) & 255) - 120) < 40 and abs((p & 255) - 215) < 40)
        check(blue > len(pixels) // 3, "the window's icon is the program's blue one "
              "(%d of %d pixels)" % (blue, len(pixels)))

    def step_onedrive(self):
        """The seller's folder counted as one OneDrive synchronises: warned of once."""
        warning = "[注意]データフォルダがOneDriveで同期されるフォルダの中にあります"
        self.start_exe("zanoki.exe", "zanoki_onedrive.log",
                       {"OneDrive": self.windows_path(os.path.join(self.work, FOLDER))})
        wait_for(lambda: self.logged(warning), "a data folder OneDrive synchronises is warned of")
        self.close("zanoki.exe in a OneDrive folder", within=3)
        check(self.day_log().count(warning) == 1, "the warning is given once")

    def step_temporary_folder(self):
        """Explorer runs a program double-clicked inside a ZIP from a temporary folder:
        the program refuses, saying to unpack it, and keeps no data there."""
        printed = subprocess.run([self.args.wine, "cmd", "/c", "echo %TEMP%"], env=self.wine_env,
                                 capture_output=True, text=True).stdout.strip().splitlines()[-1]
        check(re.match(r"C:\\users\\", printed), "Wine's %%TEMP%% is on its drive C: %r" % printed)
        temp = os.path.join(self.prefix, "drive_c", *printed[3:].split("\\"),
                            "Temp1_" + os.path.basename(self.args.zip))
        folder = os.path.join(temp, os.path.basename(self.folder))
        shutil.copytree(self.folder, folder, ignore=shutil.ignore_patterns("zanoki_datas"))
        tool = self.start([self.args.wine, "zanoki.exe"], "zanoki_temp.log",
                          env=self.chrome_env(), cwd=folder)
        box = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^ザノキ$"], env=self.env,
            capture_output=True, text=True).stdout.split(), "the refusal's message box shows", 60)
        log = self.read(os.path.join(self.out, "zanoki_temp.log"))
        check("一時フォルダの中から起動されたため起動できません" in log and "すべて展開" in log,
              "the refusal says to unpack the ZIP first")
        subprocess.run([self.args.driver, "close", box[0]], env=self.env, check=True)
        check(tool.wait(60) == 1, "the refused program ended with status 1")
        check(not os.path.exists(os.path.join(folder, "zanoki_datas")),
              "no data folder was made in the temporary folder")
        shutil.rmtree(temp)

    def step_installer(self):
        """The installer run silently: the program in the user's programs folder, the
        Start-menu shortcut starting it in Documents\\ザノキ, where its data folder is made;
        the uninstaller removes the program and the shortcut and keeps the data."""
        subprocess.run([self.args.wine, self.args.setup, "/S"], env=self.wine_env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        program = os.path.join(self.user, "AppData", "Local", "Programs", "ザノキ")
        packed = sorted(os.path.relpath(os.path.join(d, f), self.folder)
                        for d, _, files in os.walk(self.folder) for f in files
                        if "zanoki_datas" not in d and f != os.path.basename(self.args.demo))
        installed = sorted(os.path.relpath(os.path.join(d, f), program)
                           for d, _, files in os.walk(program) for f in files)
        check(installed == sorted(packed + ["uninstall.exe"]),
              "the installer put the ZIP's files and the uninstaller into %s" % program)
        link = os.path.join(self.user, "AppData", "Roaming", "Microsoft", "Windows",
                            "Start Menu", "Programs", "ザノキ.lnk")
        target, working = lnk_target_and_folder(link)
        user = "C:\\users\\" + os.path.basename(self.user)
        # Wine writes the target in the ANSI code page alone, "ザノキ" as "???" here.
        check(re.fullmatch(re.escape(user + "\\AppData\\Local\\Programs\\") +
                           r"(ザノキ|\?\?\?)\\zanoki\.exe", target or ""),
              "the Start-menu shortcut starts the installed program: %r" % target)
        check(working == user + "\\Documents\\ザノキ",
              "its working folder is Documents\\ザノキ: %r" % working)
        check(not os.path.exists(os.path.join(self.user, "Desktop", "ザノキ.lnk")),
              "no desktop shortcut unless asked")

        # Started as the shortcut starts it. Not through the shortcut itself: Wine wrote
        # its target in the ANSI code page alone ("???"), which Windows would not use.
        documents = os.path.join(self.user, "Documents", "ザノキ")
        check(os.path.isdir(documents), "the installer made the data folder's place")
        self.tool = self.start([self.args.wine, os.path.join(program, "zanoki.exe")],
                               "zanoki_installed.log", env=self.chrome_env(), cwd=documents)
        self.window = wait_for(self.visible_window, "the installed program's window shows", 120)
        data = os.path.join(self.user, "Documents", "ザノキ", "zanoki_datas")
        wait_for(lambda: os.path.exists(os.path.join(data, "history.csv")),
                 "the program started from the shortcut makes its data in Documents\\ザノキ")
        check(not os.path.exists(os.path.join(program, "zanoki_datas")),
              "and none in the program folder")
        self.close("the installed zanoki.exe", within=3)

        subprocess.run([self.args.wine, os.path.join(program, "uninstall.exe"), "/S"],
                       env=self.wine_env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        wait_for(lambda: not os.path.exists(program), "the uninstaller removes the program", 60)
        check(not os.path.exists(link), "the uninstaller removes the Start-menu shortcut")
        check(os.path.exists(os.path.join(data, "history.csv")),
              "the data folder stays after the uninstall")

    def step_data_folder(self):
        for folder in ["log", "img", "drivers", "chrome_profile"]:
            check(os.path.isdir(os.path.join(self.data, folder)),
                  "start-up made %s in the Japanese-named folder" % folder)
        history = self.data_file("history.csv")
        check(history == "自動出品日付,自動出品日時,新商品ID,新商品URL\r\n".encode("shift_jis"),
              "history.csv has its Shift_JIS header and CR LF")
        logs = os.listdir(os.path.join(self.data, "log"))
        check(len(logs) == 1 and self.crlf_only(self.data_file("log/" + logs[0])),
              "the day log has CR LF line breaks")


    def install_driver(self, data):
        """The driver manager's cache, as after a download for the installed Chrome."""
        folder = os.path.join(data, "drivers", self.chrome_version)
        os.makedirs(folder)
        shutil.copy(self.args.standin, os.path.join(folder, "chromedriver.exe"))

    def chrome_env(self):
        return dict(self.wine_env, ZANOKI_CHROME_BINARY=shutil.which("chromium") or
                    "/usr/bin/chromium", ZANOKI_CHROME_ARGS=CHROME_ARGS)

    def step_webdriver_program(self):
        """The program's WebDriver path linked for Windows with the Windows libcurl."""
        work = os.path.join(self.work, FOLDER, "WebDriver確認")
        os.makedirs(work)
        self.install_driver(os.path.join(work, "zanoki_datas"))
        started = time.monotonic()
        # Its output goes to a file: Wine's own background processes, started on the way,
        # keep the standard output they inherit.
        test = self.start([self.args.wine, self.args.webdriver_test,
                           "127.0.0.1:%d" % self.args.port], "webdriver_win_test.log",
                          env=self.chrome_env(), cwd=work)
        try:
            code = test.wait(300)
        except subprocess.TimeoutExpired:
            raise Failed("webdriver_win_test did not end within 300 s")
        print(self.read(os.path.join(self.out, "webdriver_win_test.log")), end="")
        check(code == 0, "webdriver_win_test passed under Wine in %.0f s (status %d)"
              % (time.monotonic() - started, code))
        check(self.shop()["logins"] >= 1, "its browser logged in on the test marketplace")
        check(os.path.getsize(os.path.join(work, "zanoki_datas", "img", "写真.jpg")) > 1000,
              "the photo is in the Japanese-named folder's data folder")

    def step_settings_and_book(self):
        """The demo build, in the same folder with the same DLLs: settings typed, the
        login check's browser, the listing book built; the settings saved by the job."""
        shutil.copy(self.args.demo, self.folder)
        self.start_exe(os.path.basename(self.args.demo), "zanoki_demo.log")
        for field, text in [("txt_nspan", "20"), ("txt_nyuragi", "0"), ("txt_roop_stoph", ""),
                            ("txt_sspan", "10"), ("txt_smax", "3")]:
            self.type_into(field, text)
        # The WebDriver program before it logged in on the same marketplace.
        logins = self.shop()["logins"]
        self.click("mcheckButton")
        wait_for(lambda: self.shop()["logins"] > logins,
                 "the login check's browser (Linux Chromium through ChromeDriver) logs in", 120)
        self.buttons_are("enabled", "login_checked", 60)
        self.click("mcrecsvButton")
        self.buttons_are("disabled", "book_running")
        wait_for(lambda: self.logged("出品用CSVの生成が完了しました"), "the builder finishes", 180)
        # The data folder opened for the seller: Wine's explorer shows it in a window of
        # its own, closed again so that it hides nothing of the program's.
        opened = wait_for(self.folder_windows, "the data folder is opened in a window", 30)
        names = [self.xdotool("getwindowname", window).strip() for window in opened]
        print("opened: %s" % names)
        check(any("zanoki_datas" in name for name in names),
              "Explorer opened the data folder, its path with a space taken whole")
        for window in opened:
            subprocess.run([self.args.driver, "close", window], env=self.env, check=True)
        self.buttons_are("enabled", "book_built", 60)
        raw, rows = self.book()
        check([r[1] for r in rows[1:]] == SAMPLE_IDS, "one row per item on sale, in order")
        # The builder ends its lines with LF alone on every platform, as the Linux
        # program does; the round's rewrite keeps each record's own line end.
        check(raw.endswith(b"\n") and b"\r" not in raw,
              "the book was written with LF lines, as the Linux program writes it")
        self.settings = self.data_file("user_info.txt")
        check(self.settings == "20\r\n0\r\n\r\n10\r\n3\r\nザノキデモ商店\r\n".encode(),
              "the job saved the typed settings and the account name, CR LF: %r" % self.settings)
        self.close("zanoki_demo.exe")

    def step_round(self):
        """The next start reads the settings back; a book saved by a spreadsheet is read,
        an item relisted and the book rewritten."""
        self.start_exe(os.path.basename(self.args.demo), "zanoki_demo_2.log")
        check(self.title() == "ザノキ (ザノキデモ商店)",
              "the title names the account read back from the settings: %r" % self.title())
        self.edit_book({SAMPLE_IDS[0]: ("1500", "1")})
        before, rows_before = self.book()
        self.buy(SAMPLE_IDS[0])
        self.click("mroopstartButton")
        self.buttons_are("disabled", "loop_started")
        wait_for(lambda: self.logged("自動出品が成功しました"), "a relisting round succeeds", 240)
        self.shot("relisted")
        listings = self.shop()["listings"]
        check(len(listings) == 1 and listings[0]["price"] == "1500",
              "the copy is on sale at the seller's price")
        photo = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                             "../fake_market/demo/tshirt.jpg")
        check(listings[0]["photos"] == [os.path.getsize(photo)],
              "the copy has the item's photo, byte for byte as large")
        self.close("zanoki_demo.exe")
        self.check_book(before, rows_before, listings[0]["id"])
        check(self.data_file("user_info.txt") == self.settings,
              "the settings read back at the start were saved unchanged")

    def check_book(self, before, rows_before, copy_id):
        after, rows = self.book()
        # The rewrite keeps each record's own line end, here the spreadsheet's LF.
        check(after.endswith(b"\n") and after.count(b"\r") == before.count(b"\r"),
              "the rewritten book keeps the spreadsheet's line ends")
        old_lines = before.split(b"\n")
        new_lines = after.split(b"\n")
        check(len(old_lines) == len(new_lines), "the book has as many records as before")
        changed = [i for i, (a, b) in enumerate(zip(old_lines, new_lines)) if a != b]
        check(changed == [1], "only the relisted item's record changed: %r" % changed)
        row = rows[1]
        check(row[:6] == rows_before[1][:6] and row[6] == copy_id and
              row[7] == ",".join([SAMPLE_IDS[0], copy_id]) and row[8] == "1" and row[9] == "1",
              "its record names the copy, its ID history and count 1: %r" % row)
        check(row[10:] == rows_before[1][10:] or row[11:] == rows_before[1][11:],
              "the rest of its record is as it was")

    def step_processes(self):
        left = [p for p in self.processes_using(self.work)
                if "chrom" in p or "driver_relay" in p]
        check(not left, "no ChromeDriver, Chrome or relay is left: %r" % left)

    def run(self):
        self.start_display()
        self.start_wine()
        self.start_market()
        if self.args.webdriver_test:
            self.step_webdriver_program()
            self.step_processes()
        if not self.args.zip:
            print("exe test: passed (the WebDriver path alone: no package given)")
            return
        self.unpack()
        self.step_window()
        self.step_resources()
        self.step_data_folder()
        self.close("zanoki.exe", within=3)
        self.step_onedrive()
        self.step_temporary_folder()
        self.install_driver(self.data)
        self.step_settings_and_book()
        self.step_round()
        self.step_processes()
        if self.args.setup:
            self.step_installer()
        for figure, words in [("start", "window shown %s s after the start"),
                              ("end", "program ended %s s after its window closed")]:
            print("figure: " + words % ", ".join("%.1f" % s for s in self.figures[figure]) +
                  " under Wine")
        print("exe test: passed; screenshots in %s" % self.out)

    def stop_all(self):
        if hasattr(self, "wine_env"):
                subprocess.run([self.wineserver, "-k"], env=self.wine_env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        super().stop_all()


def lnk_target_and_folder(path):
    """The target and the working folder of a Windows shortcut (.lnk, the Shell Link
    format): the target from its link information's local path, Unicode when present."""
    with open(path, "rb") as f:
        data = f.read()
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 0x1:  # a target ID list
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x2:  # link information
        size, header = struct.unpack_from("<II", data, at)
        local = struct.unpack_from("<I", data, at + 16)[0]
        if header >= 0x24:
            start = end = at + struct.unpack_from("<I", data, at + 28)[0]
            while data[end:end + 2] != b"\0\0":
                end += 2
            target = data[start:end].decode("utf-16-le")
        else:
            target = data[at + local:data.index(b"\0", at + local)].decode("latin-1")
        at += size
    unicode = flags & 0x80
    strings = {}
    for bit, name in [(0x4, "name"), (0x8, "relative"), (0x10, "working"), (0x20, "arguments"),
                      (0x40, "icon")]:
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            length = count * (2 if unicode else 1)
            raw = data[at + 2:at + 2 + length]
            text = raw.decode("utf-16-le") if unicode else raw.decode("latin-1")
            strings[name] = text.rstrip("\0")  # Wine counts the terminating null too
            at += 2 + length
    return target, strings.get("working")


def main():
    parser = argparse.ArgumentParser()
    for name in ["--standin", "--wine", "--server", "--driver", "--out"]:
        parser.add_argument(name, required=True)
    for name in ["--zip", "--demo", "--setup", "--webdriver-test"]:
        parser.add_argument(name)
    parser.add_argument("--port", type=int, required=True)
    parser.set_defaults(figures=False)
    return run_and_report(WineRun(parser.parse_args()),
                          ["webdriver_win_test.log", "zanoki.log", "zanoki_onedrive.log",
                           "zanoki_temp.log", "zanoki_demo.log", "zanoki_demo_2.log",
                           "zanoki_installed.log", "market.log"], day_log_lines=60)


if __name__ == "__main__":
    sys.exit(main())
