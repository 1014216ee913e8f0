"""The same 500 WebDriver commands as bench_webdriver, sent by Python's selenium client.

Usage: bench_selenium.py DRIVER_URL SESSION_ID REPEATS
Joins the running session SESSION_ID on the ChromeDriver at DRIVER_URL (the page is
already open) and prints the seconds of each repeat of the 500 commands, one per line.
The session stays open: it belongs to the caller.
"""
import sys
import time

from selenium import webdriver
from selenium.webdriver.common.by import By


class JoinedSession(webdriver.Remote):
    """A selenium client on a session that someone else started."""

    def start_session(self, capabilities, browser_profile=None):
        self.session_id = sys.argv[2]
        self.caps = {}


def commands(driver):
    for round_ in range(100):
        items = driver.find_elements(By.CSS_SELECTOR, "li.item")
        item = items[round_ % len(items)]
        item.text
        item.get_dom_attribute("data-src")
        item.get_property("id")
        driver.execute_script("return arguments[0].id;", item)


def main():
    driver = JoinedSession(command_executor=sys.argv[1], options=webdriver.ChromeOptions())
    for _ in range(int(sys.argv[3])):
        start = time.perf_counter()
        commands(driver)
        print(time.perf_counter() - start, flush=True)


main()
